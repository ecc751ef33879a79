// Names as make reads them.
//
// Every name incdeps writes must reach GNU make (with and without
// .SECONDEXPANSION:) and BSD make as exactly that one file name, or, for a
// name from the command line, at worst as other file names. What each make
// does with the bytes and the words of a name was found by asking them, and
// is asked again by the tests, which compare each make's whole database with
// and without the written file over every short name of make's special
// bytes. doc/make-names.md has the whole rule with the reason for each part.
//
// - Include names come from sources, which any file may be. One that make
//   would not read back exactly is left out of the rule
//   (reads_back_as_a_name).
//
// - Names from the command line belong to the build, so they are written as
//   they are, unless make would do more than misread them as other file
//   names, or stop reading the file: then the run is refused, naming the
//   rule broken and the byte or word that breaks it (first_refusal). Make
//   reads a rule as words, split at its blanks, each make in its own way, so
//   each word is judged where make reads it, as that make splits it: a
//   source through its target at the start of its own rule, and, with -o,
//   as a prerequisite of the last rule, whose target is the output. Nearly
//   every source is one word of bytes make reads as a name, and is passed
//   at a glance; any other name goes through every rule of the table below,
//   in order.
#include "make_names.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dependency_file.h"
#include "make_tables.h"
#include "make_words.h"

