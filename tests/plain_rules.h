// The scanner's rules written out as plainly as possible, for the tests, the
// fuzz targets and the benchmarks to hold the real code against: no blocks,
// no memchr, no columns, only the rules applied one byte at a time: cut the
// text into lines, each line into the 511-byte pieces a 512-byte line buffer
// would hold, and split each piece on blanks and tabs. Which include names
// are kept is the tool's own rule (make_names.h), which the make tests prove
// against make itself.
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
            if (incdeps::reads_back_as_a_name(name.data(), name.size())) names.push_back(name);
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

// The target of a source: the name with whatever follows the last "."
// replaced by "o".
inline std::string object_name(std::string_view source) {
    const std::size_t dot = source.rfind('.');
    return std::string(dot == std::string::npos ? source : source.substr(0, dot + 1)) +
           (dot == std::string::npos ? "" : "o");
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
