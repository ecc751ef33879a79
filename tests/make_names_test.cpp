// Names as make reads them: the include names left out, the names from the
// command line refused, with drive letters both ways, and agreement with the
// plain model of the rules on generated names. Which names make really
// misreads is asked of make itself by make_reads_back_test.py.
#include "make_names.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        {".Made.h", true},
        {".tex.h", true},
        {".MADE.h", true},
        {".END.sh", false},  // BSD make makes .END from it by its suffix rule
        {".END.h", true},
        {"./.sh", false},  // make drops "./"
        {".//./.END.c", false},
        {"./define", true},
        {"./.PHONY", true},
        {"./x.h", true},
        {".END.mk", true},
        {".END.o", true},  // BSD make makes no file from an object
        {".sh", false},    // GNU make makes it, when it is missing, by a built-in rule
        {".w.o", false},   // from .w.c, one of GNU make's built-in suffix rules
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
        {".Z", false},
        {".Zz", true},
        {"define", false},
        {"undefine", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(plain::visible(row.name));
        EXPECT_EQ(reads_back(row.name), row.kept);
        EXPECT_EQ(plain::reads_back(row.name), row.kept);
    }
}

// A source's hazard: as a prerequisite and through its target.
// In a run with a last rule, as its first source.
name_hazard source(const std::string& name, bool drive_letters = false) {
    return incdeps::source_hazard(incdeps::examine_source(name.c_str(), drive_letters), true, true);
}

TEST(NameHazard, Sources) {
    constexpr name_hazard none = name_hazard::none, line = name_hazard::line_break,
                          syntax = name_hazard::syntax, archive = name_hazard::archive_member,
                          escape = name_hazard::trailing_backslash,
                          variable = name_hazard::variable, tab = name_hazard::leading_tab,
                          directive = name_hazard::directive, special = name_hazard::special_name,
                          suffix = name_hazard::suffix_rule;
    const struct {
        std::string name;
        name_hazard want;
    } rows[] = {
        // Written as they are: make reads them back, or merely misreads them.
        {"a.c", none},
        {"a b.c", none},
        {"$x.c", variable},
        {"~/a.c", none},
        {"a|b.c", syntax},  // GNU make's order-only prerequisites
        {"a)b.c", none},
        {" a.c", none},
        {".foo.c", none},
        {".Phony.c", none},
        {"includes.c", none},
        {"include.c", none},
        {".for.c", none},
        {"a.c#x", none},  // only the target is read at the start of a line
        {"a.%", none},
        {"a&b.c", none},
        {"a\\b.c", none},
        {"x (2)/a.c", none},
        {"(x)/a.c", none},
        {"a\tdefine.c", none},
        {"x.c define", none},
        {".PATH", special},
        // Refused.
        {"\nX != touch PWNED\n#.c", line},
        {"a.c\r", line},
        {"a;b.c", syntax},
        {"CC=sh evil.sh #.c", syntax},
        {"a:b.c", syntax},
        {"%.c", syntax},
        {"a#b.c", syntax},
        {"*.c", syntax},  // both makes expand a target's globs
        {"a[1].c", syntax},
        {"a[1.c", none},    // no "]": no glob
        {"a[ 1].c", none},  // nor in two words
        {"a[1.c]", none},   // nor in the target
        {"x?", syntax},
        {"h.*", none},
        {"a!b.c", syntax},
        {"a&", syntax},
        {"${x}.c", syntax},
        {"$(shell\rtouch PWNED)", line},
        {"x`touch$IFS`.a(a.c)", variable},
        {"x`touch`.a(a.c)", archive},
        {"-$xlc", variable},
        {"a$@", variable},
        {"x\v(m)", archive},  // GNU make's word goes on past a vertical tab
        {"x\f(m).c", archive},
        {"(x)", archive},  // GNU make's built-in rule "(%): %" makes it
        {"a (x) b.c", archive},
        {"(x)y.c", none},
        {".m.c", suffix},       // GNU make's suffixes too
        {".w.c", none},         // its target, .w.o, is no suffix rule; the source is there
        {"a .sh x.c", suffix},  // GNU make makes .sh, missing, by a built-in rule
        {"|.sh", syntax},       // "|": GNU make's order-only prerequisites
        {".w.x", suffix},       // GNU make makes .w.o from .w.c by its built-in rules
        {"a .w.c", suffix},
        {".w.c x", suffix},
        {".END.sh x.c", special},   // BSD make makes .END from .END.sh
        {"./.END.c x.c", special},  // make drops "./"
        {"a ./.sh", suffix},
        {"./.m.c", suffix},   // GNU make reads ./.m.o as its suffix rule .m.o
        {"./.sh", none},      // ./.o is GNU make's single-suffix rule .o, not a file
        {"./.w.x", suffix},   // ./.w.o is a file GNU make makes from .w.c
        {"././.ym", suffix},  // GNU make remakes .ym from .ym.m, which it makes
        {"./x.h", none},
        {"./.IGNORE x.c", special},
        {"./.w.c", none},
        {"a .PHONY.c", none},
        {".def.sym", none},
        {".m.cxx.c", none},  // a suffix of each make: a suffix rule to neither
        {"x\\\\", none},     // an even number of backslashes escapes none
        {"x\\\\\\", escape},
        {"lib(a.c)", archive},
        {"x (2 3)/a.c", archive},  // BSD make reads a target's archive member up to ")"
        {"(a.b)", archive},        // and the target is (a.o
        {"x\\ (2)/a.c", archive},  // GNU make joins a word after an escaped blank
        {"q\\", escape},
        {"a.c\\", escape},
        {"\ta.c", tab},
        {"include evil.mk", directive},
        {"include\fpwn.c", directive},
        {"  vpath\vx", directive},
        {"define", directive},
        {"export define x.c", directive},
        {"\vundefine", directive},
        {".include \"x\".c", directive},
        {".depend", suffix},  // its target is .o
        {".\verror x.c", directive},
        {".includes.o", directive},
        {".if.c", directive},
        {".endif.o", directive},
        {".MADE", special},
        {"a .IGNORE b.c", special},
        {"x.c\f.WAIT", special},
        {".PATH.c", special},
        {"-lc", special},
        {"x.c -lfoo", special},
        {"(a).PHONY x.c", special},
        {".c", suffix},
        {" .c.c", suffix},
        {"a .c.o", suffix},
        {"a\v.c.c", suffix},
        {"(a).c.c", suffix},
        {".y.c", suffix},
        {"a;b\n.c", line},  // the first reason in the order of name_hazard
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(plain::visible(row.name));
        EXPECT_EQ(source(row.name), row.want);
        EXPECT_EQ(plain::source_refusal(row.name), incdeps::hazard_message(row.want));
    }
}