namespace incdeps {

namespace {

using namespace make_words;

// Bytes no include name may hold, and why:
//   NUL          GNU make drops the rest of the line
//   ; = # : |    a recipe, an assignment, a comment, a second colon,
//                order-only names
//   $            read twice: by BSD make, by GNU make after .SECONDEXPANSION:
//   * ?          globs, matched against the files there are
//   CR VT FF     BSD make splits names there
// and the bytes that only some names make harmful, which plain_brackets
// judges: "(", "[" and "{".
constexpr char left_out_bytes[] = ";=#:|$*?\r\v\f";
constexpr char left_out_or_bracket_bytes[] = ";=#:|$*?\r\v\f([{";

// The bytes of a source's name that need no second look: with none but
// these, and a first byte other than "." and "-", the name is one word that
// both makes read as a file name, and so is its target.
constexpr char second_look_bytes[] = " \t\v\f\n\r;=|:#!%*?[]{}$()\\&";

constexpr std::array<bool, 256> byte_table(const char* bytes) {
    std::array<bool, 256> table{};
    table[0] = true;
    for (const char* p = bytes; *p != '\0'; ++p) table[static_cast<unsigned char>(*p)] = true;
    return table;
}

constexpr std::array<bool, 256> left_out = byte_table(left_out_bytes);
constexpr std::array<bool, 256> left_out_or_bracket = byte_table(left_out_or_bracket_bytes);
constexpr std::array<bool, 256> second_look = byte_table(second_look_bytes);

// The byte at which BSD make expands a target word as a pattern, as it
// tells one (Dir_HasWildcards): a word that holds "{", "[", "?" or "*", and
// as many "{" as "}" and "[" as "]", is expanded ("{.c}.o" is ".c.o", "]["
// matches no file, "}a{.o" stops it); npos when it is not.
std::size_t bsd_pattern(std::string_view word) {
    const std::size_t first = word.find_first_of("{[?*");
    if (first == std::string_view::npos ||
        std::count(word.begin(), word.end(), '{') != std::count(word.begin(), word.end(), '}') ||
        std::count(word.begin(), word.end(), '[') != std::count(word.begin(), word.end(), ']'))
        return std::string_view::npos;
    return first;
}

// Whether the "(", "[" and "{" of an include name leave it one file name:
// BSD make reads "lib(member)" as an archive member, and GNU make makes a
// "(member)" by its built-in rule "(%): %"; GNU make expands "[...]" as a
// glob, and one with a backslash, which its glob reads as an escape ("\["
// is "["), and BSD make a pattern (bsd_pattern). A "(" that opens the
// name, and a "[" or "{" that is neither, are read back.
bool plain_brackets(std::string_view name) {
    const std::size_t open = name.find('(');
    if (open != std::string_view::npos &&
        (open > 0 || (name.size() > 2 && name.ends_with(')')) ||
         name.find('(', 1) != std::string_view::npos))
        return false;
    const std::size_t square = name.find('[');
    if (square != std::string_view::npos &&
        (name.find(']', square) != std::string_view::npos || name.find('\\') != name.npos))
        return false;
    return bsd_pattern(name) == std::string_view::npos;
}

// A name in one place of the written file: a target at the start of a
// rule's line, or a prerequisite.
struct place {
    std::string_view text;
    bool target = false;
    bool drive_letters = false;
    bool last_from_source = false;  // a target whose last word GNU make makes from the source
    bool leads = false;             // a prerequisite whose first words are the rule's first
};

using found = std::optional<std::string_view>;

// One word of a name, split at make blanks.
struct word {
    std::string_view text;
    bool joined = false;  // GNU make reads it as going on from the word before
    bool last = false;
};

// Whether the backslashes right before `end` in `text` are an odd number:
// the last of them escapes the byte at `end`.
bool escapes(std::string_view text, std::size_t end) {
    std::size_t n = 0;
    while (n < end && text[end - 1 - n] == '\\') ++n;
    return n % 2 == 1;
}

// The first word of `text` at or after `from` (from is then moved past it),
// or an empty word at the end. GNU make does not split at a vertical tab, a
// form feed or an escaped blank: the word after one is joined.
word next_word(std::string_view text, std::size_t& from) {
    while (from < text.size() && is_make_blank(text[from])) ++from;
    word w;
    if (from == text.size()) return w;
    const std::size_t start = from;
    while (from < text.size() && !is_make_blank(text[from])) ++from;
    w.text = text.substr(start, from - start);
    w.joined = start > 0 && (!is_gnu_blank(text[start - 1]) || escapes(text, start - 1));
    w.last =
        from == text.size() || text.find_first_not_of(" \t\v\f", from) == std::string_view::npos;
    return w;
}

// The first word of `text` for which `judge` finds something.
template <typename judge_word>
found first_word(std::string_view text, judge_word judge) {
    std::size_t at = 0;
    for (word w = next_word(text, at); !w.text.empty(); w = next_word(text, at))
        if (found f = judge(w)) return f;
    return std::nullopt;
}

// The first word of a target, as BSD make splits it, for which `judge`
// finds something. BSD make goes on past a blank after an odd run of
// backslashes, and past one after a "$", which it takes for a variable's
// name ("a$ b" is written "a$$ b", which it reads as the target "a$ b").
template <typename judge_word>
found first_bsd_target_word(std::string_view text, judge_word judge) {
    std::size_t from = 0;
    while (from < text.size()) {
        while (from < text.size() && is_make_blank(text[from])) ++from;
        const std::size_t start = from;
        while (from < text.size() &&
               (!is_make_blank(text[from]) || escapes(text, from) || text[from - 1] == '$'))
            ++from;
        if (start == from) break;
        if (found f = judge(word{text.substr(start, from - start)})) return f;
    }
    return std::nullopt;
}

// Whether GNU make ends a word of `text`, begun before `at`, at `at`: at a
// space or a tab that no odd run of backslashes escapes; in a target, not
// at one right after a blank, which the word holds only when it is escaped,
// as GNU make folds the blanks after an escaped one into it ("a\   b.o" is
// the target "a b.o", and the prerequisites "a " and "b.o").
bool gnu_splits(std::string_view text, std::size_t at, bool target) {
    if (!is_gnu_blank(text[at]) || escapes(text, at)) return false;
    return !target || at == 0 || !is_gnu_blank(text[at - 1]);
}

// The first word of a target, or of prerequisites, as GNU make splits them
// (gnu_splits), for which `judge` finds something. GNU make drops a
// vertical tab or a form feed that begins a word, and splits at neither
// elsewhere ("a\ .o" is the one name "a .o", "a$<VT>.o" one word).
template <typename judge_word>
found first_gnu_word(std::string_view text, bool target, judge_word judge) {
    std::size_t from = 0;
    while (from < text.size()) {
        while (from < text.size() && is_make_blank(text[from])) ++from;
        const std::size_t start = from;
        while (from < text.size() && !gnu_splits(text, from, target)) ++from;
        if (start == from) break;
        word w{text.substr(start, from - start)};
        w.last = text.find_first_not_of(" \t\v\f", from) == std::string_view::npos;
        if (found f = judge(w)) return f;
    }
    return std::nullopt;
}

// The first word of a target, as either make splits it, for which `judge`
// finds something: a word both makes join ("a\ .o") is judged whole.
template <typename judge_word>
found first_target_word(std::string_view text, judge_word judge) {
    if (found f = first_bsd_target_word(text, judge)) return f;
    return first_gnu_word(text, true, judge);
}

found first_byte_of(std::string_view text, std::string_view bytes) {
    const std::size_t at = text.find_first_of(bytes);
    if (at == std::string_view::npos) return std::nullopt;
    return text.substr(at, 1);
}

// The rules, each a check of a name in its place.

found line_break(const place& p) { return first_byte_of(p.text, "\n\r"); }

found recipe(const place& p) { return first_byte_of(p.text, ";"); }

found assignment(const place& p) { return first_byte_of(p.text, "="); }

// A second colon; on Windows a drive letter's ("C:\", "C:/") is the name's.
found colon(const place& p) {
    for (std::size_t at = p.text.find(':'); at != std::string_view::npos;
         at = p.text.find(':', at + 1)) {
        const bool drive = p.drive_letters && at == 1 && p.text.size() > 2 &&
                           ((p.text[0] | 0x20) >= 'a' && (p.text[0] | 0x20) <= 'z') &&
                           (p.text[2] == '\\' || p.text[2] == '/');
        if (!drive) return p.text.substr(at, 1);
    }
    return std::nullopt;
}

found expansion(const place& p) {
    for (std::size_t at = p.text.find('$'); at != std::string_view::npos;
         at = p.text.find('$', at + 1))
        if (at + 1 < p.text.size() && (p.text[at + 1] == '(' || p.text[at + 1] == '{'))
            return p.text.substr(at, 2);
    return std::nullopt;
}

// GNU make reads a prerequisite's "|", wherever it stands, as the start of
// the order-only prerequisites.
found order_only(const place& p) { return p.target ? std::nullopt : first_byte_of(p.text, "|"); }

// In a target, and in the last rule's prerequisites, where the comment
// takes every source after it.
found comment(const place& p) { return first_byte_of(p.text, "#"); }

// BSD make's "!", but one after a backslash or a "$", which it reads with
// the byte before.
found dependency_operator(const place& p) {
    if (!p.target) return std::nullopt;
    for (std::size_t at = p.text.find('!'); at != std::string_view::npos;
         at = p.text.find('!', at + 1))
        if (at == 0 || (p.text[at - 1] != '$' && !escapes(p.text, at)))
            return p.text.substr(at, 1);
    return std::nullopt;
}

found pattern(const place& p) { return p.target ? first_byte_of(p.text, "%") : std::nullopt; }

// Both makes expand a target's globs: GNU make "*", "?", and "[" with a "]"
// after it in the same word; BSD make a pattern (bsd_pattern) that does not
// begin with a brace (brace_expansion). A prerequisite's glob is read as the
// files it matches, the source among them, unless it cannot match its own
// name: a "[" with a "]" after it (GNU make's class), a "[" in a word BSD
// make takes for a pattern ("].["), a glob before a "/" (BSD make matches
// the last part of a path alone: "a.c*/x" is dropped), or a backslash,
// which both makes' globs read as an escape ("\*.c" matches "*.c").
found wildcard(const place& p) {
    if (!p.target)
        return first_word(p.text, [](const word& w) -> found {
            const std::size_t at = w.text.find_first_of("*?[");
            if (at == std::string_view::npos) return std::nullopt;
            const std::size_t square = w.text.find('['), star = w.text.find_first_of("*?");
            if (w.text.find('\\') != std::string_view::npos ||
                (star != std::string_view::npos &&
                 w.text.find('/', star) != std::string_view::npos) ||
                (square != std::string_view::npos &&
                 (w.text.find(']', square) != std::string_view::npos ||
                  bsd_pattern(w.text) != std::string_view::npos)))
                return w.text.substr(at, 1);
            return std::nullopt;
        });
    for (std::size_t at = p.text.find_first_of("*?["); at != std::string_view::npos;
         at = p.text.find_first_of("*?[", at + 1)) {
        if (p.text[at] != '[') return p.text.substr(at, 1);
        // A "[" is a glob with a "]" after it in the same word, or where
        // the word holds a backslash, which GNU make's glob reads as an
        // escape ("[\.o" matches "[.o").
        const std::size_t start = p.text.find_last_of(" \t", at) + 1;
        const std::size_t end = std::min(p.text.find_first_of(" \t", at), p.text.size());
        const std::string_view glob = p.text.substr(start, end - start);
        if (glob.find(']', at - start) != std::string_view::npos ||
            glob.find('\\') != std::string_view::npos)
            return p.text.substr(at, 1);
    }
    return first_bsd_target_word(p.text, [](const word& w) -> found {
        const std::size_t at = bsd_pattern(w.text);
        if (at == std::string_view::npos || w.text[at] == '{') return std::nullopt;
        return w.text.substr(at, 1);
    });
}

// BSD make expands braces in a target word ("{.c}.o" is ".c.o"), and in a
// prerequisite word it takes for a pattern that holds a "{", which is then
// never the source ("{.}" is ".") or stops it ("}.{": "Unterminated {}
// clause").
found brace_expansion(const place& p) {
    auto judge = [&](const word& w) -> found {
        const std::size_t at = bsd_pattern(w.text);
        if (at == std::string_view::npos) return std::nullopt;
        const std::size_t brace = p.target ? at : w.text.find('{');
        return brace != std::string_view::npos && w.text[brace] == '{'
                   ? found(w.text.substr(brace, 1))
                   : std::nullopt;
    };
    return p.target ? first_bsd_target_word(p.text, judge) : first_word(p.text, judge);
}

found grouped_target(const place& p) {
    if (!p.target || !p.text.ends_with('&')) return std::nullopt;
    return p.text.substr(p.text.size() - 1);
}

// BSD make, and GNU make after .SECONDEXPANSION:, read a prerequisite's "$$"
// twice: "$$x" becomes a variable's value.
found second_expansion(const place& p) {
    return p.target ? std::nullopt : first_byte_of(p.text, "$");
}

// "lib(member)": a "(" inside a word, or at the start of one that GNU make
// joins to the one before; a word that is "(...)" whole, which GNU make's
// built-in rule "(%): %" makes with the archiver; in a target, any word
// that begins with "(": BSD make reads "(member)rest" as a member of a
// library with no name, and the rest as a target of its own ("(1).o" is the
// suffix rule ".o"), and a "(" with no ")" up to the next ")".
found archive_member(const place& p) {
    auto judge = [&](const word& w) -> found {
        const bool opens = w.text[0] == '(';
        if (w.text.find('(', 1) != std::string_view::npos || (opens && w.joined) ||
            (opens && w.text.ends_with(')')) || (opens && p.target))
            return w.text;
        return std::nullopt;
    };
    return p.target ? first_target_word(p.text, judge) : first_word(p.text, judge);
}

// An odd number of backslashes at the end escapes the ":" after a target,
// or the blank after a prerequisite.
found escape(const place& p) {
    if (!escapes(p.text, p.text.size())) return std::nullopt;
    return p.text.substr(p.text.size() - 1);
}

// GNU make reads an odd run of backslashes before a blank as an escape,
// keeping the blank in the name, and drops a "./" before it: a word that is
// only such a run gives a name that begins with a blank, and GNU make's
// built-in rules drop the blanks that begin a name they make another from
// (" x.o" is compiled from "x.c"; a name of blanks alone with an empty
// stem, "cc -o .o"). So in a target, and in a prerequisite, which make
// makes as it would a target ("a.c \\ x.c" has the word " x", linked from
// "x.c").
// GNU make splits at neither a vertical tab nor a form feed, but drops them
// at the start of a word: such a run after one, within a word, is no word
// of its own to it ("a.c<VT>\\ x" is the one name "a.c<VT> x").
found escaped_blank(const place& p) {
    return first_word(p.text, [&](const word& w) -> found {
        std::size_t start = w.text.data() - p.text.data();
        const std::size_t end = start + w.text.size();
        const std::string_view run = as_file(w.text);
        if (run.find_first_not_of('\\') != std::string_view::npos || run.size() % 2 == 0 ||
            end == p.text.size() || !is_gnu_blank(p.text[end]))
            return std::nullopt;
        while (start > 0 && (p.text[start - 1] == '\v' || p.text[start - 1] == '\f')) --start;
        if (start > 0 && !is_gnu_blank(p.text[start - 1])) return std::nullopt;
        return w.text;
    });
}

// GNU make drops a leading "./" and the slashes after it, again and again:
// a word that is only that is the empty name, which its built-in link rule
// makes ("cc -o .o"). "find ." names a file " x.c" "./ x.c". It drops the
// vertical tabs and form feeds that end a line too, so a last word "./<VT>"
// is that name where a makefile includes the output.
found empty_name(const place& p) {
    return first_gnu_word(p.text, p.target, [](const word& w) -> found {
        std::string_view name = w.text;
        if (w.last)
            while (name.ends_with('\v') || name.ends_with('\f')) name.remove_suffix(1);
        return name.starts_with("./") && as_file(name).empty() ? found(w.text) : std::nullopt;
    });
}

found recipe_line(const place& p) {
    return p.target && p.text.starts_with('\t') ? found(p.text.substr(0, 1)) : std::nullopt;
}

found directive(const place& p) {
    if (!p.target) return std::nullopt;
    if (std::string_view d = gnu_directive(p.text); !d.empty()) return d;
    if (std::string_view d = bsd_directive(p.text); !d.empty()) return d;
    return std::nullopt;
}

// GNU make reads a first prerequisite "define", after variable modifiers,
// as a target-specific variable that swallows the rest of the file.
found target_specific_variable(const place& p) {
    if (p.target || !p.leads) return std::nullopt;
    std::size_t at = 0;
    word w = next_word(p.text, at);
    while (!w.text.empty() && is_variable_modifier(w.text)) w = next_word(p.text, at);
    return defines_a_variable(w.text) ? found(w.text) : std::nullopt;
}

found special_target(const place& p) {
    if (!p.target) return std::nullopt;
    return first_target_word(p.text, [](const word& w) {
        return is_special_name(as_file(w.text)) ? found(w.text) : std::nullopt;
    });
}

found special_source(const place& p) {
    if (p.target) return std::nullopt;
    return first_word(p.text, [](const word& w) {
        return is_special_name(w.text) ? found(w.text) : std::nullopt;
    });
}

// BSD make makes ".END" from ".END.c" when the run ends.
found end_target(const place& p) {
    auto judge = [](const word& w) {
        return makes_end(as_file(w.text)) ? found(w.text) : std::nullopt;
    };
    if (p.target) return first_bsd_target_word(p.text, judge);
    return first_word(p.text, judge);
}

// A prerequisite "-lNAME" is the library libNAME to both makes, and BSD
// make marks a target "-lNAME" as one: a build that asks for "-lfoo.o" then
// ends with status 0 and nothing built.
found library(const place& p) {
    auto judge = [](const word& w) {
        return w.text.starts_with("-l") ? found(w.text) : std::nullopt;
    };
    if (p.target) return first_target_word(p.text, judge);
    return first_word(p.text, judge);
}

found search_path(const place& p) {
    if (!p.target) return std::nullopt;
    return first_bsd_target_word(p.text, [](const word& w) {
        return w.text.starts_with(".PATH") ? found(w.text) : std::nullopt;
    });
}

// A target word that is a suffix rule, each make's on its own words; GNU
// make reads "./.m.o" as its ".m.o" and "./.o" as its ".o".
found suffix_rule(const place& p) {
    if (!p.target) return std::nullopt;
    if (found f = first_bsd_target_word(p.text, [](const word& w) {
            return is_bsd_suffix_rule(w.text) ? found(w.text) : std::nullopt;
        }))
        return f;
    return first_gnu_word(p.text, true, [](const word& w) {
        return is_gnu_suffix_rule(as_file(w.text)) ? found(w.text) : std::nullopt;
    });
}

// A word GNU make makes by its built-in rules where the file is missing: a
// target (but a source's object, which GNU make makes from the source), or
// a prerequisite (but the whole source, a file that is there, unless its
// rules make it from another).
found built_in_rule(const place& p) {
    if (p.target)
        return first_gnu_word(p.text, true, [&](const word& w) -> found {
            if (w.last && p.last_from_source) return std::nullopt;
            return is_made_by_builtin_rules(as_file(w.text)) ? found(w.text) : std::nullopt;
        });
    auto judge = [&](const word& w) -> found {
        const std::string_view file = as_file(w.text);
        const bool whole = w.text.size() == p.text.size();
        if (whole && is_gnu_suffix_rule(file)) return std::nullopt;
        return is_made_by_builtin_rules(file) ? found(w.text) : std::nullopt;
    };
    return first_gnu_word(p.text, false, judge);
}

found nothing(const place&) { return std::nullopt; }

// The rules, and what make would do, in the order they are judged: when a
// name breaks several, the first here is reported. A line break comes
// first, since it changes what every byte after it means; then the bytes
// that make reads as syntax wherever they stand, before the words they
// would cut; then what make reads in whole words.
struct rule_entry {
    make_rule rule;
    const char* message;  // %s: the byte or word found
    found (*check)(const place&);
};

constexpr rule_entry rules[] = {
    {make_rule::line_break, "make would read the line break as the end of a line", line_break},
    {make_rule::recipe, "make would read '%s' as the start of a recipe", recipe},
    {make_rule::assignment, "make would read '%s' as a variable assignment", assignment},
    {make_rule::colon, "make would read '%s' as the colon of a rule", colon},
    {make_rule::expansion, "make would read '%s' as the start of a variable or a function",
     expansion},
    {make_rule::order_only, "GNU make would read '%s' as the start of order-only prerequisites",
     order_only},
    {make_rule::comment, "make would read '%s' as the start of a comment", comment},
    {make_rule::dependency_operator, "BSD make would read '%s' as a dependency operator",
     dependency_operator},
    {make_rule::pattern, "make would read '%s' as a pattern", pattern},
    {make_rule::wildcard, "make would read '%s' as a wildcard", wildcard},
    {make_rule::brace_expansion, "BSD make would read '%s' as the start of a brace expansion",
     brace_expansion},
    {make_rule::grouped_target, "GNU make would read the last '%s' as grouped targets",
     grouped_target},
    {make_rule::second_expansion,
     "make would read '%s' as a variable when it expands the prerequisites a "
     "second time",
     second_expansion},
    {make_rule::archive_member, "make would read the word \"%s\" as an archive member",
     archive_member},
    {make_rule::escape, "make would read the '%s' at the end as an escape", escape},
    {make_rule::escaped_blank, "GNU make would read '%s' and the blank after it as a name",
     escaped_blank},
    {make_rule::empty_name, "GNU make would read the word \"%s\" as the empty name", empty_name},
    {make_rule::recipe_line, "make would read the tab at the start as the start of a recipe line",
     recipe_line},
    {make_rule::directive, "make would read \"%s\" as a directive", directive},
    {make_rule::target_specific_variable,
     "GNU make would read the word \"%s\" as the start of a target-specific variable",
     target_specific_variable},
    {make_rule::special_target, "make would read the word \"%s\" as a special target",
     special_target},
    {make_rule::special_source, "make would read the word \"%s\" as a special source",
     special_source},
    {make_rule::end_target, "BSD make would make .END from the word \"%s\" when the run ends",
     end_target},
    {make_rule::library, "make would read the word \"%s\" as a library", library},
    {make_rule::search_path, "BSD make would read the word \"%s\" as a search path", search_path},
    {make_rule::suffix_rule, "make would read the word \"%s\" as a suffix rule", suffix_rule},
    {make_rule::built_in_rule,
     "GNU make would make the word \"%s\" by its built-in rules when the file is missing",
     built_in_rule},
    // Judged by first_refusal, which compares the output with each source.
    {make_rule::output_made_from_source, "make would make the output from the source \"%s\"",
     nothing},
    {make_rule::source_made_from_output, "make would make the source \"%s\" from the output",
     nothing},
    {make_rule::object_made_from_output,
     "make would make the object of the source \"%s\" from the output", nothing},
};

// The first rule broken in `places`, each place judged in turn for a rule
// before the next rule is.
refusal judge(const char* name, std::span<const place> places, std::string_view target) {
    for (const rule_entry& entry : rules)
        for (const place& p : places)
            if (found f = entry.check(p))
                return {name, entry.rule, std::string(*f),
                        p.text.data() == target.data() ? std::string(target) : std::string()};
    return {};
}

// The length of `name` when it is one word of bytes that need no second
// look and begins with neither "." nor "-", else 0 (an empty name too).
// Four bytes a round, each read only once the one before is known not to be
// the terminator (which needs a second look, as does every byte it stops
// at).
std::size_t plain_word_length(const char* name) {
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    if (*p == '.' || *p == '-') return 0;
    for (;; p += 4) {
        if (second_look[p[0]]) break;
        if (second_look[p[1]]) {
            p += 1;
            break;
        }
        if (second_look[p[2]]) {
            p += 2;
            break;
        }
        if (second_look[p[3]]) {
            p += 3;
            break;
        }
    }
    return *p == '\0' ? static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(name))
                      : 0;
}

// The last part of a path, after its last "/".
std::string_view last_part(std::string_view path) { return path.substr(path.rfind('/') + 1); }

// A path as the file system reads it, for two spellings of one file:
// without "." parts and empty ones ("./sub//x.o" is "sub/x.o"), a ".."
// taking back the part before it ("sub/../x.c" is "x.c").
std::string file_path(std::string_view path) {
    std::string out = path.starts_with('/') ? "/" : "";
    const std::size_t root = out.size();
    while (!path.empty()) {
        const std::size_t slash = std::min(path.find('/'), path.size());
        const std::string_view part = path.substr(0, slash);
        path.remove_prefix(std::min(slash + 1, path.size()));
        if (part.empty() || part == ".") continue;
        const std::size_t back = out.rfind('/', out.size() - 1);
        if (part == ".." && out.size() > root && last_part(out) != "..") {
            out.resize(back == std::string::npos || back < root ? root : back);
            continue;
        }
        if (out.size() > root) out += '/';
        out += part;
    }
    return out;
}

// Whether make would make the output `out` from the source `from`, both
// names in one folder: the output is the last rule's target, so make
// remakes it where it includes it, by the build's rule for the source's
// object, by its built-in link of that object ("%: %.o"), or by its
// built-in rules from the source (made_from_by_builtin_rules), or copies to
// it ("%.out: %") the source, its object or a file those rules make or
// link from it (the program "x" from "x.c", which GNU make makes for the
// copy where a makefile names it).
// The name a copy ("x.c.out", made by GNU make's "%.out: %") is made from,
// or "" for a name that is no copy.
std::string_view copied_from(std::string_view name) {
    return name.size() > 4 && name.ends_with(".out") ? name.substr(0, name.size() - 4)
                                                     : std::string_view();
}

bool makes_the_output(std::string_view out, std::string_view from) {
    const target_name object = object_target(from);
    const std::string object_path = object.str();
    const std::string_view linked =
        object.suffix.empty() ? std::string_view() : object.stem.substr(0, object.stem.size() - 1);
    if (out == object_path || (!linked.empty() && out == linked) ||
        made_from_by_builtin_rules(out, from))
        return true;
    // The program of an empty stem ("sub/" from "sub/.o"), copied to ".out".
    if (out == ".out" && !object.suffix.empty() && linked.empty()) return true;
    const std::string_view copied = copied_from(out);
    if (copied.empty()) return false;
    return copied == from || copied == object_path || (!linked.empty() && copied == linked) ||
           made_from_by_builtin_rules(copied, from);
}

// The folder of `path`, up to its last "/" ("" for the working folder).
std::string folder_of(std::string_view path) {
    return std::string(path.substr(0, path.rfind('/') + 1));
}

// Whether make makes the source `from` from `file`, both names in one
// folder: by its built-in rules, or copying to it ("%.out: %") `file` or a
// file those rules make from it ("x.s.out" from "x.S", through "x.s").
bool makes_the_source(std::string_view from, std::string_view file) {
    if (made_from_by_builtin_rules(from, file)) return true;
    // The copy's file is made for it by a suffix rule alone: a program
    // ("%: %.o", "%: %.c") is a match-anything rule's, which GNU make
    // does not chain.
    const std::string_view copied = copied_from(from);
    if (copied.empty()) return false;
    const std::size_t suffix = file.rfind('.');
    return copied == file || (suffix != std::string_view::npos && copied.size() > suffix &&
                              made_from_by_builtin_rules(copied, file));
}

// Whether the folders `a` and `b` are one: as the file system finds them,
// where `same_folder` can tell, else as spelled (file_path). A missing
// folder is taken for the other (see first_refusal), unless it was spelled
// below another's (`below`): no file is there.
bool in_one_folder(const std::string& a, const std::string& b, same_folder_test same_folder,
                   bool below) {
    switch (same_folder != nullptr ? same_folder(a, b) : folder_match::unknown) {
    case folder_match::one: return true;
    case folder_match::two: return false;
    case folder_match::missing: return !below;
    case folder_match::unknown: break;
    }
    return file_path(a) == file_path(b);
}

// Whether the last part of the source `name`, up to its last "." (whole
// without one), is `out_name` up to one of its "." or whole: make makes an
// output only from a source of such a stem.
bool shares_a_stem(std::string_view name, std::string_view out_name) {
    std::size_t stem_end = name.rfind('.');
    if (stem_end == std::string_view::npos || name.find('/', stem_end) != std::string_view::npos)
        stem_end = name.size();
    const std::string_view stem = name.substr(0, stem_end);
    for (std::size_t end = out_name.size(); end != 0 && end != std::string_view::npos;
         end = out_name.rfind('.', end - 1)) {
        const std::string_view prefix = out_name.substr(0, end);
        if (stem.ends_with(prefix) &&
            (stem.size() == prefix.size() || stem[stem.size() - prefix.size() - 1] == '/'))
            return true;
    }
    // An empty stem ("sub/.S", whose object "sub/.o" both makes make from
    // "sub/.c") and an output that begins with ".".
    return out_name.starts_with('.') && (stem.empty() || stem.back() == '/');
}

// Whether the byte before the last "." of `name`, or its last byte, ends
// a stem of the output, or `name` ends ",v" (a version-control file's
// ending) or ".out" (a copy's): a first look, out of the quick pass's way.
[[gnu::noinline]] bool may_share_a_stem(std::string_view name,
                                        const std::array<bool, 256>& ends_a_stem) {
    if (name.empty()) return false;
    const std::size_t dot = name.rfind('.');
    return ends_a_stem[static_cast<unsigned char>(name.back())] || name.ends_with(",v") ||
           name.ends_with(".out") ||
           (dot != 0 && dot != std::string_view::npos &&
            ends_a_stem[static_cast<unsigned char>(name[dot - 1])]);
}

bool only_modifiers(std::string_view name) {
    return !first_word(name, [](const word& w) {
        return is_variable_modifier(w.text) ? std::nullopt : found(w.text);
    });
}

refusal judge_source(const char* source, bool in_last_rule, bool leads, bool drive_letters) {
    const std::string_view name(source);
    const std::string target = object_target(name).str();
    const bool from_source = name.ends_with(".c") && name.find_first_of(" \t\v\f") == name.npos;
    const place places[] = {
        {.text = target,
         .target = true,
         .drive_letters = drive_letters,
         .last_from_source = from_source},
        {.text = name, .drive_letters = drive_letters, .leads = leads},
    };
    return judge(source, std::span(places, in_last_rule ? 2 : 1), target);
}

}  // namespace

