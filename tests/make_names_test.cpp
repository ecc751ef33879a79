// Names as make reads them: the include names left out, and the names from
// the command line refused, with the rule each breaks and the byte or word
// that breaks it, in every place of a run. Which names make really misreads
// is asked of make itself, over every short name of its special bytes, by
// the make tests (make_database_test.py and the others).
#include "make_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "plain_rules.h"

namespace {

using namespace std::string_literals;
using r = incdeps::make_rule;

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
        {".tex", true},  // GNU make has .w.tex, but makes no ".tex" of an empty stem
        {".MADE.h", true},
        {".END.sh", false},  // BSD make makes .END from it by its suffix rule
        {".END.h", true},
        {"./.sh", false},  // make drops "./"
        {".//./.END.c", false},
        {"./define", true},
        {"./.PHONY", true},
        {"./x.h", true},
        {"(", true},
        {"(a", true},
        {"(a)", false},  // GNU make makes it by its built-in rule (%): %
        {"a(b", false},  // BSD make reads an archive member
        {"((", false},
        {"[a", true},
        {"[a;b", false},  // a ";" after the bracket
        {"[a]", false},  // a glob
        {"]][.h", true},  // no "]" after the "[": no glob, and unbalanced, no pattern
        {"\\[", false},  // GNU make's glob reads it as "["
        {"{a", true},
        {"}{", false},   // BSD make stops at an unterminated brace
        {"{a,b}", false},
        {"a\\\\", false},  // GNU make halves them before a blank
        {"a\\", false},
        {"./", false},  // GNU make makes the empty name by a built-in rule
        {".", true},
        {".//", false},
        {"././", false},
        {"./~/x.h", false},  // GNU make drops "./", then puts a home directory for "~"
        {"./-lc", false},
        {"x/./", true},
        {".END.mk", true},
        {".END.o", true},  // BSD make makes no file from an object
        {".sh", false},    // GNU make makes it, when it is missing, by a built-in rule
        {".w.o", false},   // from .w.c, one of GNU make's built-in suffix rules
        {".w", false},     // from .w.c, by the built-in rule .c
        {".w.out", false},  // from .w, from .w.c, from .w: three built-in rules
        {".sh.out.out", true},  // one ".out" at most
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
    }
}

// Where a name was found to break a rule: in a source's target, or in the
// name itself.
constexpr bool T = true, P = false;

struct refusal_row {
    std::string name;
    std::optional<r> rule = std::nullopt;  // none: accepted
    std::string found = "";
    bool in_target = false;
};

void expect_refusal(const incdeps::refusal& got, const refusal_row& want, const char* name) {
    if (!want.rule) {
        EXPECT_EQ(got.name, nullptr) << incdeps::refusal_message(got);
        return;
    }
    ASSERT_EQ(got.name, name);
    EXPECT_EQ(got.rule, *want.rule) << incdeps::refusal_message(got);
    EXPECT_EQ(got.found, want.found);
    EXPECT_EQ(!got.target.empty(), want.in_target);
}

