// Names as make reads them: which include names GNU make and BSD make read
// back as exactly that one file name, and which names from the command line
// would let make do more than misread a file name.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace incdeps {

// Whether both makes read `name`, written as a prerequisite (with "$"
// doubled), back as exactly that one file name and nothing more.
bool reads_back_as_a_name(const char* name, std::size_t length);

// What make would make of a word of a name from the command line, beyond a
// file name; the first reason, in this order, when there are several.
enum class name_hazard {
    none,
    line_break,          // LF or CR: the rest is a new line of make
    syntax,              // ";", "=", ":", "$(", "${"; in a target "#", "!", "%", a last "&"
    variable,            // "$" in a prerequisite, which make reads twice
    archive_member,      // "lib(member)", or a "(" make would read as its start
    trailing_backslash,  // a "\" at the end: it escapes the ":" or the blank after it
    leading_tab,         // a line that begins with a tab is a recipe line
    directive,           // a directive of either make
    special_name,        // a special target or source, or a library, of either make
    suffix_rule,         // ".c.o", ".o": a suffix rule of either make
};

// What incdeps says on standard error when it refuses a name, after "NAME: ".
const char* hazard_message(name_hazard hazard);

// The bytes either make splits a rule's words at (GNU make at space and tab,
// and before a directive also at vertical tab and form feed; BSD make at all
// four). CR and LF end a line.
constexpr bool is_make_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Whether `c` ends a line for either make (LF, CR): a name or a program name
// shown on one line has "?" in its place.
constexpr bool ends_a_line(char c) { return c == '\n' || c == '\r'; }

// What one pass over a source's name finds: its length, the part of it its
// target keeps, whether it is all ASCII (which the output guard asks), and
// whether make would read it as more than a file name: through its target,
// at the start of its own rule, and as a prerequisite, in the last rule of
// an output named with -o, where a source's first words may also be the
// rule's first prerequisites.
struct source_facts {
    std::size_t length = 0;
    std::size_t stem = 0;  // the target is name[0, stem), then "o" if `dot`
    bool dot = false;      // whether the first 250 bytes hold a "."
    bool ascii = true;     // no byte outside ASCII
    name_hazard as_target = name_hazard::none;
    name_hazard as_prerequisite = name_hazard::none;
    bool only_modifiers = true;      // no word but "export", "override" and "private"
    bool begins_a_variable = false;  // after those, "define" or "undefine"
};

// The facts of `name`. With `drive_letters` (Windows), the colon of a drive
// letter at the start ("C:\" or "C:/") is part of the name.
source_facts examine_source(const char* name, bool drive_letters);

// The hazard of a source in a run: through its target, and, when the run
// writes a last rule (`in_last_rule`), as a prerequisite there, where its
// words are the rule's first when every source before it has only variable
// modifiers (`leads`): GNU make reads a first prerequisite "define" as a
// target-specific variable.
name_hazard source_hazard(const source_facts& facts, bool in_last_rule, bool leads);

// The hazard of `name` written as the target of a rule, at the start of a
// line: the output's path (a source's target is judged by examine_source).
name_hazard target_hazard(std::string_view name, bool drive_letters);

// The tables the rules are made of, for the tests and the documents to take
// them from.
namespace make_tables {

// The suffixes BSD make knows without being told (its system makefile): a
// target ".X" or ".X.Y" made of them is a suffix rule to it. GNU make reads
// a target as a suffix rule, prerequisites or not, where it is one of its
// built-in suffix rules.
extern const std::span<const std::string_view> bsd_suffixes;
extern const std::span<const std::string_view> gnu_suffix_rules;

// The suffixes BSD make makes a file without a suffix from ("x" from "x.c"),
// by its system makefile's rules.
extern const std::span<const std::string_view> bsd_single_suffix_rules;

// GNU make's directives, read as such when a line's first word is one of
// them and a blank follows it.
extern const std::span<const std::string_view> gnu_directives;

// BSD make's directives, read as such in a line that begins with "." (make
// blanks may follow it) and then one of these words: taken as a prefix, or
// only before a byte that is not a letter, or only before a blank.
struct bsd_directive {
    std::string_view word;
    enum { prefix, word_end, blank } ends;
};
extern const std::span<const bsd_directive> bsd_directives;

// Words that may stand before "define" or "undefine" at the start of a
// rule's prerequisites, which GNU make then reads as a target-specific
// variable.
extern const std::span<const std::string_view> variable_modifiers;

}  // namespace make_tables

}  // namespace incdeps
