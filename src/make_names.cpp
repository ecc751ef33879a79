// Names as make reads them.
//
// Every name incdeps writes must reach GNU make (with and without
// .SECONDEXPANSION:) and BSD make as exactly that one file name, or, for a
// name from the command line, at worst as other file names. What each make
// does with the bytes and the words of a name was found by asking them, and
// is asked again by the tests (tests/make_reads_back_test.py,
// tests/make_words_test.py), which generate the names. doc/make-names.md
// has the whole rule with the reason for each part.
//
// - Include names come from sources, which any file may be. One that make
//   would not read back exactly is left out of the rule
//   (reads_back_as_a_name).
//
// - Names from the command line belong to the build, so they are written as
//   they are, unless make would do more than misread them, or stop reading
//   the file (examine_source, target_hazard). Make reads a rule as words,
//   split at its blanks, so each word is judged where make reads it: the
//   first word of a line (directives), every target word (special targets,
//   suffix rules, archive members), every prerequisite word (special
//   sources, libraries, archive members), and the first words of the
//   prerequisites (target-specific variables). A source is read in two
//   places, as a prerequisite in the last rule, and through its target at
//   the start of its own rule; the target is the name cut after its last
//   "." (within 250 bytes) with "o" added, so one pass over the name judges
//   both, and finds on the way what the writer and the output guard need.
#include "make_names.h"

#include <algorithm>
#include <array>
#include <string>

