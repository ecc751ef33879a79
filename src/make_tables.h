// What make knows without being told, as tables: the data the name rules
// (make_names.h) are made of, which the tests check against the makes
// themselves and doc/make-names.md shows as it is here.
#pragma once

#include <span>
#include <string_view>

namespace incdeps::make_tables {

// The suffixes BSD make knows from its system makefile: a target ".X" or
// ".X.Y" made of them is a suffix rule to it.
extern const std::span<const std::string_view> bsd_suffixes;

// The suffixes from which BSD make makes a file without a suffix ("x" from
// "x.c"), by its system makefile's rules; it makes ".END" from ".END.c".
extern const std::span<const std::string_view> bsd_single_suffix_rules;

// BSD make's two-suffix rules from its system makefile (".y.o" makes "x.o"
// from "x.y"), in the C locale's order. For a file, it takes the first of
// its suffixes, in their order, whose rule makes the file from one there.
extern const std::span<const std::string_view> bsd_suffix_rules;

// The suffixes GNU make knows (its .SUFFIXES): a rule ".X.Y" is a suffix
// rule only where both are among them (".lm.m", in its database, is not).
extern const std::span<const std::string_view> gnu_suffixes;

// GNU make's built-in suffix rules, those with a recipe in its database: it
// reads such a target as that rule, prerequisites or not, and makes a
// missing file by them.
extern const std::span<const std::string_view> gnu_suffix_rules;

// GNU make's match-anything rules with a recipe, by their prerequisite: it
// checks a file out of a version-control file so named ("%:: s.%" makes
// "x.c" from "s.x.c"), where that file exists, in the file's own folder or
// the one the pattern names below it ("sub/SCCS/s.x.c" for "sub/x.c"). The
// recipe of some checks out only a missing file.
struct checkout_rule {
    std::string_view below, before, after;  // the prerequisite: below, before, "%", after
    bool missing_only;
};
extern const std::span<const checkout_rule> gnu_checkout_rules;

// GNU make's directives, read as such when a line's first word is one of
// them and a blank follows it.
extern const std::span<const std::string_view> gnu_directives;

// BSD make's directives, read as such in a line that begins with "." (make
// blanks may follow it) and then one of these words: taken as a prefix;
// only before a byte that is not a letter; only before a blank; or before
// any letters and then a blank (its message directives).
struct bsd_directive {
    std::string_view word;
    enum { prefix, word_end, blank, letters_then_blank } ends;
};
extern const std::span<const bsd_directive> bsd_directives;

// Words that may stand before "define" or "undefine" at the start of a
// rule's prerequisites, which GNU make then reads as a target-specific
// variable.
extern const std::span<const std::string_view> variable_modifiers;

}  // namespace incdeps::make_tables
