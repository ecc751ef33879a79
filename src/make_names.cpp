// Names as make reads them.
//
// Every name incdeps writes must reach GNU make (with and without
// .SECONDEXPANSION:) and BSD make as exactly that one file name. What each
// make does with the bytes of a name was found by asking them, and is asked
// again by tests/make_reads_back_test.py, which generates the names:
//
// - Include names, written as prerequisites, come from sources, which any
//   file may be. One that make would not read back exactly is left out of
//   the rule (reads_back_as_a_name): it holds a byte of the table below, or
//   begins with "~" (GNU make puts a home folder in its place) or "-l" (a
//   library, looked for as libNAME by both makes), or ends in "\" (it would
//   join the next name), or is a dot followed only by capital letters and
//   underscores (BSD make's special sources, such as .MADE and .USE, and
//   the special targets of both makes, present and future), or is "define"
//   or "undefine". Doubling "$" is not enough: BSD make, and GNU make after
//   .SECONDEXPANSION:, read a prerequisite's "$$" twice.
//
// - Names from the command line belong to the build, so they are written as
//   they are, unless make would do more than misread them: run a command,
//   assign a variable, or add a rule, a recipe, a directive or a line
//   (prerequisite_hazard, target_hazard). Those make the run fail before
//   anything is opened. Bytes that make merely misreads (blanks, "#", "|",
//   "$" without a bracket, globs, a leading "~", a trailing "\") are written
//   as they are: refusing them would break builds that work.
#include "make_names.h"

#include <array>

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

constexpr std::array<bool, 256> make_table() {
    std::array<bool, 256> table{};
    table[0] = true;
    for (const char* p = left_out_bytes; *p != '\0'; ++p)
        table[static_cast<unsigned char>(*p)] = true;
    return table;
}

constexpr std::array<bool, 256> left_out = make_table();

bool is_capital_or_underscore(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }

// ".PHONY", ".MADE", ".WAIT": a dot followed only by capital letters and
// underscores.
bool is_special_name(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return false;
    for (char c : name.substr(1))
        if (!is_capital_or_underscore(c)) return false;
    return true;
}

// "define" and "undefine" as the first prerequisite of a rule begin a
// target-specific variable for GNU make, which stops at the malformed one.
bool is_variable_directive(std::string_view name) { return name == "define" || name == "undefine"; }

}  // namespace