// A source alone in a run with -o: through its target, and as the first
// prerequisite of the last rule.
TEST(FirstRefusal, Sources) {
    const refusal_row rows[] = {
        // Written as they are: make reads them back, or merely misreads them.
        {"a.c"},
        {"a b.c"},
        {"$x.c", r::second_expansion, "$", P},
        {"~/a.c"},
        {"a|b.c", r::order_only, "|", P},  // GNU make's order-only prerequisites
        {"a)b.c"},
        {" a.c"},
        {".foo.c"},
        {".Phony.c"},
        {"includes.c"},
        {"include.c"},
        {".for.c"},
        {"a.c#x", r::comment, "#", P},  // the last rule loses this source and every later one
        {"a.%"},
        {"a&b.c"},
        {"a\\b.c"},
        {"a\tdefine.c"},
        {"x.c define"},
        {".PATH", r::special_source, ".PATH", P},
        {"\nX != touch PWNED\n#.c", r::line_break, "\n", T},
        {"a.c\r", r::line_break, "\r", P},
        {"a;b.c", r::recipe, ";", T},
        {"CC=sh evil.sh #.c", r::assignment, "=", T},
        {"a:b.c", r::colon, ":", T},
        {"%.c", r::pattern, "%", T},
        {"a#b.c", r::comment, "#", T},
        {"*.c", r::wildcard, "*", T},  // both makes expand a target's globs
        {"a[1].c", r::wildcard, "[", T},
        {"a[1.c"},    // no "]": no glob
        {"a[ 1].c"},  // nor in two words
        {"a\\b [x.c"},  // nor in a word without a backslash
        {"]][x.c"},     // nor with only a "]" before it
        {"a[1.c]", r::wildcard, "[", P},  // a prerequisite's glob that cannot match itself
        {"a.][", r::wildcard, "[", P},     // a pattern to BSD make
        {"a.[c]]", r::wildcard, "[", P},   // GNU make's class, no pattern to BSD make
        {"x?", r::wildcard, "?", T},
        {"h.*"},  // it matches itself: the source stays a prerequisite
        {"a.c*/x", r::wildcard, "*", P},  // BSD make globs the last part of a path alone
        {"a.[/x"},                        // a "[" with no "]" is no glob
        {"h.\\*", r::wildcard, "*", P},  // its glob matches "h.*" alone
        {"a!b.c", r::dependency_operator, "!", T},
        {"a&", r::grouped_target, "&", T},
        {"x.c&"},  // a prerequisite's "&" is a byte of the name
        {"${x}.c", r::expansion, "${", T},
        {"$(x).c", r::expansion, "$(", T},
        {"$(shell\rtouch PWNED)", r::line_break, "\r", T},
        {"x`touch$IFS`.a(a.c)", r::second_expansion, "$", P},
        {"x`touch`.a(a.c)", r::archive_member, "x`touch`.a(a.o", T},
        {"-$xlc", r::second_expansion, "$", P},
        {"a$@", r::second_expansion, "$", P},
        {"\\ ", r::escaped_blank, "\\", T},  // GNU make reads the name " "
        {"\\  x.c", r::escaped_blank, "\\", T},
        {"\\ \\ ", r::escaped_blank, "\\", T},  // "  "
        {"\\ \v", r::escaped_blank, "\\", T},
        {"\\ .c", r::escaped_blank, "\\", T},  // " .o", which GNU make makes from ".c"
        {"./\\ .c", r::escaped_blank, "./\\", T},  // GNU make drops "./"
        {"\\ x.c", r::escaped_blank, "\\", T},  // " x.o", which GNU make compiles from "x.c"
        // A prerequisite's too: " x" is linked from "x.c", " " made with an
        // empty stem.
        {"a.c \\ x", r::escaped_blank, "\\", P},
        {"a.c \\ ", r::escaped_blank, "\\", P},
        {"a.c\\ x"},  // "a.c x", one name
        {"a.c\v\\ x"},  // "a.c<VT> x": GNU make does not split at a vertical tab
        {"a.c \v\\ x", r::escaped_blank, "\\", P},  // but drops one that begins a word
        // GNU make drops "./": the word "./" is the empty name, which it
        // links ("cc -o .o"); "find ." names a file " x.c" so.
        {"./ x.c", r::empty_name, "./", T},
        {".//\tx.c", r::empty_name, ".//", T},
        {"./././ x.c", r::empty_name, "./././", T},
        {"a\\ ./ x.c"},   // the name "a ./" to GNU make
        {"x\v./ y.c"},    // no split at a vertical tab
        {"./x.c"},
        {"a\\ x.c"},  // GNU make reads the one name "a x.o"
        {"\\\\ x.c"},  // an even run escapes no blank: GNU make reads "\\" and "x.o"
        {"a\\!b.c"},  // BSD make reads an escaped "!" as a byte of the name
        {"}.{", r::brace_expansion, "{", P},  // bmake: "Unterminated {} clause"
        {"a.{b}", r::brace_expansion, "{", P},  // bmake reads the prerequisite "a.b"
        {"a.*{c}", r::brace_expansion, "{", P},  // a pattern whose first byte is no brace
        {"}a{b}.c"},
        {"a\\[b.c", r::wildcard, "[", T},  // GNU make's glob reads "\\[" as "["
        {"[\\.c", r::wildcard, "[", T},     // "[\\.o" matches "[.o"
        {"[x.c"},
        {"x\v(m)", r::archive_member, "(m)", T},  // GNU make's word goes on past a vertical tab
        {"x\f(m).c", r::archive_member, "(m).o", T},
        {"(x)", r::archive_member, "(x)", T},  // GNU make's built-in rule "(%): %" makes it
        {"a (x) b.c", r::archive_member, "(x)", T},
        {"(x)y.c", r::archive_member, "(x)y.o", T},  // BSD make: a member, and "y.o"
        {"x (2)/a.c", r::archive_member, "(2)/a.o", T},
        {"()a.c", r::archive_member, "()a.o", T},
        {"a.c (b"},  // a prerequisite "(b" is a name to both makes
        {".m.c", r::suffix_rule, ".m.o", T},
        {".w.c"},  // its target, .w.o, is no suffix rule; the source is there
        {"a .sh x.c", r::suffix_rule, ".sh",
         T},  // and GNU make makes .sh, missing, by a built-in rule
        {"|.sh", r::order_only, "|", P},
        {".w.x", r::built_in_rule, ".w.o", T},  // GNU make makes .w.o from .w.c
        {"a .w.c", r::built_in_rule, ".w.o", T},
        {".w.c x", r::built_in_rule, ".w.o", T},
        {".END.sh x.c", r::end_target, ".END.sh", T},    // BSD make makes .END from .END.sh
        {"./.END.c x.c", r::end_target, "./.END.c", T},  // make drops "./"
        {"a ./.sh", r::suffix_rule, "./.o", T},
        {"./.m.c", r::suffix_rule, "./.m.o", T},  // GNU make reads ./.m.o as its suffix rule .m.o
        {"./.sh", r::suffix_rule, "./.o", T},  // GNU make reads ./.o as its suffix rule .o
        {"./.w.x", r::built_in_rule, "./.w.o", T},  // a file GNU make makes from .w.c
        {"././.ym", r::suffix_rule, "././.o", T},
        {"./x.h"},
        {"./.IGNORE x.c", r::special_target, "./.IGNORE", T},
        {"./.w.c"},
        {"a .PHONY.c"},
        {".def.sym"},
        {".m.cxx.c"},  // a suffix of each make: a suffix rule to neither
        {"x\\\\"},     // an even number of backslashes escapes none
        {"x\\\\\\", r::escape, "\\", T},
        {"lib(a.c)", r::archive_member, "lib(a.o", T},
        {"x (2 3)/a.c", r::archive_member, "(2",
         T},  // BSD make reads a target's archive member up to ")"
        {"(a.b)", r::archive_member, "(a.o", T},
        {"x\\ (2)/a.c", r::archive_member, "x\\ (2)/a.o",
         T},  // both makes join a target word after an escaped blank
        {"q\\", r::escape, "\\", T},
        {"a.c\\", r::escape, "\\", P},
        {"\ta.c", r::recipe_line, "\t", T},
        {"include evil.mk", r::directive, "include", T},
        {"include\fpwn.c", r::directive, "include", T},
        {"  vpath\vx", r::directive, "vpath", T},
        {"define", r::target_specific_variable, "define", P},
        {"export define x.c", r::directive, "export", T},
        // "override" and "private" lead a variable's definition alone.
        {"private x.c"},
        {"override\tx.c"},
        {"override vpath x.c"},
        {"override define.c"},
        {"override define x.c", r::directive, "define", T},
        {"private export override\vundefine x.c", r::directive, "undefine", T},
        {"\vundefine", r::target_specific_variable, "undefine", P},
        {".include \"x\".c", r::directive, ".include", T},
        {".depend", r::suffix_rule, ".o", T},
        {".\verror x.c", r::directive, ".\verror", T},
        {".includes.o", r::directive, ".include", T},
        {".if.c", r::directive, ".if", T},
        {".endif.o", r::directive, ".endif", T},
        {".MADE", r::special_source, ".MADE", P},
        {"a .IGNORE b.c", r::special_target, ".IGNORE", T},
        {"x.c\f.WAIT", r::special_source, ".WAIT", P},
        {".PATH.c", r::search_path, ".PATH.o", T},
        {"-lc", r::library, "-lc", T},
        {"x.c -lfoo", r::library, "-lfoo", P},
        {"(a).PHONY x.c", r::archive_member, "(a).PHONY", T},
        {".c", r::suffix_rule, ".o", T},
        {" .c.c", r::suffix_rule, ".c.o", T},
        {"a .c.o", r::suffix_rule, ".c.o", T},
        {"a\v.c.c", r::suffix_rule, ".c.o", T},
        {"(a).c.c", r::archive_member, "(a).c.o", T},
        {".y.c", r::suffix_rule, ".y.o", T},
        {"a;b\n.c", r::line_break, "\n", T},  // the first rule of the table wins
        // Found by hostile users.
        {"{.c}.c", r::brace_expansion, "{", T},  // BSD make expands it to .c.o
        {".{c}.c", r::brace_expansion, "{", T},
        {"a}b{c.c", r::brace_expansion, "{", T},  // bmake: Unterminated {} clause
        {"a}b.c"},
        {"a{b.c"},
        {"a{b{c}.c"},  // unbalanced: a name to BSD make
        {"{a}[.c"},    // brackets unbalanced: a name to BSD make, as GNU make has no "]" after
        {"][.c", r::wildcard, "[", T},  // a pattern to BSD make, which matches no file
        {"a]b[c.c", r::wildcard, "[", T},
        {"x{a,b} y{.c", r::brace_expansion, "{", T},
        {".errorx y.c", r::directive, ".errorx", T},  // BSD make's .error, more letters
        {". infox y.c", r::directive, ". infox", T},
        {".warnings y.c", r::directive, ".warnings", T},
        {".errorx", r::suffix_rule, ".o", T},
        {".errors.c"},  // no blank after the letters: a target
        {".undefx.c", r::directive, ".undef", T},  // BSD make's .undef, taken as a prefix
        {".endifx.c"},  // .endif and .else end where a letter does not follow
        // BSD make reads a target word on past an escaped blank and past a
        // blank after a "$": a pattern across the blank is expanded.
        {"{$ ,.c}.c", r::brace_expansion, "{", T},  // ".c.o"
        {"{\\ ,}.c", r::brace_expansion, "{", T},   // ".o"
        {"x{$\f,.c}.c", r::brace_expansion, "{", T},
        {"x[$ ].c", r::wildcard, "[", T},  // matches no file: the rule is lost
        {"{a\\\\ }.c"},                   // an even run: two words, each unbalanced
        // Both makes read a target on past an escaped blank: the word after
        // one is no word of its own. GNU make reads the prerequisite so too.
        {"a\\ .c"},  // the target "a .o" to GNU make, "a\\ .o" to BSD make
        {"x\\ .o.c"},
        {"x\\ .c.o y.c"},
        {".PHONY\\ x.c"},
        {"a\\ .PATH.c"},
        {"x\\\t.c"},
        {"a\\ .w.c"},       // nor ".w.o", which GNU make makes from ".w.c"
        {"a\v.w.c"},        // no suffix rule to GNU make, which does not split at a vertical tab
        {"a\\  .c", r::suffix_rule, ".o", T},  // BSD make splits at the second blank
        {"a\\ \t .w.x"},  // GNU make folds the blanks after an escaped one: "a .w.o"
        {"a\\  .w.c", r::built_in_rule, ".w.c", P},  // but not in prerequisites
        {"a\\\\ .c", r::suffix_rule, ".o", T},  // an even run escapes none
        {".elseX.c"},
        // Long names are whole: the object is the name up to its last ".".
        {std::string(4000, 'a') + ".c"},
        {std::string(4000, 'a') + "#.c", r::comment, "#", T},
        {std::string(4000, 'a') + ".c#", r::comment, "#", P},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(plain::visible(row.name.substr(0, 40)));
        const char* sources[] = {row.name.c_str()};
        expect_refusal(incdeps::first_refusal(sources, "out.mk", false), row, sources[0]);
    }
}