// Where a source stands in the run: without a last rule only its target is
// written; its words are the last rule's first only after sources of
// variable modifiers alone.
TEST(NameHazard, PlaceInTheRun) {
    constexpr name_hazard none = name_hazard::none, directive = name_hazard::directive,
                          syntax = name_hazard::syntax, variable = name_hazard::variable;
    const struct {
        std::string name;
        bool in_last_rule, leads;
        name_hazard want;
    } rows[] = {
        {"a.c;x", false, true, none},
        {"a.c;x", true, true, syntax},
        {"a;b.c", false, true, syntax},
        {"a.c$x", false, true, none},
        {"a.c$x", true, false, variable},
        {"define", false, true, none},
        {"define", true, false, none},
        {"define", true, true, directive},
        {"export define", true, true, directive},
        {"x.c\\", false, true, none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(plain::visible(row.name) + (row.in_last_rule ? ", last rule" : "") +
                     (row.leads ? ", leads" : ""));
        const auto facts = incdeps::examine_source(row.name.c_str(), false);
        EXPECT_EQ(incdeps::source_hazard(facts, row.in_last_rule, row.leads), row.want);
        EXPECT_EQ(plain::source_refusal(row.name, false, row.in_last_rule, row.leads),
                  incdeps::hazard_message(row.want));
    }
    const auto only = [](const char* name) {
        return incdeps::examine_source(name, false).only_modifiers;
    };
    for (const char* name : {"", " ", "export", "private override", "export\texport"})
        EXPECT_TRUE(only(name)) << name;
    for (const char* name : {"a", "export x", "unexport", "exports"})
        EXPECT_FALSE(only(name)) << name;
}

TEST(NameHazard, Outputs) {
    constexpr name_hazard none = name_hazard::none, syntax = name_hazard::syntax,
                          directive = name_hazard::directive, special = name_hazard::special_name,
                          suffix = name_hazard::suffix_rule, archive = name_hazard::archive_member;
    const struct {
        std::string name;
        name_hazard want;
    } rows[] = {
        {"deps.mk", none},
        {"a b.mk", none},
        {"(x)y", none},
        {"a& ", none},
        {"define", none},
        {"include", none},
        {"a.c#x", syntax},
        {"deps&", syntax},
        {"x.d!", syntax},
        {"include x", directive},
        {".cpp", suffix},
        {".c.o", suffix},
        {".w.c", suffix},
        {".def.sym", suffix},
        {".def.o", none},
        {"./.sh", suffix},  // GNU make remakes it by .sh's recipe: cat x.c >.sh
        {"./x.mk", none},
        {".Z", special},
        {"x .IGNORE", special},
        {"(x", archive},
        {"a(b)", archive},
        {"(x)", archive},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(plain::visible(row.name));
        EXPECT_EQ(incdeps::target_hazard(row.name, false), row.want);
        EXPECT_EQ(plain::output_refusal(row.name), incdeps::hazard_message(row.want));
    }
}

TEST(NameHazard, DriveLetters) {
    constexpr name_hazard none = name_hazard::none, syntax = name_hazard::syntax;
    const struct {
        std::string name;
        name_hazard with, without;  // with drive letters, and without
    } rows[] = {
        {"C:\\src\\a.c", none, syntax},
        {"C:/src/a.c", none, syntax},
        {"z:\\a.o", none, syntax},
        {"C:/", none, syntax},
        {"C:a.c", syntax, syntax},
        {"CD:\\a.c", syntax, syntax},
        {"1:\\a.c", syntax, syntax},
        {"C:\\a:b.c", syntax, syntax},
        {"\\\\?\\C:\\a.c", syntax, syntax},
        {"a\\C:\\b.c", syntax, syntax},
        {"C:", syntax, syntax},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(plain::visible(row.name));
        EXPECT_EQ(source(row.name, true), row.with);
        EXPECT_EQ(incdeps::target_hazard(row.name, true), row.with);
        EXPECT_EQ(source(row.name, false), row.without);
        EXPECT_EQ(plain::source_refusal(row.name, true), incdeps::hazard_message(row.with));
    }
}

// What the writer and the output guard take from the same pass.
TEST(SourceFacts, TargetLengthAndAscii) {
    const struct {
        std::string name;
        std::size_t length, stem;
        bool dot, ascii;
    } rows[] = {
        {"a.c", 3, 2, true, true},
        {"src/main.cpp", 12, 9, true, true},
        {"lib.d/README", 12, 4, true, true},
        {"Makefile", 8, 8, false, true},
        {"x/\xc3\xa9.c", 6, 5, true, false},
        {"\x80", 1, 1, false, false},
        {"a/", 2, 2, false, true},
        {std::string(300, 'x') + ".c", 302, 250, false, true},
        {std::string(249, 'x') + ".c", 251, 250, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(plain::visible(row.name.substr(0, 20)));
        const incdeps::source_facts facts = incdeps::examine_source(row.name.c_str(), false);
        EXPECT_EQ(facts.length, row.length);
        EXPECT_EQ(facts.stem, row.stem);
        EXPECT_EQ(facts.dot, row.dot);
        EXPECT_EQ(facts.ascii, row.ascii);
        const std::string target = row.name.substr(0, facts.stem) + (facts.dot ? "o" : "");
        EXPECT_EQ(target, incdeps::object_name(row.name.c_str()));
    }
}

// Each message is one line, and each hazard has its own.
TEST(NameHazard, Messages) {
    std::vector<std::string> seen;
    for (int h = static_cast<int>(name_hazard::line_break);
         h <= static_cast<int>(name_hazard::suffix_rule); ++h) {
        const std::string message = incdeps::hazard_message(static_cast<name_hazard>(h));
        EXPECT_TRUE(message.starts_with("make would read ")) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos);
        EXPECT_EQ(std::find(seen.begin(), seen.end(), message), seen.end()) << message;
        seen.push_back(message);
    }
    EXPECT_STREQ(incdeps::hazard_message(name_hazard::none), "");
}

// Every byte at the start, inside and at the end of a name; every pair of
// the bytes that mean something to make; and the hazardous words of both
// makes joined with every make blank, at the start, in the middle and at the
// end of a name: the real rules and the plain ones agree. Which names make
// really misreads is asked of make itself by the make tests.
TEST(NameHazard, AgreesWithThePlainRules) {
    std::vector<std::string> names;
    for (int b = 1; b < 256; ++b) {
        const std::string c(1, static_cast<char>(b));
        for (const std::string& name :
             {c, c + "a.c", "a" + c + "z.c", "az" + c, "." + c + ".c", "(" + c + ")" + c + ".c"})
            names.push_back(name);
    }
    const std::string significant = "\t !\"#$%&'()*+,-./:;<=>?@[\\]^`{|}~\r\v\f";
    for (char a : significant)
        for (char b : significant) names.push_back("a"s + a + b + "z.c");
    std::vector<std::string> words = {
        "define",   "undefine", "export", "override", "private", ".PATH", ".PATHx", ".MADE",
        ".IGNORE",  "-l",       "-lc",    ".c",       ".o",      ".c.o",  ".c.c",   ".y",
        ".include", ".error",   ".",      "(a)",      "(a",      "a(",    "(a).c",  "x\\",
        "&",        "#",        "!",      "%",        "a.c",     "x"};
    for (std::string_view d : incdeps::make_tables::gnu_directives) words.emplace_back(d);
    for (const auto& d : incdeps::make_tables::bsd_directives)
        words.push_back("." + std::string(d.word));
    for (const std::string& word : words)
        for (const char* blank : {" ", "\t", "\v", "\f", "\\ ", ""})
            for (const std::string& name :
                 {word, word + blank + "x.c", "a" + (blank + word) + blank + "x.c",
                  "a" + (blank + word), blank + word + blank + "x.c", "." + (blank + word),
                  word + blank + word + ".c"})
                names.push_back(name);
    for (const std::string& name : names) {
        SCOPED_TRACE(plain::visible(name));
        EXPECT_EQ(reads_back(name), plain::reads_back(name));
        EXPECT_EQ(incdeps::hazard_message(source(name)), plain::source_refusal(name));
        const auto facts = incdeps::examine_source(name.c_str(), false);
        EXPECT_EQ(incdeps::hazard_message(incdeps::source_hazard(facts, false, false)),
                  plain::source_refusal(name, false, false, false));
        EXPECT_EQ(facts.only_modifiers, plain::only_modifiers(name));
        EXPECT_EQ(incdeps::hazard_message(incdeps::target_hazard(name, false)),
                  plain::output_refusal(name));
    }
}

}  // namespace
