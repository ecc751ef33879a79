// UTF-16 into UTF-8, as the Windows build takes its arguments.
#include "utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row probes an encoding width at its first or last code point, or a surrogate without its
// pair, which must come out as the replacement character EF BF BD.
TEST(Utf8FromUtf16, WellFormedAndNot) {
    const struct {
        const char* name;
        std::u16string in;
        std::string out;
        // Expected return of utf8_from_utf16: false only in the last three rows; a reversed pair
        // yields two replacements, one per unit.
        bool well_formed;
    } rows[] = {
        {"empty", u"", "", true},
        {"ASCII", u"a.c", "a.c", true},
        {"two bytes", u"\u0105.c", "\xc4\x85.c", true},
        {"the first and last of two bytes", u"\u0080\u07ff", "\xc2\x80\xdf\xbf", true},
        {"three bytes", u"\u65e5\u672c.c", "\xe6\x97\xa5\xe6\x9c\xac.c", true},
        {"the first of three bytes", u"\u0800", "\xe0\xa0\x80", true},
        {"the last of three bytes", u"\uffff", "\xef\xbf\xbf", true},
        {"the first pair", u"\U00010000", "\xf0\x90\x80\x80", true},
        {"a surrogate pair, four bytes", u"\U0001F600.c", "\xf0\x9f\x98\x80.c", true},
        {"the last pair", u"\U0010FFFF", "\xf4\x8f\xbf\xbf", true},
        {"a lone high surrogate", std::u16string(u"a") + char16_t(0xD800) + u".c",
         "a\xef\xbf\xbd.c", false},
        {"a lone low surrogate at the end", std::u16string(u"a") + char16_t(0xDC00),
         "a\xef\xbf\xbd", false},
        {"a pair the wrong way round", std::u16string() + char16_t(0xDC00) + char16_t(0xD800),
         "\xef\xbf\xbd\xef\xbf\xbd", false},
    };
    for (const auto& row : rows) {
        // Labels any failure with the row's name.
        SCOPED_TRACE(row.name);
        // Starting from "x" checks that the conversion appends to out rather than overwriting it.
        std::string out = "x";
        EXPECT_EQ(incdeps::utf8_from_utf16(row.in, out), row.well_formed);
        EXPECT_EQ(out, "x" + row.out);
    }
}

}  // namespace