// Where a source stands in the run: without a last rule only its target is
// written, and "-lfoo.o" is an ordinary target to both makes; a source's
// words are the last rule's first only after sources of variable modifiers
// alone.
// A file system whose working folder is "/w", with no links.
incdeps::folder_match same_folder_in_w(const std::string& a, const std::string& b) {
    auto from_the_root = [](const std::string& folder) {
        return (std::filesystem::path(folder.starts_with('/') ? "" : "/w/") / folder)
            .lexically_normal();
    };
    return from_the_root(a) == from_the_root(b) ? incdeps::folder_match::one
                                                : incdeps::folder_match::two;
}

TEST(FirstRefusal, PlaceInTheRun) {
    constexpr int output = -1;
    const struct {
        std::vector<const char*> sources;
        const char* out_path;
        refusal_row want;  // its name unused
        int refused = 0;   // which source, or the output
    } rows[] = {
        {{"a.c;x"}, nullptr, {}},
        {{"a.c;x"}, "out.mk", {"", r::recipe, ";", P}},
        {{"a;b.c"}, nullptr, {"", r::recipe, ";", T}},
        {{"a.c$x"}, nullptr, {}},
        {{"b.c", "a.c$x"}, "out.mk", {"", r::second_expansion, "$", P}, 1},
        {{"define"}, nullptr, {}},
        {{"a.c", "define"}, "out.mk", {}},
        {{"define"}, "out.mk", {"", r::target_specific_variable, "define", P}},
        {{"export", "override", "define", "a.c"},
         "out.mk",
         {"", r::target_specific_variable, "define", P},
         2},
        {{"export define"}, "out.mk", {"", r::directive, "export", T}},
        {{"private", "override", "undefine"},
         "out.mk",
         {"", r::target_specific_variable, "undefine", P},
         2},
        {{"private override"}, "out.mk", {}},
        {{"exports", "define"}, "out.mk", {}},
        {{"x export", "define"}, "out.mk", {}},
        {{"a.c", " define"}, "out.mk", {}},
        // Once a source is not modifiers alone, none after it leads.
        {{"a.c", "export", "define"}, "out.mk", {}},
        {{"a b", " export", "define"}, "out.mk", {}},
        {{"x.c\\"}, nullptr, {}},
        // A target of one word to both makes, with braces unbalanced; a
        // prerequisite of two, the first a pattern to BSD make.
        {{"{a}\\ {.c"}, nullptr, {}},
        {{"{a}\\ {.c"}, "out.mk", {"", r::brace_expansion, "{", P}},
        // BSD make reads a target -lfoo.o as a library: a build asking for it
        // would end with status 0 and nothing built.
        {{"-lfoo.c"}, nullptr, {"", r::library, "-lfoo.o", T}},
        {{"a -lm.c"}, nullptr, {"", r::library, "-lm.o", T}},
        {{"-lfoo.c"}, "out.mk", {"", r::library, "-lfoo.o", T}},
        {{"a.c", "b#.c"}, nullptr, {"", r::comment, "#", T}, 1},
        // A word after an escaped blank, or after a "$" and a vertical tab,
        // is one target word to both makes, but BSD make splits a
        // prerequisite at every blank.
        {{"foo\\ .PHONY y.c"}, nullptr, {}},
        {{"foo\\ .PHONY y.c"}, "out.mk", {"", r::special_source, ".PHONY", P}},
        {{"x\\ -lc.c"}, nullptr, {}},
        {{"x\\ -lc.c"}, "out.mk", {"", r::library, "-lc.c", P}},
        {{"x$\v.PHONY y.c"}, nullptr, {}},
        {{"x$ .c"}, nullptr, {"", r::suffix_rule, ".o", T}},  // GNU make splits after a "$"
        {{"x$ .IGNORE y.c"}, nullptr, {"", r::special_target, ".IGNORE", T}},
        {{"x\\ .END.sh y.c"}, nullptr, {}},
        {{"x$\f.END.c"}, nullptr, {}},
        {{"x\\\f.PATH.c"}, nullptr, {}},
        // The output is the last rule's target: not a source's object, nor a
        // file make's built-in rules make from a source.
        {{"x.c"}, "x.o", {"", r::output_made_from_source, "x.c", P}, output},
        {{"a.c", "x.zz"}, "./x.o", {"", r::output_made_from_source, "x.zz", P}, output},
        {{"x.c"}, "x", {"", r::output_made_from_source, "x.c", P}, output},
        {{"x.y"}, "x.c", {"", r::output_made_from_source, "x.y", P}, output},
        {{"x.y"}, "x.o", {"", r::output_made_from_source, "x.y", P}, output},  // through x.c
        {{"x.y"}, "x", {"", r::output_made_from_source, "x.y", P}, output},
        {{"sub/x.S"}, "sub/x.s", {"", r::output_made_from_source, "sub/x.S", P}, output},
        {{"x.texi"}, "x.info", {"", r::output_made_from_source, "x.texi", P}, output},
        // Spelled otherwise; linked from the object ("%: %.o"), whatever
        // the source's suffix; copied to a name ending ".out" ("%.out: %")
        // from the source, its object or a file made from it.
        {{"sub/x.c"}, "sub//./x.o", {"", r::output_made_from_source, "sub/x.c", P}, output},
        {{".//sub//x.c"}, "sub/x.o", {"", r::output_made_from_source, ".//sub//x.c", P}, output},
        {{"./sub/../x.c"}, "x.o", {"", r::output_made_from_source, "./sub/../x.c", P}, output},
        {{"x.txt"}, "x", {"", r::output_made_from_source, "x.txt", P}, output},
        {{"x.c"}, "x.c.out", {"", r::output_made_from_source, "x.c", P}, output},
        {{"x"}, "x.out", {"", r::output_made_from_source, "x", P}, output},
        {{"x.h"}, "x.o.out", {"", r::output_made_from_source, "x.h", P}, output},
        {{"x.y"}, "x.c.out", {"", r::output_made_from_source, "x.y", P}, output},
        {{"x.c"}, "x.out", {"", r::output_made_from_source, "x.c", P}, output},  // the program
        {{"x.txt"}, "x.out", {"", r::output_made_from_source, "x.txt", P}, output},
        {{"x.c", "x.y"}, "x.o", {"", r::output_made_from_source, "x.c", P}, output},  // the first
        {{"sub.d/x"}, "sub.d/x.out", {"", r::output_made_from_source, "sub.d/x", P}, output},
        {{"x.c"}, "../x.o", {}},
        {{"x.c"}, "x.d", {}},
        {{"x.c"}, "xx", {}},
        {{"x.c"}, "x.oo", {}},
        {{"x.y"}, "x.tab.c", {}},
        {{"sub/x.c"}, "x.o", {}},
        {{"x.c"}, "sub/x.o", {}},
        // A source make would make from the output (remaking it, it makes
        // its prerequisites first).
        {{"x.c"}, "x.y", {"", r::source_made_from_output, "x.c", P}, output},
        {{"sub/x.o"}, "sub/./x.s", {"", r::source_made_from_output, "sub/x.o", P}, output},
        {{"x"}, "x.sh", {"", r::source_made_from_output, "x", P}, output},
        {{"x.c.out"}, "x.c", {"", r::output_made_from_source, "x.c.out", P}, output},  // linked
        {{"/w/x.s.out"}, "x.S", {"", r::source_made_from_output, "/w/x.s.out", P}, output},  // copied
        {{"x.c.out"}, "x.y", {"", r::source_made_from_output, "x.c.out", P}, output},
        {{"/w/x.out"}, "x.sh", {}},  // "x" from "x.sh" is a match-anything rule's: not chained
        {{"x.c"}, "sub/x.y", {}},
        {{"x.y"}, "x.l", {}},
        // An output from which make, asked for a source's object, would make
        // it rather than from the source: the first of its suffixes.
        {{"x.s"}, "x.y", {"", r::object_made_from_output, "x.s", P}, output},  // BSD make
        {{"sub/x.cpp"}, "./sub/x.c", {"", r::object_made_from_output, "sub/x.cpp", P}, output},
        {{"x.h"}, "x.y", {"", r::object_made_from_output, "x.h", P}, output},    // through x.c
        {{"x.h"}, "x.c,v", {"", r::object_made_from_output, "x.h", P}, output},  // co x.c
        {{"x.h"}, "RCS/x.c", {"", r::object_made_from_output, "x.h", P}, output},
        {{"sub/x.h"}, "sub/SCCS/s.x.c", {"", r::object_made_from_output, "sub/x.h", P}, output},
        {{"x.c"}, "x.f", {}},    // x.c comes first to both
        {{"x.s"}, "x.c,v", {}},  // x.s comes first
        {{"x.s"}, "y.y", {}},    // another stem
        {{"x.h"}, "RCS/y.c", {}},
        {{"x.c,v"}, "x.ym", {}},  // x.c, checked out of the source, first
        {{"x.y,v"}, "x.ym", {}},  // x.c from x.y, checked out of the source, first
        {{"x.h"}, "sub/RCS/x.c", {}},
        {{"x.s"}, "sub/x.y", {}},
        // A source whose last "." is in a folder's name: its object is
        // named after the folder, beside it.
        {{"sub.d/main"}, "sub.c", {"", r::object_made_from_output, "sub.d/main", P}, output},
        {{"sub.d/main"}, "./sub", {"", r::output_made_from_source, "sub.d/main", P}, output},
        {{"sub.d/main"}, "RCS/sub.c", {"", r::object_made_from_output, "sub.d/main", P}, output},
        {{"sub.d/main"}, "s.sub.c", {"", r::object_made_from_output, "sub.d/main", P}, output},
        {{"sub.d/main"}, "sub.d/sub.c", {}},
        {{"sub.d/main"}, "sub.h", {}},
        {{"sub/./x"}, "sub/.out", {"", r::output_made_from_source, "sub/./x", P}, output},
        {{"sub/./x"}, "sub/.c", {"", r::object_made_from_output, "sub/./x", P}, output},
        // An empty stem: both makes make "sub/.o" from "sub/.c".
        {{"sub/.S"}, "sub/.c", {"", r::object_made_from_output, "sub/.S", P}, output},
        {{"sub/.S"}, "sub/.out", {"", r::output_made_from_source, "sub/.S", P}, output},
        {{"sub/.c"}, "sub/.y", {"", r::source_made_from_output, "sub/.c", P}, output},
        {{"sub/.S"}, "sub/.h", {}},
        // Version-control files, of which GNU make checks a file out: where
        // the file is older ("%:: s.%", get) or missing ("%:: %,v", co).
        {{"x.c"}, "s.x.c", {"", r::source_made_from_output, "x.c", P}, output},
        {{"x.c"}, "SCCS/s.x.y", {"", r::source_made_from_output, "x.c", P}, output},  // yacc
        {{"sub/x.c"}, "sub/x.c,v", {"", r::source_made_from_output, "sub/x.c", P}, output},
        {{"x.c"}, "./RCS/x.c", {"", r::source_made_from_output, "x.c", P}, output},  // a circle
        {{"x.c"}, "/w/RCS/x.c", {}},  // none: co checks out a missing file alone
        {{"x.c"}, "/w/RCS/x.y", {"", r::source_made_from_output, "x.c", P}, output},  // co, yacc
        {{"s.x.c"}, "x.c", {"", r::output_made_from_source, "s.x.c", P}, output},
        {{"RCS/x.c,v"}, "x", {"", r::output_made_from_source, "RCS/x.c,v", P}, output},
        {{"x,v"}, "x.out", {"", r::output_made_from_source, "x,v", P}, output},  // copies x
        {{"x.h,v"}, "x.h", {}},  // co checks out a missing file alone
        // (and "x.c" beside "x.c,v" is what make compiles "x.o" from)
        {{"x.c,v"}, "x.c", {"", r::object_made_from_output, "x.c,v", P}, output},
        {{"x.c"}, "sub/s.x.c", {}},
        {{"x.c"}, "SCCS/x.c", {}},
        {{"x.c"}, "s.x.h", {}},
        // One spelled from the root, the other from the working folder, "/w".
        {{"x.c"}, "/w/x.o", {"", r::output_made_from_source, "x.c", P}, output},
        {{"./sub/x.c"}, "/w//sub/./x.o", {"", r::output_made_from_source, "./sub/x.c", P}, output},
        {{"/w/x.c"}, "x.o", {"", r::output_made_from_source, "/w/x.c", P}, output},
        {{"/w/x.y"}, "./x", {"", r::output_made_from_source, "/w/x.y", P}, output},
        {{"/x.c"}, "../x.o", {"", r::output_made_from_source, "/x.c", P}, output},
        {{"x.c"}, "/w/sub/../x.c.out", {"", r::output_made_from_source, "x.c", P}, output},
        {{"x.c"}, "/v/x.o", {}},
        {{"/v/x.c"}, "x.o", {}},
        {{"../x.c"}, "/w/x.o", {}},
        // The sources first, then the output.
        {{"a;b.c"}, "x#.mk", {"", r::recipe, ";", T}},
        {{"a.c"}, "x#.mk", {"", r::comment, "#", P}, output},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.sources[0]) + (row.out_path ? " -o" : ""));
        const char* refused = row.refused == output ? row.out_path : row.sources[row.refused];
        expect_refusal(incdeps::first_refusal(row.sources, row.out_path, false, same_folder_in_w),
                       row.want, refused);
    }
    // Where the file system cannot tell, the folders' spellings are compared.
    const char* in_w[] = {"x.c"};
    EXPECT_EQ(incdeps::first_refusal(in_w, "/w/x.o", false).name, nullptr);
    const char* back[] = {"sub/../x.c"};
    EXPECT_NE(incdeps::first_refusal(back, "x.o", false).name, nullptr);
    // The names of the output's links, by which make finds the file too.
    const std::string to_y[] = {"x.y"}, to_object[] = {"l2", "/w/x.o"}, elsewhere[] = {"sub/x.o"};
    expect_refusal(incdeps::first_refusal(in_w, "deps.mk", false, same_folder_in_w, to_y),
                   {"", r::source_made_from_output, "x.c", P}, "deps.mk");
    expect_refusal(incdeps::first_refusal(in_w, "deps.mk", false, same_folder_in_w, to_object),
                   {"", r::output_made_from_source, "x.c", P}, "deps.mk");
    EXPECT_EQ(incdeps::first_refusal(in_w, "deps.mk", false, same_folder_in_w, elsewhere).name,
              nullptr);
    // A missing folder is taken for the other's (the run then ends on it),
    // but for one below another's, which holds no file.
    const auto missing = [](const std::string&, const std::string&) {
        return incdeps::folder_match::missing;
    };
    const char* lost[] = {"gone/../x.c"};
    expect_refusal(incdeps::first_refusal(lost, "lnk/x.y", false, missing),
                   {"", r::source_made_from_output, "gone/../x.c", P}, "lnk/x.y");
    expect_refusal(incdeps::first_refusal(lost, "x.c,v", false, missing),  // co, the run failed
                   {"", r::source_made_from_output, "gone/../x.c", P}, "x.c,v");
    const auto no_sub_rcs = [](const std::string& a, const std::string& b) {
        return a.find("sub/RCS") != a.npos || b.find("sub/RCS") != b.npos
                   ? incdeps::folder_match::missing
                   : same_folder_in_w(a, b);
    };
    const char* in_sub[] = {"sub/x.c"};
    EXPECT_EQ(incdeps::first_refusal(in_sub, "x.y", false, no_sub_rcs).name, nullptr);
    // A missing source (its folder there) beside its RCS file spelled
    // otherwise: co would check the run's leftover output out into it.
    const auto no_x_c = [](const std::string& a, const std::string& b) {
        return a == "x.c" && b == "x.c" ? incdeps::folder_match::missing : same_folder_in_w(a, b);
    };
    const char* x_c[] = {"b.c", "x.c"};
    expect_refusal(incdeps::first_refusal(x_c, "/w/x.c,v", false, no_x_c),
                   {"", r::source_made_from_output, "x.c", P}, "/w/x.c,v");
    EXPECT_EQ(incdeps::first_refusal(x_c, "/w/x.c,v", false, same_folder_in_w).name, nullptr);
    EXPECT_EQ(incdeps::first_refusal(x_c, "/w/sub/x.c,v", false, no_x_c).name, nullptr);
}