namespace incdeps {

namespace {

// Bytes no include name may hold, and why (")", "}" and "]" alone are read
// back, so they are kept):
//   NUL          GNU make drops the rest of the line
//   ; = # : |    a recipe, an assignment, a comment, a second colon,
//                order-only names
//   $            read twice: by BSD make, by GNU make after .SECONDEXPANSION:
//   (            lib(member) is an archive member, which make builds with
//                its own recipe
//   * ? [        globs, matched against the files there are
//   {            BSD make's brace expansion
//   CR VT FF     BSD make splits names there
constexpr char left_out_bytes[] = ";=#:|$(*?[{\r\v\f";

constexpr std::array<bool, 256> make_left_out() {
    std::array<bool, 256> table{};
    table[0] = true;
    for (const char* p = left_out_bytes; *p != '\0'; ++p)
        table[static_cast<unsigned char>(*p)] = true;
    return table;
}

constexpr std::array<bool, 256> left_out = make_left_out();

bool is_one_of(std::string_view word, std::span<const std::string_view> table) {
    return std::find(table.begin(), table.end(), word) != table.end();
}

bool is_capital_or_underscore(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ".PHONY", ".MADE", ".WAIT": a dot followed only by capital letters and
// underscores (the special targets and sources of both makes, present and
// future).
bool is_special_name(std::string_view word) {
    if (word.size() < 2 || word[0] != '.') return false;
    return std::all_of(word.begin() + 1, word.end(), is_capital_or_underscore);
}

// ".END" and a suffix that BSD make makes a file from: it makes ".END" when
// the run ends from a file it knows of, ".END.c" or ".END.sh".
bool makes_end(std::string_view file) {
    return file.starts_with(".END.") &&
           is_one_of(file.substr(4), make_tables::bsd_single_suffix_rules);
}

// Whether GNU make makes a missing file named `word` by its built-in rules,
// as `make -n` shows: one of its built-in suffix rules (".c.o", ".sh"); a
// name such a rule makes from one that is made (".w.o" from ".w.c", ".w"
// from ".w.c" by ".c"); either with one ".out" after it. GNU make uses a
// rule once in a chain, so three steps are enough.
bool is_made_by_suffix(std::string_view word, int steps = 3, bool out = true) {
    if (word.size() < 2 || word[0] != '.' || steps == 0) return false;
    // Such a name is at most three suffixes and ".out": dots and letters,
    // which most names starting with "." ("../x.h") are not.
    if (word.size() > 32 ||
        !std::all_of(word.begin(), word.end(), [](char c) { return c == '.' || is_letter(c); }))
        return false;
    if (is_one_of(word, make_tables::gnu_suffix_rules)) return true;  // its own name
    if (out && word.size() > 4 && word.ends_with(".out") &&
        is_made_by_suffix(word.substr(0, word.size() - 4), steps - 1, false))
        return true;
    for (std::string_view rule : make_tables::gnu_suffix_rules) {
        const std::size_t second = rule.find('.', 1);
        std::string source(word);
        if (second == std::string_view::npos) {  // ".c": makes "x" from "x.c"
            source += rule;
        } else {  // ".c.o": makes "x.o" from "x.c"
            const std::string_view from = rule.substr(0, second), to = rule.substr(second);
            if (!word.ends_with(to) || word.size() == to.size()) continue;
            source.resize(word.size() - to.size());
            source += from;
        }
        if (is_made_by_suffix(source, steps - 1, out)) return true;
    }
    return false;
}

constexpr std::string_view bsd_suffix_table[] = {
    ".out", ".a", ".ln", ".o", ".c", ".C",  ".cc", ".cpp", ".cxx", ".F",  ".f",
    ".r",   ".y", ".l",  ".s", ".S", ".cl", ".p",  ".h",   ".sh",  ".m4", ".cpp-out",
};

constexpr std::string_view bsd_single_suffix_rule_table[] = {
    ".c", ".C", ".cc", ".cpp", ".cxx", ".f", ".F", ".r", ".p", ".s", ".S", ".l", ".y", ".sh",
};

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

constexpr std::string_view gnu_directive_table[] = {
    "include",  "-include", "sinclude", "load",    "-load", "define", "endef",
    "undefine", "ifdef",    "ifndef",   "ifeq",    "ifneq", "else",   "endif",
    "override", "export",   "unexport", "private", "vpath",
};

using make_tables::bsd_directive;
constexpr bsd_directive bsd_directive_table[] = {
    {"include", bsd_directive::prefix},  {"-include", bsd_directive::prefix},
    {"sinclude", bsd_directive::prefix}, {"dinclude", bsd_directive::prefix},
    {"undef", bsd_directive::prefix},    {"export", bsd_directive::prefix},
    {"unexport", bsd_directive::prefix}, {"if", bsd_directive::prefix},
    {"elif", bsd_directive::prefix},     {"endfor", bsd_directive::prefix},
    {"else", bsd_directive::word_end},   {"endif", bsd_directive::word_end},
    {"for", bsd_directive::blank},       {"info", bsd_directive::blank},
    {"warning", bsd_directive::blank},   {"error", bsd_directive::blank},
};

constexpr std::string_view variable_modifier_table[] = {"export", "override", "private"};

}  // namespace

namespace make_tables {
const std::span<const std::string_view> bsd_suffixes = bsd_suffix_table;
const std::span<const std::string_view> gnu_suffix_rules = gnu_suffix_rule_table;
const std::span<const std::string_view> bsd_single_suffix_rules = bsd_single_suffix_rule_table;
const std::span<const std::string_view> gnu_directives = gnu_directive_table;
const std::span<const bsd_directive> bsd_directives = bsd_directive_table;
const std::span<const std::string_view> variable_modifiers = variable_modifier_table;
}  // namespace make_tables

namespace {

// A word as make names the file: GNU make, and BSD make for its special
// targets, drop a leading "./" and the slashes after it, again and again.
std::string_view without_dot_slash(std::string_view word) {
    while (word.size() > 2 && word.starts_with("./")) {
        word.remove_prefix(2);
        while (word.size() > 1 && word[0] == '/') word.remove_prefix(1);
    }
    return word;
}

}  // namespace

bool reads_back_as_a_name(const char* name, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (left_out[static_cast<unsigned char>(name[i])]) return false;
    if (length == 0) return true;
    if (name[0] == '~' || name[length - 1] == '\\') return false;
    if (length >= 2 && name[0] == '-' && name[1] == 'l') return false;
    const std::string_view whole(name, length);
    if (name[0] == '.') {
        const std::string_view file = without_dot_slash(whole);
        if (is_special_name(whole) || makes_end(file) || is_made_by_suffix(file)) return false;
    }
    return whole != "define" && whole != "undefine";
}

const char* hazard_message(name_hazard hazard) {
    switch (hazard) {
        case name_hazard::line_break:
            return "make would read the line break in this name as the end of a line";
        case name_hazard::syntax:
            return "make would read ';', '=', ':', '$(' or '${' in this name, '|' in a "
                   "prerequisite of the last rule, or '#', '!', '%', '*', '?', '[' or a last '&' "
                   "in its target, as syntax";
        case name_hazard::variable:
            return "make would read '$' in this name, a prerequisite of the last rule, as a "
                   "variable";
        case name_hazard::archive_member:
            return "make would read a word of this name as an archive member, lib(member)";
        case name_hazard::trailing_backslash:
            return "make would read the '\\' at the end of this name as an escape";
        case name_hazard::leading_tab:
            return "make would read this name, which begins with a tab, as a recipe line";
        case name_hazard::directive:
            return "make would read this name as a directive";
        case name_hazard::special_name:
            return "make would read a word of this name as a special target, source or library";
        case name_hazard::suffix_rule:
            return "make would read a word of this name, or of its target, as a suffix rule";
        case name_hazard::none:
            break;
    }
    return "";
}

namespace {

// The first reason wins.
void note(name_hazard& so_far, name_hazard found) {
    if (found != name_hazard::none && (so_far == name_hazard::none || found < so_far))
        so_far = found;
}

// A suffix rule: to BSD make ".X" or ".X.Y" of its known suffixes; to GNU
// make, one of its built-in suffix rules, which it reads as one even with
// prerequisites ("ignoring prerequisites on suffix rule definition") and
// then uses.
bool is_suffix_rule(std::string_view word) {
    if (word.size() < 2 || word[0] != '.') return false;
    if (is_one_of(word, make_tables::gnu_suffix_rules)) return true;  // GNU make's
    const std::size_t second = word.find('.', 1);
    if (second == std::string_view::npos) return is_one_of(word, make_tables::bsd_suffixes);
    return is_one_of(word.substr(0, second), make_tables::bsd_suffixes) &&
           is_one_of(word.substr(second), make_tables::bsd_suffixes);
}

// Whether the backslashes right before `end` are an odd number: the last of
// them escapes the byte at `end`.
bool escapes(const char* begin, const char* end) {
    const char* p = end;
    while (p != begin && p[-1] == '\\') --p;
    return (end - p) % 2 == 1;
}

// GNU make splits a rule's words at space and tab only.
bool is_gnu_blank(char c) { return c == ' ' || c == '\t'; }

// A word of a name (no blank in it) that begins with "." or "-", as a
// prerequisite, and as a target. A prerequisite that is the whole source is
// a file that is there, which GNU make does not remake when it is one of
// its built-in suffix rules' own names (".w.c"); it does remake ".ym" from
// ".ym.m", which it makes. Where make looks for the file, it drops a
// leading "./": a missing prerequisite "./.sh" is ".sh" to GNU make, and BSD
// make makes ".END" from "./.END.c". GNU make makes a missing file of some such
// names by its built-in rules: not the whole name as a prerequisite, which
// is the source, a file that is there; nor a source's object from the
// source itself, "x.o" from "x.c", the first of those rules.
name_hazard prerequisite_word_hazard(std::string_view word, bool whole_name) {
    const std::string_view file = without_dot_slash(word);
    if (is_special_name(word) || makes_end(file) || word.starts_with("-l"))
        return name_hazard::special_name;
    if ((!whole_name || !is_one_of(file, make_tables::gnu_suffix_rules)) && is_made_by_suffix(file))
        return name_hazard::suffix_rule;
    return name_hazard::none;
}

// GNU make reads a target as it names the file: "./.IGNORE" as ".IGNORE",
// "./.m.o" as its suffix rule ".m.o", and "./.w.o" as a file it makes from
// ".w.c"; but "./.o", one of its single-suffix rules, as that rule, unless it
// remakes the file (the output, which it remakes where it includes it:
// "./.sh" by ".sh"'s recipe).
name_hazard target_word_hazard(std::string_view word, bool from_the_source = false,
                               bool remade = false) {
    const std::string_view file = without_dot_slash(word);
    if (is_special_name(file) || makes_end(file) || word.starts_with(".PATH") ||
        word.starts_with("-l"))
        return name_hazard::special_name;
    if (is_suffix_rule(word)) return name_hazard::suffix_rule;
    if (file.size() != word.size() && file.find('.', 1) != std::string_view::npos &&
        is_one_of(file, make_tables::gnu_suffix_rules))
        return name_hazard::suffix_rule;
    const bool single_rule = file.size() != word.size() &&
                             file.find('.', 1) == std::string_view::npos &&
                             is_one_of(file, make_tables::gnu_suffix_rules);
    if (!from_the_source && (remade || !single_rule) && is_made_by_suffix(file))
        return name_hazard::suffix_rule;
    return name_hazard::none;
}

// Whether a line beginning with `line` is one of BSD make's directives: a
// dot, make blanks, and a directive word.
bool is_bsd_directive(std::string_view line) {
    if (line.empty() || line[0] != '.') return false;
    std::size_t at = 1;
    while (at < line.size() && is_make_blank(line[at])) ++at;
    const std::string_view rest = line.substr(at);
    for (const bsd_directive& d : make_tables::bsd_directives) {
        if (!rest.starts_with(d.word)) continue;
        if (d.ends == bsd_directive::prefix) return true;
        if (rest.size() == d.word.size()) return d.ends == bsd_directive::word_end;
        const char next = rest[d.word.size()];
        if (d.ends == bsd_directive::blank ? is_make_blank(next) : !is_letter(next)) return true;
    }
    return false;
}

// What the pass over a name tells each byte apart by.
enum byte_class : unsigned char {
    ordinary,
    end,
    blank,          // space, tab, vertical tab, form feed
    line_end,       // LF, CR
    syntax,         // ";", "="
    bar,            // "|": syntax in a prerequisite only
    colon,          // syntax, but for a drive letter's
    target_syntax,  // "#", "!", "%", "*", "?": syntax in a target only
    open_bracket,   // a glob with a "]" after it in its word
    close_bracket,
    dollar,  // syntax before "(" or "{"
    open_paren,
    close_paren,
    dot,
    backslash,  // an escape
    high,       // outside ASCII
};

constexpr std::array<byte_class, 256> make_classes() {
    std::array<byte_class, 256> table{};
    for (int c = 0x80; c < 0x100; ++c) table[c] = high;
    table[0] = end;
    for (unsigned char c : {' ', '\t', '\v', '\f'}) table[c] = blank;
    table['\n'] = table['\r'] = line_end;
    table[';'] = table['='] = syntax;
    table['|'] = bar;
    table[':'] = colon;
    table['#'] = table['!'] = table['%'] = target_syntax;
    table['*'] = table['?'] = target_syntax;  // both makes expand a target's globs
    table['['] = open_bracket;
    table[']'] = close_bracket;
    table['$'] = dollar;
    table['('] = open_paren;
    table[')'] = close_paren;
    table['.'] = dot;
    table['\\'] = backslash;
    return table;
}

constexpr std::array<byte_class, 256> classes = make_classes();

// The first byte from `i` on that is not ordinary, and its class. Four bytes
// a round: each is read only once the one before is known not to be the
// terminator.
std::size_t skip_ordinary(const unsigned char* bytes, std::size_t i, byte_class& k) {
    for (;; i += 4) {
        if ((k = classes[bytes[i]]) != ordinary) return i;
        if ((k = classes[bytes[i + 1]]) != ordinary) return i + 1;
        if ((k = classes[bytes[i + 2]]) != ordinary) return i + 2;
        if ((k = classes[bytes[i + 3]]) != ordinary) return i + 3;
    }
}

constexpr std::size_t max_stem = 250;

// The longest word of the directives' and the variable modifiers' tables.
constexpr std::size_t longest_keyword = [] {
    std::size_t longest = 0;
    for (std::string_view word : gnu_directive_table) longest = std::max(longest, word.size());
    for (std::string_view word : variable_modifier_table) longest = std::max(longest, word.size());
    return longest;
}();
constexpr std::size_t none = std::string_view::npos;

// One pass over a name, from its first byte to its terminator. Hazards are
// kept apart by where make reads them: wherever the bytes stand, as a
// prerequisite only, and in the target only. A source's target ends at its
// last ".", which is not known until the end: what the target's words and
// bytes give is taken at each ".".
class name_pass {
public:
    // `whole_target`: the name is itself a target (the output), not a source.
    name_pass(const char* name, bool windows, bool whole_target)
        : name_(name), windows_(windows), whole_target_(whole_target) {}

