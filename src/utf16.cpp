// UTF-16 into UTF-8. A code point takes one 16-bit unit, or two (a high
// surrogate, D800-DBFF, then a low one, DC00-DFFF, for U+10000 and above);
// in UTF-8 it takes one to four bytes. A surrogate without its pair is no
// character: it is written as U+FFFD and makes the text ill-formed.
#include "utf16.h"

namespace incdeps {

namespace {

bool is_high(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_utf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

bool utf8_from_utf16(std::u16string_view text, std::string& out) {
    bool well_formed = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (is_high(text[i]) && i + 1 < text.size() && is_low(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (is_high(text[i]) || is_low(text[i])) {
            c = 0xFFFD;
            well_formed = false;
        }
        append_utf8(c, out);
    }
    return well_formed;
}

}  // namespace incdeps
