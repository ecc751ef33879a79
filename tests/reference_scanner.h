// A deliberately plain include scanner, written straight from the rules and
// kept as slow and obvious as possible: translate CR LF, cut the text into
// the pieces a 512-byte line buffer would hold, split each piece on blanks and
// tabs. The real scanner must agree with it byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace reference {

inline std::vector<std::string> tokens(std::string_view piece) {
    std::vector<std::string> out;
    std::string token;
    for (char c : piece) {
        if (c == ' ' || c == '\t') {
            if (!token.empty()) out.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) out.push_back(token);
    return out;
}

inline std::vector<std::string> scan(std::string_view source) {
    std::string text;
    for (std::size_t i = 0; i < source.size(); ++i)
        if (!(source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n'))
            text += source[i];

    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < text.size()) {
        std::string piece;
        while (at < text.size() && piece.size() < 511) {
            piece += text[at++];
            if (piece.back() == '\n') break;
        }
        if (piece.back() == '\n') piece.pop_back();
        if (piece.empty() || piece[0] != '#') continue;
        std::vector<std::string> words = tokens(piece.substr(1));
        if (words.size() < 2 || words[0] != "include") continue;
        const std::string& quoted = words[1];
        if (quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"')
            names.push_back(quoted.substr(1, quoted.size() - 2));
    }
    return names;
}

// The names as a rule writes them: " NAME" each, with "$" doubled.
inline std::string render(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        out += ' ';
        for (char c : name) {
            out += c;
            if (c == '$') out += '$';
        }
    }
    return out;
}

}  // namespace reference