    // Reads the name from byte `i` on, the bytes before it being one word of
    // ordinary bytes and dots, the last within 250 bytes at `last_dot`.
    source_facts run(std::size_t i = 0, std::size_t last_dot = none);

private:
    std::string_view text(std::size_t from, std::size_t to) const {
        return std::string_view(name_ + from, to - from);
    }
    void on_byte(byte_class k, std::size_t i);
    void start_word(std::size_t i);
    void end_word(std::size_t i, bool by_blank);
    name_hazard target_hazard(std::size_t length) const;
    name_hazard last_target_word() const;
    bool begins_bsd_directive(std::size_t target_length) const;

    const char* name_;
    bool windows_, whole_target_;

    name_hazard anywhere_ = name_hazard::none;      // wherever make reads the bytes
    name_hazard prerequisite_ = name_hazard::none;  // as a prerequisite only
    name_hazard target_words_ = name_hazard::none;  // the target words ended so far
    name_hazard target_bytes_ = name_hazard::none;  // "#", "!", "%" so far

    std::size_t last_dot_ = none;  // within the first 250 bytes
    name_hazard words_at_dot_ = name_hazard::none, bytes_at_dot_ = name_hazard::none,
                anywhere_at_dot_ = name_hazard::none;
    std::size_t dot_word_ = 0;  // where the word holding the last dot starts
    bool dot_word_joined_ = false;

