// The tool's rules written out as plainly as possible, for the tests, the
// fuzz targets and the benchmarks to hold the real code against: no blocks,
// no memchr, no columns, only the rules applied one byte at a time: cut the
// text into lines, each line into the 511-byte pieces a 512-byte line buffer
// would hold, and split each piece on blanks and tabs.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "make_names.h"

namespace plain {

// Lines of `text`: each ends after an LF (kept, with a CR right before it
// dropped) or at the end of the text.
inline std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool cr_lf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (!cr_lf) out.back() += text[i];
        if (text[i] == '\n') out.emplace_back();
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

// ".END" and a suffix BSD make makes a file from, which it makes ".END" from.
inline bool one_of(std::string_view word, std::span<const std::string_view> table);
inline bool makes_end(const std::string& file) {
    return file.starts_with(".END.") &&
           one_of(file.substr(4), incdeps::make_tables::bsd_single_suffix_rules);
}

// A dot followed only by capital letters and underscores: ".PHONY", ".MADE".
inline bool special_name(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return false;
    for (std::size_t i = 1; i < name.size(); ++i)
        if (!(name[i] >= 'A' && name[i] <= 'Z') && name[i] != '_') return false;
    return true;
}

inline bool one_of(std::string_view word, std::span<const std::string_view> table) {
    return std::find(table.begin(), table.end(), word) != table.end();
}

// Whether GNU make makes a missing file of this name by its built-in rules:
// a suffix rule's own name, or the name of what one makes from a name that
// is made, in at most three steps, with at most one ".out" added.
inline bool made_by_suffix(const std::string& name, int steps = 3, bool out = true) {
    if (steps == 0 || name.size() < 2 || name[0] != '.') return false;
    if (one_of(name, incdeps::make_tables::gnu_suffix_rules)) return true;
    if (out && name.size() > 4 && name.ends_with(".out") &&
        made_by_suffix(name.substr(0, name.size() - 4), steps - 1, false))
        return true;
    for (std::string_view rule : incdeps::make_tables::gnu_suffix_rules) {
        const std::size_t dot = rule.find('.', 1);
        const std::string from(rule.substr(0, dot == std::string_view::npos ? rule.size() : dot));
        const std::string to(dot == std::string_view::npos ? "" : rule.substr(dot));
        if (name.size() <= to.size() || !name.ends_with(to)) continue;
        if (made_by_suffix(name.substr(0, name.size() - to.size()) + from, steps - 1, out))
            return true;
    }
    return false;
}

// A name as make names the file: without leading "./" (and the slashes
// after it).
inline std::string file_named(std::string name) {
    while (name.size() > 2 && name.starts_with("./")) {
        name.erase(0, 2);
        while (name.size() > 1 && name[0] == '/') name.erase(0, 1);
    }
    return name;
}

// Whether GNU make and BSD make read an include name back as exactly that
// file name: it holds none of NUL ; = # : | $ ( * ? [ { CR VT FF, does not
// begin with "~" or "-l" nor end in a backslash, is not a special name nor
// made by suffix, and is not "define" or "undefine".
inline bool reads_back(const std::string& name) {
    if (name.find_first_of(std::string("\0;=#:|$(*?[{\r\v\f", 15)) != std::string::npos)
        return false;
    if (name.starts_with("~") || name.starts_with("-l") || name.ends_with("\\")) return false;
    const std::string file = file_named(name);
    if (special_name(name) || makes_end(file) || made_by_suffix(file)) return false;
    return name != "define" && name != "undefine";
}

// The names of the include lines of `source` written with double quotes.
inline std::vector<std::string> includes(std::string_view source) {
    std::vector<std::string> names;
    for (const std::string& line : lines(source)) {
        for (std::size_t start = 0; start < line.size(); start += 511) {
            std::string piece = line.substr(start, 511);
            if (piece.back() == '\n') piece.pop_back();
            if (piece.empty() || piece[0] != '#') continue;
            std::vector<std::string> words{""};
            for (std::size_t i = 1; i < piece.size(); ++i) {
                if (piece[i] != ' ' && piece[i] != '\t')
                    words.back() += piece[i];
                else if (!words.back().empty())
                    words.emplace_back();
            }
            if (words.size() < 2 || words[0] != "include") continue;
            const std::string& q = words[1];
            if (q.size() < 2 || q[0] != '"' || q[q.size() - 1] != '"') continue;
            std::string name = q.substr(1, q.size() - 2);
            if (reads_back(name)) names.push_back(name);
        }
    }
    return names;
}

// A name as a rule writes it: every "$" doubled.
inline std::string as_written(std::string_view name) {
    std::string out;
    for (char c : name) {
        out += c;
        if (c == '$') out += '$';
    }
    return out;
}

// " NAME" for each name.
inline std::string prerequisites(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += " " + as_written(name);
    return out;
}

// The target of a source: its first 250 bytes (up to a NUL), with whatever
// follows the last "." replaced by "o".
inline std::string object_name(std::string_view source) {
    std::string stem(source.substr(0, 250));
    stem = stem.substr(0, stem.find('\0'));
    std::size_t dot = stem.rfind('.');
    return dot == std::string::npos ? stem : stem.substr(0, dot + 1) + "o";
}

// The bytes of a text that make splits a rule's words at.
inline bool make_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The words of `text`, split at make blanks, with where each starts.
struct word {
    std::size_t start;
    std::string text;
};
inline std::vector<word> words(const std::string& text) {
    std::vector<word> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (make_blank(text[i])) continue;
        if (i == 0 || make_blank(text[i - 1])) out.push_back({i, ""});
        out.back().text += text[i];
    }
    return out;
}