bool reads_back_as_a_name(const char* name, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (left_out[static_cast<unsigned char>(name[i])]) return false;
    if (length == 0) return true;
    if (name[0] == '~' || name[length - 1] == '\\') return false;
    if (length >= 2 && name[0] == '-' && name[1] == 'l') return false;
    const std::string_view whole(name, length);
    return !is_special_name(whole) && !is_variable_directive(whole);
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "C:\" or "C:/" at the start.
bool has_drive_letter(std::string_view name) {
    return name.size() >= 3 && is_letter(name[0]) && name[1] == ':' &&
           (name[2] == '\\' || name[2] == '/');
}

// ";", "=", ":", "%", "(", "$(", "${", and in a target "!" (BSD make's
// dependency operator) or a last "&" (GNU make's "&:" of grouped targets).
bool has_syntax(std::string_view name, bool drive_letters, bool target) {
    if (target && name.ends_with('&')) return true;
    const std::size_t from = drive_letters && has_drive_letter(name) ? 2 : 0;
    for (std::size_t i = from; i < name.size(); ++i) {
        switch (name[i]) {
            case ';':
            case '=':
            case ':':
            case '%':
            case '(':
                return true;
            case '!':
                if (target) return true;
                break;
            case '$':
                if (i + 1 < name.size() && (name[i + 1] == '{' || name[i + 1] == '(')) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

// GNU make's directives, read as such when the first word of a line is one
// of them and a blank follows it.
constexpr std::string_view gnu_directives[] = {
    "include",  "-include", "sinclude", "load",    "-load", "define", "endef",
    "undefine", "ifdef",    "ifndef",   "ifeq",    "ifneq", "else",   "endif",
    "override", "export",   "unexport", "private", "vpath",
};

// BSD make's directives: a line that begins with "." (blanks may follow it)
// and then one of these words. BSD make takes some of them as a prefix,
// some only before a byte that is not a letter, and some only before a
// blank.
struct bsd_directive {
    std::string_view word;
    enum { prefix, word_end, blank } ends;
};
constexpr bsd_directive bsd_directives[] = {
    {"include", bsd_directive::prefix},  {"-include", bsd_directive::prefix},
    {"sinclude", bsd_directive::prefix}, {"dinclude", bsd_directive::prefix},
    {"undef", bsd_directive::prefix},    {"export", bsd_directive::prefix},
    {"unexport", bsd_directive::prefix}, {"if", bsd_directive::prefix},
    {"elif", bsd_directive::prefix},     {"endfor", bsd_directive::prefix},
    {"else", bsd_directive::word_end},   {"endif", bsd_directive::word_end},
    {"for", bsd_directive::blank},       {"info", bsd_directive::blank},
    {"warning", bsd_directive::blank},   {"error", bsd_directive::blank},
};

bool is_bsd_directive(std::string_view rest) {
    for (const bsd_directive& d : bsd_directives) {
        if (!rest.starts_with(d.word)) continue;
        if (d.ends == bsd_directive::prefix) return true;
        if (rest.size() == d.word.size()) return d.ends == bsd_directive::word_end;
        const char next = rest[d.word.size()];
        if (d.ends == bsd_directive::blank ? is_blank(next) : !is_letter(next)) return true;
    }
    return false;
}

bool begins_with_directive(std::string_view name) {
    std::size_t start = 0;
    while (start < name.size() && is_blank(name[start])) ++start;
    std::string_view line = name.substr(start);
    for (std::string_view word : gnu_directives)
        if (line.starts_with(word) && line.size() > word.size() && is_blank(line[word.size()]))
            return true;
    if (line.empty() || line[0] != '.') return false;
    std::size_t after = 1;
    while (after < line.size() && is_blank(line[after])) ++after;
    return is_bsd_directive(line.substr(after));
}

// The suffixes BSD make knows without being told (its system makefile): a
// target ".X" or ".X.Y" made of them is a suffix rule, which it reads as a
// transformation. (GNU make reads a rule with prerequisites, or without a
// recipe, as an ordinary target, whatever its name.)
constexpr std::string_view known_suffixes[] = {
    ".out", ".a", ".ln", ".o", ".c", ".C",  ".cc", ".cpp", ".cxx", ".F",  ".f",
    ".r",   ".y", ".l",  ".s", ".S", ".cl", ".p",  ".h",   ".sh",  ".m4", ".cpp-out",
};

bool is_known_suffix(std::string_view s) {
    for (std::string_view suffix : known_suffixes)
        if (s == suffix) return true;
    return false;
}

bool is_suffix_rule(std::string_view name) {
    if (name.empty() || name[0] != '.') return false;
    const std::size_t second = name.find('.', 1);
    if (second == std::string_view::npos) return is_known_suffix(name);
    return is_known_suffix(name.substr(0, second)) && is_known_suffix(name.substr(second));
}

}  // namespace

name_hazard prerequisite_hazard(std::string_view name, bool drive_letters) {
    for (char c : name)
        if (ends_a_line(c)) return name_hazard::line_break;
    if (has_syntax(name, drive_letters, false)) return name_hazard::syntax;
    if (is_variable_directive(name)) return name_hazard::directive;
    if (is_special_name(name)) return name_hazard::special_name;
    return name_hazard::none;
}

name_hazard target_hazard(std::string_view name, bool drive_letters) {
    for (char c : name)
        if (ends_a_line(c)) return name_hazard::line_break;
    if (has_syntax(name, drive_letters, true)) return name_hazard::syntax;
    if (!name.empty() && name[0] == '\t') return name_hazard::leading_tab;
    if (begins_with_directive(name)) return name_hazard::directive;
    if (is_special_name(name) || name.starts_with(".PATH") || name.starts_with("-l"))
        return name_hazard::special_name;
    if (is_suffix_rule(name)) return name_hazard::suffix_rule;
    return name_hazard::none;
}

}  // namespace incdeps