    std::size_t word_ = none;         // where the current word starts
    bool joined_ = false;             // it follows an escaped blank, which GNU make joins
    bool archive_ = false;            // it begins with "(", which BSD make reads in a target
    bool bracket_ = false;            // a "[" so far in the word GNU make reads
    std::size_t after_paren_ = none;  // up to the first ")": then a target word follows
    int words_ = 0;
    bool leading_ = true;                 // only variable modifiers so far
    bool begins_a_variable_ = false;      // then "define" or "undefine"
    std::size_t directive_blank_ = none;  // the blank after a first word that is a GNU directive

    bool ascii_ = true;
};

void name_pass::start_word(std::size_t i) {
    word_ = i;
    after_paren_ = none;
    archive_ = name_[i] == '(';
    // After an escaped blank, a vertical tab or a form feed, GNU make's word
    // goes on, and the "(" is inside it.
    if (archive_ && (joined_ || (i > 0 && !is_gnu_blank(name_[i - 1]))))
        note(anywhere_, name_hazard::archive_member);
}

void name_pass::end_word(std::size_t i, bool by_blank) {
    const std::string_view word = text(word_, i);
    // Most words are paths, longer than any directive or modifier.
    const bool may_be_a_keyword = word.size() <= longest_keyword;
    if (words_++ == 0 && by_blank && may_be_a_keyword &&
        is_one_of(word, make_tables::gnu_directives))
        directive_blank_ = i;
    if (leading_ && !(may_be_a_keyword && is_one_of(word, make_tables::variable_modifiers))) {
        leading_ = false;
        begins_a_variable_ = word == "define" || word == "undefine";
    }
    if (word[0] == '.' || word[0] == '-') {
        note(prerequisite_, prerequisite_word_hazard(word, word_ == 0 && !by_blank));
        note(target_words_, target_word_hazard(word, false, whole_target_));
    }
    // "(member)" whole is what GNU make's built-in rule "(%): %" makes, with
    // an archiver.
    if (archive_ && word.back() == ')') note(anywhere_, name_hazard::archive_member);
    if (archive_ && !joined_) {
        if (after_paren_ == none)
            note(target_words_, name_hazard::archive_member);
        else if (after_paren_ < i)
            note(target_words_, target_word_hazard(text(after_paren_, i)));
    }
    word_ = none;
    joined_ = false;
}

void name_pass::on_byte(byte_class k, std::size_t i) {
    switch (k) {
        case blank:
            if (word_ != none) end_word(i, true);
            joined_ = escapes(name_, name_ + i);
            if (is_gnu_blank(name_[i])) bracket_ = false;  // a glob is one of GNU make's words
            return;
        case line_end:
            note(anywhere_, name_hazard::line_break);
            break;
        case syntax:
            note(anywhere_, name_hazard::syntax);
            break;
        case bar:
            // GNU make reads a prerequisite's "|", wherever it stands, as the
            // start of the order-only prerequisites, and what follows it as
            // words of their own, escapes undone.
            note(prerequisite_, name_hazard::syntax);
            break;
        case colon:
            if (!(windows_ && i == 1 && is_letter(name_[0]) &&
                  (name_[2] == '\\' || name_[2] == '/')))
                note(anywhere_, name_hazard::syntax);
            break;
        case target_syntax:
            note(target_bytes_, name_hazard::syntax);
            break;
        case dollar:
            if (name_[i + 1] == '(' || name_[i + 1] == '{') note(anywhere_, name_hazard::syntax);
            // BSD make, and GNU make after .SECONDEXPANSION:, read a
            // prerequisite's "$$" twice: "$$x" becomes a variable's value.
            note(prerequisite_, name_hazard::variable);
            break;
        case open_paren:
            if (word_ != none) note(anywhere_, name_hazard::archive_member);
            break;
        case open_bracket:
            bracket_ = true;
            break;
        case close_bracket:
            if (bracket_) note(target_bytes_, name_hazard::syntax);
            break;
        case close_paren:
            if (archive_ && after_paren_ == none) after_paren_ = i + 1;
            break;
        case dot:
            if (i < max_stem && !whole_target_) {
                last_dot_ = i;
                words_at_dot_ = target_words_;
                bytes_at_dot_ = target_bytes_;
                anywhere_at_dot_ = anywhere_;
                dot_word_ = word_ != none ? word_ : i;
                dot_word_joined_ = joined_;
            }
            break;
        case high:
            ascii_ = false;
            break;
        default:
            break;
    }
    if (word_ == none) start_word(i);
}

source_facts name_pass::run(std::size_t i, std::size_t last_dot) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(name_);
    last_dot_ = last_dot;
    if (i > 0) start_word(0);  // the bytes before `i` are one word, ordinary and dots
    byte_class k;
    // Anything else goes on here, from where that stopped.
    for (;; ++i) {
        const std::size_t from = i;
        i = skip_ordinary(bytes, i, k);
        if (i != from && word_ == none) start_word(from);
        if (k == end) break;
        on_byte(k, i);
    }
    if (word_ != none) end_word(i, false);
    source_facts facts;
    facts.length = i;
    facts.dot = last_dot_ != none;
    facts.stem = facts.dot ? last_dot_ + 1 : std::min(i, max_stem);
    facts.ascii = ascii_;
    facts.as_target = target_hazard(i);
    facts.as_prerequisite = anywhere_;
    note(facts.as_prerequisite, prerequisite_);
    if (escapes(name_, name_ + i)) note(facts.as_prerequisite, name_hazard::trailing_backslash);
    facts.only_modifiers = leading_;
    facts.begins_a_variable = begins_a_variable_;
    return facts;
}

// The target's hazards, once the name's end is known.
name_hazard name_pass::target_hazard(std::size_t length) const {
    if (last_dot_ == none && length > max_stem && !whole_target_)  // cut, with no "." to go by
        return incdeps::target_hazard(text(0, max_stem), windows_);
    name_hazard found = name_hazard::none;
    std::size_t end = length;  // the part of the name the target keeps
    if (last_dot_ != none) {
        end = last_dot_ + 1;
        note(found, anywhere_at_dot_);
        note(found, words_at_dot_);
        note(found, bytes_at_dot_);
        note(found, last_target_word());
    } else {
        note(found, anywhere_);
        note(found, target_words_);
        note(found, target_bytes_);
        if (length > 0 && name_[length - 1] == '&') note(found, name_hazard::syntax);
        // An odd number of backslashes before the ":" escapes it.
        if (escapes(name_, name_ + length)) note(found, name_hazard::trailing_backslash);
    }
    if (name_[0] == '\t') note(found, name_hazard::leading_tab);
    if (directive_blank_ < end) note(found, name_hazard::directive);
    if (begins_bsd_directive(end)) note(found, name_hazard::directive);
    return found;
}

// Whether the target, whose first `kept` bytes are the name's (then "o" if
// the name has a "."), begins one of BSD make's directives.
bool name_pass::begins_bsd_directive(std::size_t kept) const {
    if (name_[0] != '.' || kept < 2 ||
        !(is_make_blank(name_[1]) || is_letter(name_[1]) || name_[1] == '-'))
        return false;  // most often "./" or "../"
    std::string target(text(0, kept));
    if (last_dot_ != none) target += 'o';
    return is_bsd_directive(target);
}

// The target's last word: the word holding the last ".", up to it, and "o".
// GNU make makes it from the source when the source is that word with "c"
// for "o".
name_hazard name_pass::last_target_word() const {
    const char first = name_[dot_word_];
    if (first != '.' && first != '-' && first != '(') return name_hazard::none;
    const std::string word = std::string(text(dot_word_, last_dot_ + 1)) + 'o';
    const bool from_the_source =
        dot_word_ == 0 && name_[last_dot_ + 1] == 'c' && name_[last_dot_ + 2] == '\0';
    if (first != '(' || dot_word_joined_) return target_word_hazard(word, from_the_source);
    const std::size_t close = word.find(')');
    if (close == std::string::npos) return name_hazard::archive_member;
    return target_word_hazard(std::string_view(word).substr(close + 1));
}

// A source's name that is one word of `length` ordinary bytes and dots, the
// first neither "." nor "-", and its target made from it: what make could
// read in it is a last "&" of its target, and "define" or "undefine".
source_facts one_plain_word(const char* name, std::size_t length, std::size_t last_dot) {
    source_facts facts;
    facts.length = length;
    facts.dot = last_dot != none;
    facts.stem = facts.dot ? last_dot + 1 : length;
    if (!facts.dot && name[length - 1] == '&') facts.as_target = name_hazard::syntax;
    if (length <= longest_keyword) {
        const std::string_view word(name, length);
        facts.only_modifiers = is_one_of(word, make_tables::variable_modifiers);
        facts.begins_a_variable = word == "define" || word == "undefine";
    } else {
        facts.only_modifiers = false;
    }
    return facts;
}

}  // namespace

source_facts examine_source(const char* name, bool drive_letters) {
    // Nearly every source's name is one word of ordinary bytes and dots:
    // that much is read here, and most often all there is.
    const auto* bytes = reinterpret_cast<const unsigned char*>(name);
    std::size_t i = 0, last_dot = none;
    byte_class k;
    for (;; ++i) {
        i = skip_ordinary(bytes, i, k);
        if (k != dot) break;
        if (i < max_stem) last_dot = i;
    }
    if (k == end && i > 0 && name[0] != '.' && name[0] != '-' &&
        (last_dot != none || i <= max_stem))
        return one_plain_word(name, i, last_dot);
    // Anything else goes on from where that stopped.
    return name_pass(name, drive_letters, false).run(i, last_dot);
}

name_hazard target_hazard(std::string_view name, bool drive_letters) {
    const std::string terminated(name);
    return name_pass(terminated.c_str(), drive_letters, true).run().as_target;
}

name_hazard source_hazard(const source_facts& facts, bool in_last_rule, bool leads) {
    name_hazard found = facts.as_target;
    if (in_last_rule) {
        note(found, facts.as_prerequisite);
        if (leads && facts.begins_a_variable) note(found, name_hazard::directive);
    }
    return found;
}

}  // namespace incdeps