// Why incdeps refuses a name from the command line: the message, or ""
// when it writes the name. Each rule below is checked on its own, and the
// first reason in the order of incdeps::name_hazard is the one given.
struct reasons {
    incdeps::name_hazard first = incdeps::name_hazard::none;
    void add(incdeps::name_hazard h) {
        if (h != incdeps::name_hazard::none && (first == incdeps::name_hazard::none || h < first))
            first = h;
    }
    std::string message() const {
        return first == incdeps::name_hazard::none ? "" : incdeps::hazard_message(first);
    }
};

// Whether the backslashes right before `end` in `text` are an odd number.
inline bool escapes(const std::string& text, std::size_t end) {
    std::size_t n = 0;
    while (n < end && text[end - 1 - n] == '\\') ++n;
    return n % 2 == 1;
}

// What make reads in `text` wherever it stands in a rule: a line break;
// ";", "=", ":" (but a drive letter's), "$(", "${"; a "(" inside a word,
// or at the start of one that GNU make joins to what is before it (an
// escaped blank, a vertical tab or a form feed before it); a word that is
// "(...)" whole, which GNU make's built-in rule "(%): %" makes.
inline void anywhere(const std::string& text, bool drive_letters, reasons& r) {
    using incdeps::name_hazard;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') r.add(name_hazard::line_break);
        const bool drive = drive_letters && i == 1 &&
                           std::isalpha(static_cast<unsigned char>(text[0])) && text.size() > 2 &&
                           (text[2] == '\\' || text[2] == '/');
        if (c == ';' || c == '=' || (c == ':' && !drive)) r.add(name_hazard::syntax);
        if (c == '$' && i + 1 < text.size() && (text[i + 1] == '(' || text[i + 1] == '{'))
            r.add(name_hazard::syntax);
    }
    for (const word& w : words(text)) {
        if (w.text.find('(', 1) != std::string::npos) r.add(name_hazard::archive_member);
        const bool joined =
            w.start > 0 &&
            (escapes(text, w.start - 1) || (text[w.start - 1] != ' ' && text[w.start - 1] != '\t'));
        if (w.text[0] == '(' && (joined || w.text.back() == ')'))
            r.add(name_hazard::archive_member);
    }
}

// What make reads in a target word, besides `anywhere`; `from_the_source`:
// the word is the object of a source that is this word with "c" for "o",
// which GNU make makes it from.
inline incdeps::name_hazard target_word(const std::string& w, bool from_the_source = false,
                                        bool remade = false) {
    using incdeps::name_hazard;
    const std::string file = file_named(w);
    if (special_name(file) || makes_end(file) || w.starts_with(".PATH") || w.starts_with("-l"))
        return name_hazard::special_name;
    // GNU make takes "./.m.o" for its suffix rule ".m.o", not "./.o" for ".o".
    if (file != w && file.find('.', 1) != std::string::npos &&
        one_of(file, incdeps::make_tables::gnu_suffix_rules))
        return name_hazard::suffix_rule;
    // "./.o" is GNU make's single-suffix rule ".o", not a file, but where it
    // remakes the file (the output).
    const bool single_rule = file != w && file.find('.', 1) == std::string::npos &&
                             one_of(file, incdeps::make_tables::gnu_suffix_rules);
    if (!from_the_source && (remade || !single_rule) && made_by_suffix(file))
        return name_hazard::suffix_rule;
    const std::size_t second = w.find('.', 1);
    const auto bsd = incdeps::make_tables::bsd_suffixes;
    if (one_of(w, incdeps::make_tables::gnu_suffix_rules) ||
        (w.starts_with(".") && (second == std::string::npos ? one_of(w, bsd)
                                                            : one_of(w.substr(0, second), bsd) &&
                                                                  one_of(w.substr(second), bsd))))
        return name_hazard::suffix_rule;
    return name_hazard::none;
}