// The output, a target at the start of the last rule, which GNU make remakes
// where it includes it.
TEST(FirstRefusal, Outputs) {
    const refusal_row rows[] = {
        {"deps.mk"},
        {"a b.mk"},
        {"(x)y", r::archive_member, "(x)y", P},
        {"a& "},
        {"define"},
        {"include"},
        {"a.c#x", r::comment, "#", P},
        {"deps&", r::grouped_target, "&", P},
        {"x.d!", r::dependency_operator, "!", P},
        {"{a,b}.mk", r::brace_expansion, "{", P},
        {"include x", r::directive, "include", P},
        {"override define"},  // nothing follows: no variable to define
        {"{\\ ,.c.o}", r::brace_expansion, "{", P},
        {"[$ ]x", r::wildcard, "[", P},
        {"x\\ .c.o"},
        {"a\v.w.c"},
        {"x$\f.END.c"},
        {"a\v.c.o", r::suffix_rule, ".c.o", P},  // BSD make splits there
        {"a\\  .o", r::suffix_rule, ".o", P},
        {"private define x", r::directive, "define", P},
        {".errorx x", r::directive, ".errorx", P},
        {".cpp", r::suffix_rule, ".cpp", P},
        {".c.o", r::suffix_rule, ".c.o", P},
        {".w.c", r::suffix_rule, ".w.c", P},
        {".def.sym", r::suffix_rule, ".def.sym", P},
        {".def.o"},
        {".c.mk"},  // .mk is no suffix BSD make knows
        {".h", r::suffix_rule, ".h", P},  // a suffix BSD make knows
        {"./.sh", r::suffix_rule, "./.sh", P},  // GNU make reads it as its suffix rule .sh
        {"out$!"},
        {"./x.mk"},
        {".Z", r::special_target, ".Z", P},
        {"x .IGNORE", r::special_target, ".IGNORE", P},
        {"-lfoo.mk", r::library, "-lfoo.mk", P},
        {"(x", r::archive_member, "(x", P},
        {"a(b)", r::archive_member, "a(b)", P},
        {"(x)", r::archive_member, "(x)", P},
        {"./ a", r::empty_name, "./", P},
        {"./\ta", r::empty_name, "./", P},
        {"./\va"},
        // GNU make drops a vertical tab or a form feed that ends the line
        // including the output
        {"./\v", r::empty_name, "./\v", P},
        {".//\f\v", r::empty_name, ".//\f\v", P},
        {"./\v a"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(plain::visible(row.name));
        expect_refusal(incdeps::first_refusal({}, row.name.c_str(), false), row, row.name.c_str());
    }
}

// A drive letter's colon at the start of a Windows path is part of the name.
TEST(FirstRefusal, DriveLetters) {
    const struct {
        std::string name;
        bool refused_with, refused_without;  // with drive letters, and without
    } rows[] = {
        {"C:\\src\\a.c", false, true}, {"C:/src/a.c", false, true}, {"z:\\a.o", false, true},
        {"C:/", false, true},          {"C:a.c", true, true},       {"CD:\\a.c", true, true},
        {"1:\\a.c", true, true},       {"C:\\a:b.c", true, true},   {"\\\\?\\C:\\a.c", true, true},
        {"a\\C:\\b.c", true, true},    {"C:", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(plain::visible(row.name));
        const char* sources[] = {row.name.c_str()};
        for (bool drive_letters : {true, false}) {
            const bool want = drive_letters ? row.refused_with : row.refused_without;
            const incdeps::refusal as_source =
                incdeps::first_refusal(sources, "o.mk", drive_letters);
            const incdeps::refusal as_output =
                incdeps::first_refusal({}, sources[0], drive_letters);
            EXPECT_EQ(as_source.name != nullptr, want) << drive_letters;
            EXPECT_EQ(as_output.name != nullptr, want) << drive_letters;
            if (want) {
                EXPECT_EQ(as_source.rule, r::colon);
            }
        }
    }
}

// Each rule has a message of its own, one line, saying what make would do,
// with at most one place for the byte or word; a refusal in a source's
// target names the target.
TEST(RefusalMessage, NamesTheWordAndWhatMakeWouldDo) {
    std::set<std::string> seen;
    for (int i = 0; i <= static_cast<int>(r::source_made_from_output); ++i) {
        const std::string message = incdeps::rule_message(static_cast<r>(i));
        SCOPED_TRACE(message);
        EXPECT_TRUE(message.starts_with("make would ") || message.starts_with("GNU make would ") ||
                    message.starts_with("BSD make would "));
        EXPECT_EQ(message.find('\n'), std::string::npos);
        EXPECT_LE(message.find("%s"), message.rfind("%s"));
        EXPECT_EQ(message.find("%s", message.find("%s") + 1), std::string::npos);
        EXPECT_TRUE(seen.insert(message).second);
    }
    const struct {
        std::vector<const char*> sources;
        const char* out_path;
        std::string message;
    } rows[] = {
        {{"g#.c"},
         nullptr,
         "in the target \"g#.o\", make would read '#' as the start of a comment"},
        {{"a .IGNORE b.c"},
         nullptr,
         "in the target \"a .IGNORE b.o\", make would read the word \".IGNORE\" as a special "
         "target"},
        {{"a\nb.c"},
         "out.mk",
         "in the target \"a?b.o\", make would read the line break as the end of a line"},
        {{"x.c -lfoo"}, "out.mk", "make would read the word \"-lfoo\" as a library"},
        {{}, "deps.mk;x", "make would read ';' as the start of a recipe"},
        {{"a.c", "x.c"}, "x.o", "make would make the output from the source \"x.c\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        EXPECT_EQ(
            incdeps::refusal_message(incdeps::first_refusal(row.sources, row.out_path, false)),
            row.message);
    }
}

}  // namespace
