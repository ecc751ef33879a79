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

// A make's suffix rules, as it chooses among them: its suffixes in their
// order, and its two-suffix rules (".y.o").
struct suffix_rules {
    std::span<const std::string_view> suffixes, rules;

    bool has(std::string_view from, std::string_view to) const {
        return std::any_of(rules.begin(), rules.end(), [&](std::string_view rule) {
            return rule.size() == from.size() + to.size() && rule.starts_with(from) &&
                   rule.ends_with(to);
        });
    }
};

// The files of one stem that make may make an object from: a source and
// the output, by their suffixes, each either there or a file GNU make checks
// out of it ("x.c" out of "x.c,v"), or "".
struct stem_files {
    std::string_view source, output, source_checkout, output_checkout;
};

enum class origin { none, source, output };

// Which of `files` make makes a file of the suffix `to` from: by the first
// of its rules for `to`, in the order of its suffixes, from a file that is
// there; else by checking it out, which GNU make tries after its suffix
// rules; else by the first rule whose file it can make so in `steps` - 1
// more steps.
origin first_origin(const suffix_rules& make, std::string_view to, const stem_files& files,
                    int steps) {
    for (std::string_view s : make.suffixes)
        if (make.has(s, to)) {
            if (s == files.source) return origin::source;
            if (s == files.output) return origin::output;
        }
    if (to == files.source_checkout) return origin::source;
    if (to == files.output_checkout) return origin::output;
    if (steps > 1)
        for (std::string_view s : make.suffixes)
            if (make.has(s, to))
                if (const origin o = first_origin(make, s, files, steps - 1); o != origin::none)
                    return o;
    return origin::none;
}

}  // namespace

bool made_from_by_builtin_rules(std::string_view file, std::string_view source) {
    file = as_file(file);
    source = as_file(source);
    const std::size_t dot = source.rfind('.');
    const std::size_t name_start = source.rfind('/') + 1;  // 0 without a "/"
    if (dot == std::string_view::npos || dot < name_start) return false;
    const std::string_view stem = source.substr(0, dot);
    if (!file.starts_with(stem)) return false;
    const std::string_view made = file.substr(stem.size());
    if (!made.empty() && made[0] != '.') return false;
    return reaches(source.substr(dot), made, 3);
}

bool object_made_from(std::string_view source, std::string_view file, bool checked_out) {
    const std::size_t dot = source.rfind('.');
    if (dot == std::string_view::npos || !file.starts_with(source.substr(0, dot))) return false;
    const std::string_view own = source.substr(dot), other = file.substr(dot);
    if (other.size() < 2 || other[0] != '.' || other == own) return false;
    stem_files gnu_files{own, checked_out ? "" : other, "", checked_out ? other : ""};
    // GNU make checks a file of the source's stem out of a source named so
    // by a rule of its own folder ("%:: %,v").
    for (const make_tables::checkout_rule& rule : make_tables::gnu_checkout_rules)
        if (rule.below.empty() && rule.before.empty() && !rule.after.empty() &&
            own.size() > rule.after.size() && own.ends_with(rule.after))
            gnu_files.source_checkout = own.substr(0, own.size() - rule.after.size());
    if (first_origin({make_tables::gnu_suffixes, make_tables::gnu_suffix_rules}, ".o", gnu_files,
                     3) == origin::output)
        return true;
    return !checked_out && first_origin({make_tables::bsd_suffixes, make_tables::bsd_suffix_rules},
                                        ".o", {own, other, "", ""}, 3) == origin::output;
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