// What make reads in `text` as the target of a rule at the start of a line.
inline void as_target(const std::string& text, bool drive_letters, reasons& r,
                      bool last_word_from_the_source = false, bool remade = false) {
    using incdeps::name_hazard;
    anywhere(text, drive_letters, r);
    if (text.find_first_of("#!%*?") != std::string::npos || text.ends_with("&"))
        r.add(name_hazard::syntax);
    // A glob: "[" with "]" after it in one of GNU make's words.
    for (std::size_t open = text.find('['); open != std::string::npos;
         open = text.find('[', open + 1)) {
        const std::size_t close = text.find(']', open);
        if (close != std::string::npos && text.find_first_of(" \t", open) > close)
            r.add(name_hazard::syntax);
    }
    if (escapes(text, text.size())) r.add(name_hazard::trailing_backslash);
    if (text.starts_with("\t")) r.add(name_hazard::leading_tab);
    const std::vector<word> ws = words(text);
    // GNU make: a directive as the first word, and a blank after it.
    if (!ws.empty() && one_of(ws[0].text, incdeps::make_tables::gnu_directives) &&
        ws[0].start + ws[0].text.size() < text.size())
        r.add(name_hazard::directive);
    // BSD make: a dot, make blanks, a directive.
    if (text.starts_with(".")) {
        std::size_t at = 1;
        while (at < text.size() && make_blank(text[at])) ++at;
        const std::string rest = text.substr(at);
        for (const auto& d : incdeps::make_tables::bsd_directives) {
            if (!rest.starts_with(d.word)) continue;
            const bool more = rest.size() > d.word.size();
            const char next = more ? rest[d.word.size()] : '\0';
            using bsd = incdeps::make_tables::bsd_directive;
            if (d.ends == bsd::prefix || (d.ends == bsd::word_end && !std::isalpha(next)) ||
                (d.ends == bsd::blank && more && make_blank(next)))
                r.add(name_hazard::directive);
        }
    }
    for (const word& w : ws) {
        r.add(target_word(w.text, last_word_from_the_source && &w == &ws.back(), remade));
        // BSD make reads a target word that begins with "(" as an archive
        // member up to the first ")", and then goes on with a target word.
        const bool joined = w.start >= 2 && escapes(text, w.start - 1);
        if (w.text[0] == '(' && !joined) {
            const std::size_t close = w.text.find(')');
            if (close == std::string::npos)
                r.add(name_hazard::archive_member);
            else
                r.add(target_word(w.text.substr(close + 1)));
        }
    }
}

// Whether a source's words are only variable modifiers ("export"...), so
// that the next source's words are the last rule's first prerequisites too.
inline bool only_modifiers(const std::string& source) {
    for (const word& w : words(source))
        if (!one_of(w.text, incdeps::make_tables::variable_modifiers)) return false;
    return true;
}

// Why incdeps refuses a source: its object name as a target, and when the
// run writes a last rule (`in_last_rule`), the source as a prerequisite
// there, whose first words are the rule's first when `leads` (every source
// before it holds only variable modifiers).
inline std::string source_refusal(const std::string& source, bool drive_letters = false,
                                  bool in_last_rule = true, bool leads = true) {
    using incdeps::name_hazard;
    reasons r;
    // GNU make makes "x.o" from the source "x.c" itself.
    const bool from_the_source = source.ends_with(".c") && source.size() - 2 < 250 &&
                                 source.find_first_of(" \t\v\f") == std::string::npos;
    as_target(object_name(source), drive_letters, r, from_the_source);
    if (in_last_rule) {
        // GNU make reads "|" as the start of the order-only prerequisites.
        if (source.find('|') != std::string::npos) r.add(name_hazard::syntax);
        anywhere(source, drive_letters, r);
        if (escapes(source, source.size())) r.add(name_hazard::trailing_backslash);
        if (source.find('$') != std::string::npos) r.add(name_hazard::variable);
        bool leading = leads;
        for (const word& w : words(source)) {
            const std::string file = file_named(w.text);
            if (special_name(w.text) || makes_end(file) || w.text.starts_with("-l"))
                r.add(name_hazard::special_name);
            // A word that is the whole source is a file that is there, which
            // GNU make remakes only when its own rules make it from another.
            const bool whole = w.text.size() == source.size();
            if ((!whole || !one_of(file, incdeps::make_tables::gnu_suffix_rules)) &&
                made_by_suffix(file))
                r.add(name_hazard::suffix_rule);
            if (leading && !one_of(w.text, incdeps::make_tables::variable_modifiers)) {
                leading = false;
                if (w.text == "define" || w.text == "undefine") r.add(name_hazard::directive);
            }
        }
    }
    return r.message();
}

// Why incdeps refuses an output path, a target.
inline std::string output_refusal(const std::string& path, bool drive_letters = false) {
    reasons r;
    as_target(path, drive_letters, r, false, true);  // make remakes it
    return r.message();
}

// A name shown on one line: LF and CR as "?".
inline std::string one_line(std::string name) {
    for (char& c : name)
        if (c == '\n' || c == '\r') c = '?';
    return name;
}

// Bytes made visible for a report: printable ASCII as it is, the rest as \xNN.
inline std::string visible(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace plain
