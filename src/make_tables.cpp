// The tables, as the makes answer when asked (tests/make_words_test.py asks
// them again): bmake 20200710's system makefile, GNU make 4.3's database.
#include "make_tables.h"

namespace incdeps::make_tables {

namespace {

// Suffix order decides ties: object_made_from hands this order to first_origin, which takes the
// first suffix with a rule to ".o" whose file is there. Beside "x.s", ".y" comes first, so "x.o"
// is made from "x.y".
constexpr std::string_view bsd_suffix_table[] = {
    ".out", ".a", ".ln", ".o", ".c", ".C",  ".cc", ".cpp", ".cxx", ".F",  ".f",
    ".r",   ".y", ".l",  ".s", ".S", ".cl", ".p",  ".h",   ".sh",  ".m4", ".cpp-out",
};

// makes_end accepts ".END" followed by one of these. reaches counts each as reaching the empty
// suffix, so "x" is made from "x.c".
constexpr std::string_view bsd_single_suffix_rule_table[] = {
    ".c", ".C", ".cc", ".cpp", ".cxx", ".f", ".F", ".r", ".p", ".s", ".S", ".l", ".y", ".sh",
};

// suffix_rules::has matches an entry only when it is exactly the two suffixes joined: ".c.o" has
// length 2 + 2, starts with ".c" and ends with ".o".
constexpr std::string_view bsd_suffix_rule_table[] = {
    ".C.a",         ".C.cpp-out", ".C.o",   ".F.a",         ".F.o",        ".S.a",  ".S.o",
    ".c.a",         ".c.cpp-out", ".c.o",   ".cc.a",        ".cc.cpp-out", ".cc.o", ".cpp.a",
    ".cpp.cpp-out", ".cpp.o",     ".cxx.a", ".cxx.cpp-out", ".cxx.o",      ".f.a",  ".f.o",
    ".l.c",         ".l.o",       ".p.a",   ".p.o",         ".r.a",        ".r.o",  ".s.a",
    ".s.o",         ".y.c",       ".y.o",
};

// Order matters as for BSD. ".c" stands before ".cc", ".C" and ".cpp", so beside "x.cpp" GNU make
// takes "x.c". reaches follows a rule only when its first suffix is listed here.
constexpr std::string_view gnu_suffix_table[] = {
    ".out", ".a",   ".ln",  ".o",   ".c",   ".cc",  ".C",   ".cpp",     ".p",
    ".f",   ".F",   ".m",   ".r",   ".y",   ".l",   ".ym",  ".yl",      ".s",
    ".S",   ".mod", ".sym", ".def", ".h",   ".info", ".dvi", ".tex",    ".texinfo",
    ".texi", ".txinfo", ".w", ".ch", ".web", ".sh", ".elc", ".el",
};

// An entry with one dot is a single-suffix rule, which made_from reverses by appending (".c" gives
// "x.c" for "x"). Other entries split at the second dot.
constexpr std::string_view gnu_suffix_rule_table[] = {
    ".C",          ".C.o",         ".F",         ".F.f",         ".F.o",
    ".S",          ".S.o",         ".S.s",       ".c",           ".c.ln",
    ".c.o",        ".cc",          ".cc.o",      ".cpp",         ".cpp.o",
    ".def.sym",    ".f",           ".f.o",       ".l.c",         ".l.ln",
    ".l.r",        ".lm.m",        ".m",         ".m.o",         ".mod",
    ".mod.o",      ".o",           ".p",         ".p.o",         ".r",
    ".r.f",        ".r.o",         ".s",         ".s.o",         ".sh",
    ".tex.dvi",    ".texi.dvi",    ".texi.info", ".texinfo.dvi", ".texinfo.info",
    ".txinfo.dvi", ".txinfo.info", ".w.c",       ".w.tex",       ".web.p",
    ".web.tex",    ".y.c",         ".y.ln",      ".ym.m",
};

// checked_out strips `before` and `after` from a name: "s.x.c" by "SCCS/s.%" gives "x.c" below
// "SCCS/". object_made_from uses only entries with empty `below` and `before`, here ",v".
constexpr checkout_rule gnu_checkout_rule_table[] = {
    {"", "", ",v", true},      // %,v
    {"RCS/", "", ",v", true},  // RCS/%,v
    {"RCS/", "", "", true},    // RCS/%
    {"", "s.", "", false},     // s.%
    {"SCCS/", "s.", "", false},  // SCCS/s.%
};

constexpr std::string_view gnu_directive_table[] = {
    "include",  "-include", "sinclude", "load",    "-load", "define", "endef",
    "undefine", "ifdef",    "ifndef",   "ifeq",    "ifneq", "else",   "endif",
    "export",   "unexport", "vpath",
};

// Entries are tried in this order, and the first whose ending holds wins. For ".infos x", "info"
// takes the letters up to the blank.
constexpr bsd_directive bsd_directive_table[] = {
    {"include", bsd_directive::prefix},
    {"-include", bsd_directive::prefix},
    {"sinclude", bsd_directive::prefix},
    {"dinclude", bsd_directive::prefix},
    {"undef", bsd_directive::prefix},
    {"export", bsd_directive::prefix},
    {"unexport", bsd_directive::prefix},
    {"if", bsd_directive::prefix},
    {"elif", bsd_directive::prefix},
    {"endfor", bsd_directive::prefix},
    {"else", bsd_directive::word_end},
    {"endif", bsd_directive::word_end},
    {"for", bsd_directive::blank},
    {"info", bsd_directive::letters_then_blank},
    {"warning", bsd_directive::letters_then_blank},
    {"error", bsd_directive::letters_then_blank},
};

constexpr std::string_view variable_modifier_table[] = {"export", "override", "private"};

}  // namespace

// Each span views a whole array above, so an entry added to an array needs no other change.
const std::span<const std::string_view> bsd_suffixes = bsd_suffix_table;
const std::span<const std::string_view> bsd_single_suffix_rules = bsd_single_suffix_rule_table;
const std::span<const std::string_view> bsd_suffix_rules = bsd_suffix_rule_table;
const std::span<const std::string_view> gnu_suffixes = gnu_suffix_table;
const std::span<const std::string_view> gnu_suffix_rules = gnu_suffix_rule_table;
const std::span<const checkout_rule> gnu_checkout_rules = gnu_checkout_rule_table;
const std::span<const std::string_view> gnu_directives = gnu_directive_table;
const std::span<const bsd_directive> bsd_directives = bsd_directive_table;
const std::span<const std::string_view> variable_modifiers = variable_modifier_table;

}  // namespace incdeps::make_tables
