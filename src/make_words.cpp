// What make does with one word. The reasons are in doc/make-names.md.
#include "make_words.h"

#include <algorithm>
#include <span>
#include <string>

#include "make_tables.h"

namespace incdeps::make_words {

namespace {

bool is_one_of(std::string_view word, std::span<const std::string_view> table) {
    return std::find(table.begin(), table.end(), word) != table.end();
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_capital_or_underscore(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }

// A built-in suffix rule applied backwards: the name GNU make would make
// `file` from by `rule` (".c.o" makes "x.o" from "x.c"; ".c" makes "x" from
// "x.c"), or "" when the rule does not make it.
std::string made_from(std::string_view file, std::string_view rule) {
    const std::size_t second = rule.find('.', 1);
    if (second == std::string_view::npos) return std::string(file) + std::string(rule);
    const std::string_view from = rule.substr(0, second), to = rule.substr(second);
    if (!file.ends_with(to) || file.size() == to.size()) return {};
    return std::string(file.substr(0, file.size() - to.size())) + std::string(from);
}

bool made_by_builtin_rules(std::string_view file, int steps, bool out) {
    if (file.size() < 2 || file[0] != '.' || steps == 0) return false;
    // Such a name is at most three suffixes and ".out": dots and letters,
    // which most names starting with "." ("../x.h") are not.
    if (file.size() > 32 ||
        !std::all_of(file.begin(), file.end(), [](char c) { return c == '.' || is_letter(c); }))
        return false;
    if (is_one_of(file, make_tables::gnu_suffix_rules)) return true;
    if (out && file.size() > 4 && file.ends_with(".out") &&
        made_by_builtin_rules(file.substr(0, file.size() - 4), steps - 1, false))
        return true;
    for (std::string_view rule : make_tables::gnu_suffix_rules) {
        const std::string source = made_from(file, rule);
        if (!source.empty() && made_by_builtin_rules(source, steps - 1, out)) return true;
    }
    return false;
}

// Whether GNU make's suffix rules reach the suffix `to` from `from` in at
// most `steps` steps; "" is reached by a single-suffix rule of either make.
bool reaches(std::string_view from, std::string_view to, int steps) {
    if (steps == 0) return false;
    if (to.empty() && (is_one_of(from, make_tables::gnu_suffix_rules) ||
                       is_one_of(from, make_tables::bsd_single_suffix_rules)))
        return true;
    for (std::string_view rule : make_tables::gnu_suffix_rules) {
        const std::size_t second = rule.find('.', 1);
        if (second == std::string_view::npos || rule.substr(0, second) != from ||
            !is_one_of(from, make_tables::gnu_suffixes))
            continue;
        const std::string_view next = rule.substr(second);
        if (next == to || reaches(next, to, steps - 1)) return true;
    }
    return false;
}

}  // namespace

bool made_from_by_builtin_rules(std::string_view file, std::string_view source) {
    file = as_file(file);
    source = as_file(source);
    const std::size_t dot = source.rfind('.');
    const std::size_t name_start = source.rfind('/') + 1;  // 0 without a "/"
    if (dot == std::string_view::npos || dot <= name_start) return false;
    const std::string_view stem = source.substr(0, dot);
    if (!file.starts_with(stem)) return false;
    const std::string_view made = file.substr(stem.size());
    if (!made.empty() && made[0] != '.') return false;
    return reaches(source.substr(dot), made, 3);
}

std::optional<checkout> checked_out(std::string_view name, const make_tables::checkout_rule& rule) {
    if (name.size() <= rule.before.size() + rule.after.size() || !name.starts_with(rule.before) ||
        !name.ends_with(rule.after))
        return std::nullopt;
    return checkout{
        name.substr(rule.before.size(), name.size() - rule.before.size() - rule.after.size()),
        rule.below};
}

std::string_view as_file(std::string_view word) {
    while (word.starts_with("./")) {
        word.remove_prefix(2);
        while (word.starts_with('/')) word.remove_prefix(1);
    }
    return word;
}

bool is_special_name(std::string_view word) {
    return word.size() >= 2 && word[0] == '.' &&
           std::all_of(word.begin() + 1, word.end(), is_capital_or_underscore);
}

bool makes_end(std::string_view file) {
    return file.starts_with(".END.") &&
           is_one_of(file.substr(4), make_tables::bsd_single_suffix_rules);
}

bool is_bsd_suffix_rule(std::string_view word) {
    if (word.size() < 2 || word[0] != '.') return false;
    const std::size_t second = word.find('.', 1);
    if (second == std::string_view::npos) return is_one_of(word, make_tables::bsd_suffixes);
    return is_one_of(word.substr(0, second), make_tables::bsd_suffixes) &&
           is_one_of(word.substr(second), make_tables::bsd_suffixes);
}

bool is_gnu_suffix_rule(std::string_view word) {
    return is_one_of(word, make_tables::gnu_suffix_rules);
}

bool is_made_by_builtin_rules(std::string_view file) {
    return made_by_builtin_rules(file, 3, true);
}

std::string_view gnu_directive(std::string_view line) {
    std::size_t end = 0;
    auto next_word = [&] {
        std::size_t start = end;
        while (start < line.size() && is_make_blank(line[start])) ++start;
        end = start;
        while (end < line.size() && !is_make_blank(line[end])) ++end;
        return line.substr(start, end - start);
    };
    std::string_view word = next_word();
    // "override" and "private" lead a directive only when variable
    // modifiers and then "define" or "undefine" follow them; before any
    // other word they are the line's first targets.
    if (word == "override" || word == "private") {
        while (is_variable_modifier(word)) word = next_word();
        return end < line.size() && defines_a_variable(word) ? word : "";
    }
    return end < line.size() && is_one_of(word, make_tables::gnu_directives) ? word : "";
}

std::string_view bsd_directive(std::string_view line) {
    if (!line.starts_with('.')) return "";
    std::size_t at = 1;
    while (at < line.size() && is_make_blank(line[at])) ++at;
    const std::string_view rest = line.substr(at);
    for (const make_tables::bsd_directive& d : make_tables::bsd_directives) {
        if (!rest.starts_with(d.word)) continue;
        std::size_t end = d.word.size();
        bool taken = false;
        using ends = make_tables::bsd_directive;
        switch (d.ends) {
            case ends::prefix:
                taken = true;
                break;
            case ends::word_end:
                taken = end == rest.size() || !is_letter(rest[end]);
                break;
            case ends::letters_then_blank:
                while (end < rest.size() && is_letter(rest[end])) ++end;
                [[fallthrough]];
            case ends::blank:
                taken = end < rest.size() && is_make_blank(rest[end]);
                break;
        }
        if (taken) return line.substr(0, at + end);
    }
    return "";
}

bool is_variable_modifier(std::string_view word) {
    return is_one_of(word, make_tables::variable_modifiers);
}

bool defines_a_variable(std::string_view word) { return word == "define" || word == "undefine"; }

}  // namespace incdeps::make_words
