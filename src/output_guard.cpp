// The output guard: an output that is, or would create, one of the sources.
//
// Opening the output empties a source that is the same file, and creates one
// that does not exist yet, to be read back later in the run. The rule that
// keeps both from happening, checked before anything is opened or created:
//
// 1. A source written exactly as the output is refused.
// 2. The output is looked up once: whether it exists, which file it is, its
//    number of hard links, and the names it goes by: its own file name and,
//    if it is a symbolic link, the file name of each target along the chain
//    to the final file (which may not exist).
// 3. The candidates are every source when the output exists, is not a folder
//    and has more than one hard link (or when a link of its chain cannot be
//    read); otherwise the sources whose file name may be one of the output's
//    names (may_be_same_name), in whatever folder.
// 4. Each candidate is looked up, following links, in command-line order. If
//    that fails, the run fails with that source's error: it would have
//    failed on it later anyway, after emptying the output. If the candidate
//    is the output's file, the run is refused.
//
// A missing source the output would create is thus either a candidate that
// fails the run (its name is one of the output's), or out of reach. A
// command line whose sources' file names are not the output's costs the
// output's look-up and nothing per source.
//
// Out of reach: a source that is a symbolic link, under a file name of its
// own, to the output or to the file the output would create; a file
// bind-mounted under another file name.
#include "output_guard.h"

#include <cstring>
#include <string>
#include <vector>

namespace incdeps {

namespace {

using os::name_rules;

// As many links as Linux follows in one path.
constexpr int max_hops = 40;

bool is_separator(char c, name_rules rules) {
    return c == '/' || (rules == name_rules::windows && c == '\\');
}

bool is_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

unsigned char fold_ascii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
    return true;
}

// The output as the guard sees it.
struct output_facts {
    os::path_facts file;             // where it leads, links followed
    std::vector<std::string> names;  // its own file name, and each target's
    bool names_known = true;         // false when a link could not be read
};

// The path a symbolic link at `link` leads to: its target, relative to the
// link's folder unless absolute.
std::string resolve(const std::string& link, const std::string& target) {
    if (!target.empty() && target[0] == '/') return target;
    return link.substr(0, link.rfind('/') + 1) + target;  // npos + 1 is 0
}

output_facts look_up_output(const char* path, const os::paths& system) {
    const name_rules rules = system.rules();
    output_facts out;
    out.names.emplace_back(file_name(path, rules));
    const os::path_facts own = system.look_up(path, false);
    if (own.error != 0 || !own.is_link) {
        out.file = own;
        return out;
    }
    std::string at = path, target;
    for (os::path_facts hop = own; hop.error == 0 && hop.is_link;
         hop = system.look_up(at.c_str(), false)) {
        if (out.names.size() > max_hops || system.read_link(at.c_str(), target) != 0) {
            out.names_known = false;
            break;
        }
        at = resolve(at, target);
        out.names.emplace_back(file_name(at, rules));
    }
    out.file = system.look_up(path, true);
    return out;
}

bool is_candidate(const output_facts& out, std::string_view source, name_rules rules) {
    const os::path_facts& file = out.file;
    if (!out.names_known || (file.error == 0 && !file.is_folder && file.links > 1)) return true;
    const std::string_view name = file_name(source, rules);
    for (const std::string& out_name : out.names)
        if (may_be_same_name(out_name, name, rules)) return true;
    return false;
}

bool same_file(const os::path_facts& a, const os::path_facts& b) {
    return a.error == 0 && b.error == 0 && a.has_id && b.has_id && a.id == b.id;
}

}  // namespace

std::string_view file_name(std::string_view path, name_rules rules) {
    while (!path.empty() && is_separator(path.back(), rules)) path.remove_suffix(1);
    std::size_t start = path.size();
    while (start > 0 && !is_separator(path[start - 1], rules)) --start;
    std::string_view name = path.substr(start);
    if (rules == name_rules::posix) return name;
    if (start == 0 && name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
    name = name.substr(0, name.find(':'));
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
    return name;
}

bool may_be_same_name(std::string_view a, std::string_view b, name_rules rules) {
    if (!is_ascii(a) || !is_ascii(b)) return true;
    if (rules == name_rules::windows &&
        (a.empty() || b.empty() || a.find('~') != a.npos || b.find('~') != b.npos))
        return true;
    return equal_ignoring_ascii_case(a, b);
}

guard_verdict check_output(const char* out_path, std::span<const char* const> sources,
                           const os::paths& system) {
    for (const char* source : sources)
        if (std::strcmp(source, out_path) == 0) return {.refused = true};
    const output_facts out = look_up_output(out_path, system);
    for (const char* source : sources) {
        if (!is_candidate(out, source, system.rules())) continue;
        const os::path_facts file = system.look_up(source, true);
        if (file.error != 0) return {.source = source, .error = file.error};
        if (same_file(out.file, file)) return {.refused = true};
    }
    return {};
}

}  // namespace incdeps