bool reads_back_as_a_name(const char* name, std::size_t length) {
    // A byte of either table stops the quick pass; past a bracket, the rest
    // is looked at again.
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (left_out_or_bracket[c]) {
            if (left_out[c]) return false;
            const std::string_view rest(name + i, length - i);
            if (std::any_of(rest.begin(), rest.end(),
                            [](char b) { return left_out[static_cast<unsigned char>(b)]; }) ||
                !plain_brackets(std::string_view(name, length)))
                return false;
            break;
        }
    }
    if (length == 0) return true;
    const std::string_view whole(name, length);
    if (name[length - 1] == '\\') return false;
    const std::string_view file = name[0] == '.' ? as_file(whole) : whole;
    // "./" alone is no file; "~" is a home directory to GNU make.
    if (file.empty() || file[0] == '~' || file.starts_with("-l")) return false;
    if (name[0] == '.' &&
        (is_special_name(whole) || makes_end(file) || is_made_by_builtin_rules(file)))
        return false;
    return !defines_a_variable(whole);
}

refusal first_refusal(std::span<const char* const> sources, const char* out_path,
                      bool drive_letters, same_folder_test same_folder,
                      std::span<const std::string> out_targets) {
    const bool in_last_rule = out_path != nullptr;
    // The output's paths: as named, then along its links, each a name make
    // finds the dependency file by, with the files GNU make checks out of
    // it by a version-control rule that renames it ("x.c" out of "s.x.c").
    struct output_path {
        std::string_view path;
        bool own;  // the output's path as named, not a link's target
        std::vector<std::pair<checkout, const make_tables::checkout_rule*>> checkouts;
    };
    std::vector<output_path> out_paths;
    if (in_last_rule) out_paths.push_back({out_path, true, {}});
    for (const std::string& target : out_targets) out_paths.push_back({target, false, {}});
    // The first and last bytes of the names such a rule checks a file out
    // of: a source's name passes by neither, most often.
    std::array<bool, 256> opens_a_checkout{}, ends_a_checkout{};
    for (const make_tables::checkout_rule& rule : make_tables::gnu_checkout_rules) {
        if (!rule.before.empty())
            opens_a_checkout[static_cast<unsigned char>(rule.before.front())] = true;
        else if (!rule.after.empty())
            ends_a_checkout[static_cast<unsigned char>(rule.after.back())] = true;
    }
    // The first source make would make the output from, or from the output.
    const char* made_from = nullptr;
    make_rule made = make_rule::output_made_from_source;
    // The bytes that end a stem of the output (its last part, up to one of
    // its "." or whole) or of a file GNU make checks out of it: most
    // sources are passed by the byte before their last "." and their last
    // byte, the name's length being known.
    std::array<bool, 256> ends_a_stem{};
    auto stems_end = [&](std::string_view name) {
        for (std::size_t end = name.size(); end != 0 && end != std::string_view::npos;
             end = name.rfind('.', end - 1))
            ends_a_stem[static_cast<unsigned char>(name[end - 1])] = true;
        if (name.starts_with('.')) ends_a_stem['/'] = true;  // an empty stem, "sub/.S"
    };
    for (output_path& out : out_paths) {
        stems_end(last_part(out.path));
        for (const make_tables::checkout_rule& rule : make_tables::gnu_checkout_rules)
            if (const std::optional<checkout> c = checked_out(last_part(out.path), rule);
                c && c->file.size() < last_part(out.path).size()) {
                stems_end(c->file);
                out.checkouts.emplace_back(*c, &rule);
            }
    }
    // Whether make would make the output, by its path `out_file`, from the
    // source, or the source from it; if so, the source is found.
    auto relates = [&](const char* source, std::string_view name, const output_path& out) {
        const std::string_view out_file = out.path, out_name = last_part(out_file);
        // Make would make the output from the source, or, remaking the
        // output, first make the source from it, writing the dependency
        // file's text into the source ("x.c" from "x.y" by yacc): spelled
        // alike, GNU make drops the circle with a warning at each run;
        // spelled otherwise, it runs the rule. (A copy, "x.c.out" from
        // "x.c", is the output linked from "x.c.o".) The folders are compared
        // as the file system finds them: a link may lead to either.
        const std::string_view from = last_part(name);
        // Whether the output's folder, then `out_below`, is the source's,
        // then `source_below`: if so, the source is found.
        auto found = [&](make_rule rule, std::string_view out_below,
                         std::string_view source_below) {
            if (!in_one_folder(folder_of(out_file) + std::string(out_below),
                               folder_of(source) + std::string(source_below), same_folder,
                               !out_below.empty() || !source_below.empty()))
                return false;
            made_from = source;
            made = rule;
            return true;
        };
        // Whether, as make spells them, the output is in the source's
        // folder, then `source_below`: a file a rule checks out only when it
        // is missing, the source is, so that the output is harmless unless
        // make finds the circle of the output made from the source and the
        // source from the output; it finds none through a link. A source's
        // folder that is missing is taken for the output's, as above, and a
        // source that is missing itself is found where the output is in
        // its folder: the run, failing on the source, would leave the output
        // for make to check the source out of.
        auto found_as_spelled = [&](std::string_view source_below) {
            const bool alike = out.own && as_file(folder_of(out_file)) ==
                                              std::string(as_file(folder_of(source))) +
                                                  std::string(source_below);
            // (The folder test, asked of one path twice, says whether the
            // file system finds it.)
            auto missing = [&] {
                return same_folder != nullptr &&
                       (same_folder(folder_of(out_file), folder_of(source)) ==
                            folder_match::missing ||
                        (same_folder(source, source) == folder_match::missing &&
                         in_one_folder(folder_of(out_file),
                                       folder_of(source) + std::string(source_below),
                                       same_folder, !source_below.empty())));
            };
            if (!alike && !missing()) return false;
            made_from = source;
            made = make_rule::source_made_from_output;
            return true;
        };
        // The source checked out into `file`, which a rule may check out
        // only when it is missing, below the source's folder.
        auto source_checked_out = [&](std::string_view file, bool missing_only,
                                      std::string_view below) {
            return missing_only && file == from
                       ? found_as_spelled(below)
                       : found(make_rule::source_made_from_output, "", below);
        };
        // A copy ("x.c.out"), and its name without ".out".
        const std::string_view copied = copied_from(name);
        auto shares_a_stem_with = [&](std::string_view file) {
            return shares_a_stem(name, file) || (!copied.empty() && shares_a_stem(copied, file));
        };
        bool output_made = false, source_made = false;
        if (shares_a_stem_with(out_name)) {
            output_made = makes_the_output(out_name, from);
            source_made = from == out_name || makes_the_source(from, out_name);
            if (from != out_name && (output_made || source_made) &&
                found(output_made ? make_rule::output_made_from_source
                                  : make_rule::source_made_from_output,
                      "", ""))
                return true;
            // Or make, asked for the source's object, would make it from
            // the output rather than from the source ("x.o" from "x.c"
            // beside "x.cpp").
            if (object_made_from(from, out_name) &&
                found(make_rule::object_made_from_output, "", ""))
                return true;
        }
        // GNU make's version-control rules check a file out of one that
        // exists: the output, into the source or a file it makes the source
        // from ("x.c" or "x.y" from "s.x.y"); the source, into a file it
        // makes the output from, or into the output by a rule for an
        // existing file (the output is there). A rule that keeps the name
        // ("RCS/%") only adds a folder to what is found above.
        for (const make_tables::checkout_rule& rule : make_tables::gnu_checkout_rules) {
            if (!rule.before.empty() || !rule.after.empty()) continue;
            if (source_made && source_checked_out(out_name, rule.missing_only, rule.below))
                return true;
            if ((from == out_name ? !rule.missing_only : output_made) &&
                found(make_rule::output_made_from_source, rule.below, ""))
                return true;
            if (object_made_from(from, out_name, true) &&
                found(make_rule::object_made_from_output, "", rule.below))
                return true;
        }
        // And the source's object, made from a file checked out of the
        // output ("x.c" out of "x.c,v" beside "x.h").
        for (const auto& [c, rule] : out.checkouts) {
            if (shares_a_stem_with(c.file) && (c.file == from || makes_the_source(from, c.file)) &&
                source_checked_out(c.file, rule->missing_only, c.below))
                return true;
            if (object_made_from(from, c.file, true) &&
                found(make_rule::object_made_from_output, "", c.below))
                return true;
        }
        if (from.empty() || !(opens_a_checkout[static_cast<unsigned char>(from.front())] ||
                              ends_a_checkout[static_cast<unsigned char>(from.back())]))
            return false;
        for (const make_tables::checkout_rule& rule : make_tables::gnu_checkout_rules)
            if (const std::optional<checkout> c = checked_out(from, rule);
                c && c->file.size() < from.size() && shares_a_stem(c->file, out_name) &&
                (c->file == out_name ? !rule.missing_only : makes_the_output(out_name, c->file)) &&
                found(make_rule::output_made_from_source, c->below, ""))
                return true;
        return false;
    };
    // A source whose last "." is in a folder's name ("sub.d/main") has for
    // its object a file named after that folder, beside it ("sub.o"): the
    // output is judged against that object as against any source's, the
    // object itself, the program linked from it ("sub"), a copy of either,
    // or a file make would make the object from ("sub.c", "sub.c,v").
    auto relates_by_object = [&](const char* source, std::string_view name,
                                 const output_path& out) {
        const std::size_t dot = name.rfind('.');
        const std::size_t slash = dot == std::string_view::npos ? dot : name.find('/', dot);
        if (slash == std::string_view::npos) return false;
        const std::string_view named_after = name.substr(0, slash), dotted = last_part(named_after);
        const std::string_view out_name = last_part(out.path);
        auto found = [&](make_rule rule, std::string_view below) {
            if (!in_one_folder(folder_of(out.path), folder_of(named_after) + std::string(below),
                               same_folder, !below.empty()))
                return false;
            made_from = source;
            made = rule;
            return true;
        };
        const target_name object = object_target(dotted);
        const std::string object_path = object.str();
        const std::string_view linked = object.stem.substr(0, object.stem.size() - 1),
                               copied = copied_from(out_name);
        // (An empty stem, "sub/./x": the program is the folder, "sub/",
        // copied to "sub/.out".)
        if ((out_name == object_path || out_name == linked || copied == object_path ||
             (!copied.empty() && copied == linked) || (linked.empty() && out_name == ".out")) &&
            found(make_rule::output_made_from_source, ""))
            return true;
        if (object_made_from(dotted, out_name) && found(make_rule::object_made_from_output, ""))
            return true;
        for (const make_tables::checkout_rule& rule : make_tables::gnu_checkout_rules)
            if (rule.before.empty() && rule.after.empty() &&
                object_made_from(dotted, out_name, true) &&
                found(make_rule::object_made_from_output, rule.below))
                return true;
        for (const auto& [c, rule] : out.checkouts)
            if (object_made_from(dotted, c.file, true) &&
                found(make_rule::object_made_from_output, c.below))
                return true;
        return false;
    };
    auto look_at_output = [&](const char* source, std::string_view name) {
        if (made_from != nullptr || !in_last_rule || !may_share_a_stem(name, ends_a_stem)) return;
        for (const output_path& out : out_paths)
            if (relates(source, name, out) || relates_by_object(source, name, out)) return;
    };
    bool leads = true;  // every source before holds only variable modifiers
    for (const char* source : sources) {
        if (const std::size_t length = plain_word_length(source); length != 0) {
            const std::string_view name(source, length);
            if (in_last_rule && leads && defines_a_variable(name))
                return {source, make_rule::target_specific_variable, std::string(name), {}};
            leads = leads && is_variable_modifier(name);
            look_at_output(source, name);
            continue;
        }
        if (refusal r = judge_source(source, in_last_rule, leads, drive_letters); r.name) return r;
        leads = leads && only_modifiers(source);
        look_at_output(source, source);
    }
    if (out_path == nullptr) return {};
    const place output[] = {
        {.text = out_path, .target = true, .drive_letters = drive_letters}};
    if (refusal r = judge(out_path, output, {}); r.name) return r;
    if (made_from != nullptr) return {out_path, made, made_from, {}};
    return {};
}

const char* rule_message(make_rule rule) {
    for (const rule_entry& entry : rules)
        if (entry.rule == rule) return entry.message;
    return "";
}

std::string refusal_message(const refusal& r) {
    std::string message;
    if (!r.target.empty()) message = "in the target \"" + one_line(r.target) + "\", ";
    const std::string_view text = rule_message(r.rule);
    const std::size_t at = text.find("%s");
    if (at == std::string_view::npos) return message + std::string(text);
    return message + std::string(text.substr(0, at)) + one_line(r.found) +
           std::string(text.substr(at + 2));
}

std::string one_line(std::string_view name) {
    std::string shown(name);
    for (char& c : shown)
        if (ends_a_line(c)) c = '?';
    return shown;
}

}  // namespace incdeps
