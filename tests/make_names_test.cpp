// Names as make reads them: the include names left out, the names from the
// command line refused, with drive letters both ways, and agreement with the
// plain model of the rules on generated names. Which names make really
// misreads is asked of make itself by make_reads_back_test.py.
#include "make_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dependency_file.h"
#include "plain_rules.h"

namespace {

using namespace std::string_literals;
using incdeps::name_hazard;

bool reads_back(const std::string& name) {
    return incdeps::reads_back_as_a_name(name.data(), name.size());
}

TEST(ReadsBackAsAName, IncludeNames) {
    const struct {
        std::string name;
        bool kept;
    } rows[] = {
        {"a.h", true},
        {"dir/sub/a-b_c.d+e@f,g.h", true},
        {"\xc3\xa9\x80\xff.h", true},
        {"", true},
        {"a)b}c]d!e%f&g<h>i'j\"k`l^m~n.h", true},
        {"a\\b.h", true},
        {"-x.h", true},
        {"-Lx.h", true},
        {".Made", true},
        {".MADE.h", true},
        {"defined", true},
        {"a;b.h", false},
        {"CC=x", false},
        {"a#b", false},
        {"c:/a.h", false},
        {"a|b", false},
        {"a\0b"s, false},
        {"cost$.h", false},
        {"lib(member)", false},
        {"x*.h", false},
        {"x?.h", false},
        {"x[ab].h", false},
        {"x{a,b}.h", false},
        {"a\rb", false},
        {"a\vb", false},
        {"a\fb", false},
        {"~/x.h", false},
        {"~", false},
        {"-lc", false},
        {"a\\", false},
        {".MADE", false},
        {".USE", false},
        {".WAIT", false},
        {".PHONY", false},
        {"._", false},
        {"define", false},
        {"undefine", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(plain::visible(row.name));
        EXPECT_EQ(reads_back(row.name), row.kept);
        EXPECT_EQ(plain::reads_back(row.name), row.kept);
    }
}

struct hazard_case {
    std::string name;
    name_hazard as_prerequisite, as_target;
};

void check(const hazard_case& row, bool drive_letters) {
    SCOPED_TRACE(plain::visible(row.name) + (drive_letters ? ", drive letters" : ""));
    EXPECT_EQ(incdeps::prerequisite_hazard(row.name, drive_letters), row.as_prerequisite);
    EXPECT_EQ(incdeps::target_hazard(row.name, drive_letters), row.as_target);
}

TEST(NameHazard, NamesFromTheCommandLine) {
    constexpr name_hazard none = name_hazard::none, line = name_hazard::line_break,
                          syntax = name_hazard::syntax, tab = name_hazard::leading_tab,
                          directive = name_hazard::directive, special = name_hazard::special_name,
                          suffix = name_hazard::suffix_rule;
    const hazard_case rows[] = {
        // Written as they are: make reads them back, or merely misreads them.
        {"a.c", none, none},
        {"a b.c", none, none},
        {"a#b.c", none, none},
        {"$x.c", none, none},
        {"*.c", none, none},
        {"~/a.c", none, none},
        {"a|b.c", none, none},
        {"a)b.c", none, none},
        {"a\\", none, none},
        {" a.c", none, none},
        {".depend", none, none},
        {".deps.mk", none, none},
        {".foo.c", none, none},
        {".info", none, none},
        {".Phony", none, none},
        {"includes.c", none, none},
        {".infox.c", none, none},
        {".elsewhere", none, none},
        {".for.c", none, none},
        {"a!b.c", none, syntax},
        {"a&", none, syntax},
        {"a&b.c", none, none},
        {"define", directive, none},
        // Refused.
        {"\nX != touch PWNED\n#.c", line, line},
        {"a.c\r", line, line},
        {"a;b.c", syntax, syntax},
        {"CC=sh evil.sh #.c", syntax, syntax},
        {"a:b.c", syntax, syntax},
        {"%.c", syntax, syntax},
        {"x`touch${IFS}PWNED`.a(a.c)", syntax, syntax},
        {"$(shell\rtouch PWNED)", line, line},
        {"${x}.c", syntax, syntax},
        {"\ta.c", none, tab},
        {"include evil.mk", none, directive},
        {"  vpath\tx", none, directive},
        {"-include x", none, directive},
        {".include \"x\"", none, directive},
        {". include <x>", none, directive},
        {".includes.o", none, directive},
        {".undefined", none, directive},
        {".ifdef", none, directive},
        {".else", none, directive},
        {".endif.o", none, directive},
        {".info x.o", none, directive},
        {".for x", none, directive},
        {".MADE", special, special},
        {".PHONY", special, special},
        {".PATH.c", none, special},
        {"-lc", none, special},
        {".o", none, suffix},
        {".c.o", none, suffix},
        {".y.c", none, suffix},
    };
    for (const auto& row : rows) check(row, false);
}

TEST(NameHazard, DriveLetters) {
    constexpr name_hazard none = name_hazard::none, syntax = name_hazard::syntax;
    const struct {
        std::string name;
        name_hazard with, without;  // with drive letters, and without
    } rows[] = {
        {"C:\\src\\a.c", none, syntax}, {"C:/src/a.c", none, syntax},
        {"z:\\a.o", none, syntax},      {"C:a.c", syntax, syntax},
        {"CD:\\a.c", syntax, syntax},   {"1:\\a.c", syntax, syntax},
        {"C:\\a:b.c", syntax, syntax},  {"\\\\?\\C:\\a.c", syntax, syntax},
        {"a\\C:\\b.c", syntax, syntax}, {"C:", syntax, syntax},
    };
    for (const auto& row : rows) {
        check({row.name, row.with, row.with}, true);
        check({row.name, row.without, row.without}, false);
    }
}

// Every byte at the start, inside and at the end of a name, and every pair
// of the bytes that mean something to make: the real rules and the plain
// ones agree.
TEST(NameHazard, AgreesWithThePlainRules) {
    std::vector<std::string> names;
    for (int b = 1; b < 256; ++b) {
        const std::string c(1, static_cast<char>(b));
        for (const std::string& name : {c, c + "a.c", "a" + c + "z.c", "az" + c, "." + c + ".c"})
            names.push_back(name);
    }
    const std::string significant = "\t !\"#$%&'()*+,-./:;<=>?@[\\]^`{|}~\r\v\f";
    for (char a : significant)
        for (char b : significant) names.push_back("a"s + a + b + "z.c");
    for (const char* word : {"include", "define", "vpath", ".include", ".if", ".else", ".for",
                             ".info", ".PATH", ".MADE", "-l", ".c", ".o"})
        for (const char* tail : {"", " x", "x", ".c", "\t"})
            names.push_back(word + std::string(tail));
    auto message = [](name_hazard h) { return h != name_hazard::none; };
    for (const std::string& name : names) {
        SCOPED_TRACE(plain::visible(name));
        EXPECT_EQ(reads_back(name), plain::reads_back(name));
        EXPECT_EQ(message(incdeps::prerequisite_hazard(name, false)),
                  !plain::refusal(name, false).empty());
        EXPECT_EQ(message(incdeps::target_hazard(name, false)),
                  !plain::refusal(name, true).empty());
    }
}

}  // namespace
