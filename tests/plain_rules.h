// The tool's rules written out as plainly as possible, for the tests, the
// fuzz targets and the benchmarks to hold the real code against: no blocks,
// no memchr, no columns, only the rules applied one byte at a time: cut the
// text into lines, each line into the 511-byte pieces a 512-byte line buffer
// would hold, and split each piece on blanks and tabs.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

// A dot followed only by capital letters and underscores: ".PHONY", ".MADE".
inline bool special_name(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return false;
    for (std::size_t i = 1; i < name.size(); ++i)
        if (!(name[i] >= 'A' && name[i] <= 'Z') && name[i] != '_') return false;
    return true;
}

// Whether GNU make and BSD make read an include name back as exactly that
// file name: it holds none of NUL ; = # : | $ ( * ? [ { CR VT FF, does not
// begin with "~" or "-l" nor end in a backslash, is not a special name, and
// is not "define" or "undefine".
inline bool reads_back(const std::string& name) {
    if (name.find_first_of(std::string("\0;=#:|$(*?[{\r\v\f", 15)) != std::string::npos)
        return false;
    if (name.starts_with("~") || name.starts_with("-l") || name.ends_with("\\")) return false;
    return !special_name(name) && name != "define" && name != "undefine";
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

// Why incdeps refuses a name from the command line written as a
// prerequisite, or as a target at the start of a line: the message, or ""
// when it writes the name. (Drive letters are not names here.)
inline std::string refusal(const std::string& name, bool target) {
    if (name.find_first_of("\n\r") != std::string::npos)
        return "make would read the line break in this name as the end of a line";
    const std::string syntax =
        "make would read ';', '=', ':', '!', '%', '(', '$(', '${' or a last '&' in this name as "
        "syntax";
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (target && i + 1 == name.size() && name[i] == '&') return syntax;
        const bool bracket = i + 1 < name.size() && (name[i + 1] == '(' || name[i + 1] == '{');
        if (std::string(";=:%(").find(name[i]) != std::string::npos || (target && name[i] == '!') ||
            (name[i] == '$' && bracket))
            return syntax;
    }
    const std::string directive = "make would read this name as a directive";
    const std::string special = "make would read this name as a special target, source or library";
    if (!target) {
        if (name == "define" || name == "undefine") return directive;
        return special_name(name) ? special : "";
    }
    if (name.starts_with("\t"))
        return "make would read this name, which begins with a tab, as a recipe line";
    // The first word, after blanks: a GNU make directive followed by a blank.
    const std::size_t start = std::min(name.find_first_not_of(" \t"), name.size());
    const std::size_t blank = name.find_first_of(" \t", start);
    if (blank != std::string::npos) {
        const std::string word = name.substr(start, blank - start);
        for (const char* d : {"include", "-include", "sinclude", "load", "-load", "define", "endef",
                              "undefine", "ifdef", "ifndef", "ifeq", "ifneq", "else", "endif",
                              "override", "export", "unexport", "private", "vpath"})
            if (word == d) return directive;
    }
    // A dot, blanks, and a BSD make directive: some as a prefix, some before
    // a byte that is not a letter, some before a blank.
    if (start < name.size() && name[start] == '.') {
        std::string rest = name.substr(start + 1);
        rest = rest.substr(std::min(rest.find_first_not_of(" \t"), rest.size()));
        auto after = [&](const std::string& word) {
            return rest.size() > word.size() ? rest[word.size()] : '\0';
        };
        for (const char* d : {"include", "-include", "sinclude", "dinclude", "undef", "export",
                              "unexport", "if", "elif", "endfor"})
            if (rest.starts_with(d)) return directive;
        for (const char* d : {"else", "endif"})
            if (rest.starts_with(d) && !std::isalpha(static_cast<unsigned char>(after(d))))
                return directive;
        for (const char* d : {"for", "info", "warning", "error"})
            if (rest.starts_with(d) && (after(d) == ' ' || after(d) == '\t')) return directive;
    }
    if (special_name(name) || name.starts_with(".PATH") || name.starts_with("-l")) return special;
    // ".X" or ".X.Y" of BSD make's suffixes.
    auto suffix = [](const std::string& s) {
        for (const char* x :
             {".out", ".a", ".ln", ".o", ".c", ".C",  ".cc", ".cpp", ".cxx", ".F",  ".f",
              ".r",   ".y", ".l",  ".s", ".S", ".cl", ".p",  ".h",   ".sh",  ".m4", ".cpp-out"})
            if (s == x) return true;
        return false;
    };
    const std::size_t second = name.find('.', 1);
    if (name.starts_with(".") && (second == std::string::npos ? suffix(name)
                                                              : suffix(name.substr(0, second)) &&
                                                                    suffix(name.substr(second))))
        return "make would read this name, or the target made from it, as a suffix rule";
    return "";
}

// Why incdeps refuses a source: as a prerequisite, or its object name as a
// target.
inline std::string source_refusal(const std::string& source) {
    const std::string why = refusal(source, false);
    return why.empty() ? refusal(object_name(source), true) : why;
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
