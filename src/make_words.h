// What make does with one word of a rule, each a small function named for
// it: the rules that make_names.cpp applies to every word of a name, where
// the word stands. Built from make_tables.h.
#pragma once

#include <optional>
#include <string_view>

#include "make_tables.h"

namespace incdeps::make_words {

// The bytes either make splits a rule's words at (GNU make at space and tab,
// and before a directive also at vertical tab and form feed; BSD make at all
// four). CR and LF end a line.
constexpr bool is_make_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// GNU make splits a rule's targets and prerequisites at space and tab only.
constexpr bool is_gnu_blank(char c) { return c == ' ' || c == '\t'; }

// A word as make names the file where it looks for it: GNU make, and BSD
// make for its special targets, drop a leading "./" and the slashes after
// it, again and again ("./" alone is the empty name).
std::string_view as_file(std::string_view word);

// A dot and only capital letters and underscores: the special targets and
// sources of both makes, present and future (".PHONY", ".MADE", ".WAIT").
bool is_special_name(std::string_view word);

// ".END" and a suffix BSD make makes a file from: it makes ".END" from
// ".END.c" when the run ends.
bool makes_end(std::string_view file);

// A suffix rule to BSD make: ".X" or ".X.Y" of its known suffixes.
bool is_bsd_suffix_rule(std::string_view word);

// One of GNU make's built-in suffix rules (".c.o", ".sh"), which it reads
// as one even with prerequisites.
bool is_gnu_suffix_rule(std::string_view word);

// Whether GNU make makes a missing file of this name by its built-in rules:
// a built-in suffix rule's own name (".sh"), what one makes from a name
// that is made (".w.o" from ".w.c"), either with one ".out" after it, in at
// most three steps.
bool is_made_by_builtin_rules(std::string_view file);

// Whether make makes `file` from `source` by its built-in rules: the
// source's name with what follows its last "." replaced by a suffix GNU
// make's suffix rules reach from the source's in at most three steps
// ("x.o" from "x.s", "x.c" from "x.y", then "x.o"), or by nothing, linked
// or made by a single-suffix rule of either make ("x" from "x.c"). Both are
// compared as make names files, after any leading "./".
bool made_from_by_builtin_rules(std::string_view file, std::string_view source);

// Whether make, making the object of the source `source` ("x.o" of "x.s"),
// would make it from `file` instead, both last parts of names in one
// folder, `file` there or, `checked_out`, a file GNU make checks out of a
// version-control file ("x.c" out of "s.x.c"): each make takes, of its
// suffix rules that make the object, the first in the order of its
// suffixes from a file that is there, else a file it checks out, else the
// first rule that reaches one through a missing file ("x.c" from "x.y").
// So BSD make makes "x.o" from "x.y" beside "x.s", both makes from "x.c"
// beside "x.cpp", neither from "x.f" beside "x.c".
bool object_made_from(std::string_view source, std::string_view file, bool checked_out = false);

// A file GNU make checks out of a version-control file: its name, and the
// folder below its own that holds the version-control file ("" beside it).
struct checkout {
    std::string_view file;
    std::string_view below;
};

// The file GNU make's version-control rule `rule` checks out of the file
// named `name` (a last part), or nothing: "x.c" below "SCCS/" from "s.x.c"
// by "SCCS/s.%".
std::optional<checkout> checked_out(std::string_view name, const make_tables::checkout_rule& rule);

// The GNU make directive a line that begins with `line` would be: its first
// word, after make blanks, when that is one and a blank follows it; after a
// first "override" or "private" and any variable modifiers, a "define" or
// "undefine" with a blank after it; else "".
std::string_view gnu_directive(std::string_view line);

// The BSD make directive a line that begins with `line` would be: a dot,
// make blanks and a directive word, ended as its table says, from the dot
// to the word's end; else "".
std::string_view bsd_directive(std::string_view line);

// "export", "override", "private": words GNU make takes before "define".
bool is_variable_modifier(std::string_view word);

// "define", "undefine": GNU make reads them, first in a rule's
// prerequisites, as the start of a target-specific variable.
bool defines_a_variable(std::string_view word);

}  // namespace incdeps::make_words
