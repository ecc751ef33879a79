// The output guard: an output that is, or would create, one of the sources.
//
// Opening the output empties a source that is the same file, and creates one
// that does not exist yet, to be read back later in the run. The rule that
// keeps both from happening is applied twice: by name before anything is
// opened (check_output), and to the file actually opened, through its file
// descriptor, before it is emptied (check_opened), since a name can change
// between the two.
//
// 1. A source written exactly as the output is refused.
// 2. The output is followed once with lstat, readlink and stat: whether it
//    exists, its device and inode number, its number of hard links, and the
//    names it goes by: its own file name and, if it is a symbolic link, the
//    file name of each target along the chain to the final file (which may
//    not exist); where the system tells the final path of an existing
//    output (Windows), its file name too. Once open, the file is known by
//    fstat, and its names are those of a path the system gives the
//    descriptor (/proc/self/fd/N, whose link names the file) added to the
//    output's own.
// 3. The candidates are every source when the output is not a directory and
//    has more than one hard link (or when its names are not known: a link
//    that cannot be read, or a chain that does not end at the file the
//    system resolves, as /proc/self/fd/N for a file whose name was
//    removed); otherwise the sources whose file name may be one of the
//    output's names (may_be_same_name), in whatever directory, and those
//    that may reach a file through a descriptor (a file name that is a
//    number, or stdin, stdout, stderr: /dev/fd/3, /dev/stdin).
// 4. Each candidate is resolved with stat, in command-line order. Before
//    the output is opened, a failure fails the run with that source's
//    error: it would have failed on it later anyway, after emptying the
//    output; once it is open, such a source is not the open file, and fails
//    at its turn. If the candidate is the output's file (the same device
//    and inode number), the run is refused. So it is when the output exists
//    and the candidate is in the directory of one of the output's names
//    under that name folded (one_name): file systems that fold names do not
//    all show that two names are one file (a FUSE file system without inode
//    numbers of its own gives one per name resolved; so does CIFS without
//    server inode numbers), and the guard cannot tell them from those that
//    keep both names apart.
//
// A missing source that the output would create has one of the output's
// names, so it fails the run before the output is created, unless it is
// reached through a symbolic link of another name (out of reach, below). A
// command line whose sources' file names are not the output's costs the
// output's stat and nothing per source.
//
// Out of reach: a source that is a symbolic link, under a file name of its
// own, to the output or to the file the output would create; a file
// bind-mounted under another file name; on a file system without inode
// numbers, a hard link, a directory named in other case or with other
// trailing dots and blanks, and names folded outside ASCII; a layer of an
// overlay, lower or upper, against its merged path (the same inode number
// on another device, as two mounts each with an inode numbered 2 have).
#include "output_guard.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace incdeps {

namespace {

using os::name_rules;

// As many links as Linux follows in one path.
constexpr int max_hops = 40;

unsigned char fold_ascii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
    return true;
}

// Whether `name` holds "~" and a digit, as a short name does ("LONGFI~1.C").
bool short_name_mark(std::string_view name) {
    for (std::size_t at = name.find('~'); at != std::string_view::npos; at = name.find('~', at + 1))
        if (at + 1 < name.size() && name[at + 1] >= '0' && name[at + 1] <= '9') return true;
    return false;
}

// A file name, and what the rule asks of it besides its bytes.
struct name_facts {
    std::string_view name;
    std::string_view kept;  // without trailing dots and blanks, as vfat, exfat and CIFS keep it
    bool ascii = true;      // no byte outside ASCII
    bool any_file =
        false;  // ".", "..", a short name ("A~1.C"), or by Windows' rules empty or holding "~"
};

std::string_view without_trailing_dots_and_blanks(std::string_view name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
    return name;
}

// The file name of `path` (see file_name), found in one pass from its end,
// by the rules of a system whose paths separate with `/`, or with `\\` too.
template <bool backslash>
name_facts name_of(std::string_view path) {
    auto is_separator = [](char c) { return c == '/' || (backslash && c == '\\'); };
    std::size_t end = path.size();
    while (end > 0 && is_separator(path[end - 1])) --end;
    const char* const first = path.data();
    const char* start = first + end;
    unsigned bytes = 0;  // the bytes of the name, or-ed together
    while (start != first && !is_separator(start[-1]))
        bytes |= static_cast<unsigned char>(*--start);
    const std::string_view name(start, first + end - start);
    return {name, name, bytes < 0x80};
}

name_facts name_of(std::string_view path, name_rules rules) {
    if (rules == name_rules::posix) {
        name_facts facts = name_of<false>(path);
        facts.kept = without_trailing_dots_and_blanks(facts.name);
        // A CIFS mount may give a file a short name too ("LONGFI~1.C").
        facts.any_file = facts.name == "." || facts.name == ".." || short_name_mark(facts.name);
        return facts;
    }
    // ASCII if the whole name is, its drive and stream with it.
    const name_facts whole = name_of<true>(path);
    std::string_view name = whole.name;
    if (name.data() == path.data() && name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
    name = without_trailing_dots_and_blanks(name.substr(0, name.find(':')));
    return {name, name, whole.ascii, name.empty() || name.find('~') != name.npos};
}

// The directory part of `path` whose file name is `facts`: what comes before
// the name, "" for the current directory.
std::string_view directory_of(std::string_view path, const name_facts& facts) {
    return path.substr(0, static_cast<std::size_t>(facts.name.data() - path.data()));
}

// Whether two file names are one name to a file system that folds ASCII
// case and drops trailing dots and blanks.
bool one_name(const name_facts& a, const name_facts& b) {
    return equal_ignoring_ascii_case(a.kept, b.kept);
}

// Whether two file names may name the same file on some file system: one
// name folded, or either with bytes outside ASCII (which a file system may
// fold or normalize into anything: the long s folds into "s"), or either
// "." or ".." (which name a directory the path went through, as in "a.c/."),
// or by Windows' rules empty (Windows drops "." and "..") or holding "~" (a
// short name).
bool may_be_same_name(const name_facts& a, const name_facts& b) {
    return !a.ascii || !b.ascii || a.any_file || b.any_file || one_name(a, b);
}

bool same_file(const os::path_facts& a, const os::path_facts& b) {
    return a.has_id && b.has_id && a.id == b.id;  // what is not found has no number
}

// The output as the guard sees it.
struct output_facts {
    os::path_facts file;             // where it leads, links followed
    std::vector<std::string> paths;  // its own path, and each target's
    bool names_known = true;         // false when the chain does not end at `file`
};

// The path a symbolic link at `link` leads to: its target, relative to the
// link's directory unless absolute. (Only POSIX systems read links here.)
std::string resolve(const std::string& link, const std::string& target) {
    if (!target.empty() && target[0] == '/') return target;
    return link.substr(0, link.rfind('/') + 1) + target;  // npos + 1 is 0
}

output_facts follow_output(const char* path, const os::paths& system) {
    output_facts out;
    out.paths.emplace_back(path);
    const os::path_facts own = system.stat(path, false);
    if (!own.is_link) {  // nor is what is not found
        out.file = own;
        return out;
    }
    // A link that cannot be read, or one past the last that Linux follows,
    // ends the chain at a link, which is not where the system leads.
    std::string target;
    os::path_facts hop = own;
    for (; hop.is_link; hop = system.stat(out.paths.back().c_str(), false)) {
        if (out.paths.size() > max_hops || system.read_link(out.paths.back().c_str(), target) != 0)
            break;
        out.paths.push_back(resolve(out.paths.back(), target));
    }
    out.file = system.stat(path, true);
    // The chain must end where the system leads: missing where it finds
    // nothing, else at the same file.
    if (hop.error != 0 ? out.file.error == 0 : !same_file(hop, out.file)) out.names_known = false;
    return out;
}

// Whether `source` may reach a file through a file descriptor, whose file
// name says nothing of the file: a file name that is a descriptor's number
// ("/dev/fd/3", "/proc/self/fd/0", "fd/0" from /dev) or "stdin", "stdout" or
// "stderr" ("/dev/stdin", "//dev/stdin", "dev/stdin" from /), however the
// directories before it are spelled. Most sources end in another byte.
bool through_a_descriptor(std::string_view source, name_rules rules) {
    while (source.size() > 1 && source.back() == '/') source.remove_suffix(1);
    const char last = !source.empty() ? source.back() : '\0';
    if (rules != name_rules::posix ||
        !((last >= '0' && last <= '9') || last == 'n' || last == 't' || last == 'r'))
        return false;
    const std::string_view name = source.substr(source.rfind('/') + 1);  // npos + 1 is 0
    if (name == "stdin" || name == "stdout" || name == "stderr") return true;
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `source` may have one of `out_names` as its file name (see
// may_be_same_name), or reaches a file through a descriptor. By POSIX rules,
// a name whose last byte is ASCII, none of "/", "." and blank, and other,
// ignoring ASCII case, than the last byte of each ASCII output name cannot
// be one of them: folding, which bytes outside ASCII may undergo, never
// changes a last character that is ASCII; nor can a name without "~",
// which is no short name. That is nearly every source, passed on its last
// byte.
bool is_candidate(const std::vector<name_facts>& out_names, std::string_view source,
                  name_rules rules) {
    if (through_a_descriptor(source, rules)) return true;
    const unsigned char last = !source.empty() ? source.back() : '/';
    // A short name keeps no last byte; a folder's mark ("B~1/x.c") is none
    // of the file name's.
    if (rules == name_rules::posix && last < 0x80 && last != '/' && last != '.' && last != ' ' &&
        !(short_name_mark(source) && short_name_mark(name_of(source, rules).name)) &&
        std::none_of(out_names.begin(), out_names.end(), [last](const name_facts& out_name) {
            return !out_name.ascii || out_name.any_file || out_name.kept.empty() ||
                   fold_ascii(last) == fold_ascii(out_name.kept.back());
        }))
        return false;
    const name_facts name = name_of(source, rules);
    for (const name_facts& out_name : out_names)
        if (may_be_same_name(out_name, name)) return true;
    return false;
}

// Whether two directories, written `a` and `b` ("" for the current one), are one:
// the same bytes, or the same file to stat.
bool same_directory(std::string_view a, std::string_view b, const os::paths& system) {
    if (a == b) return true;
    const std::string a_path(a.empty() ? "." : a), b_path(b.empty() ? "." : b);
    const os::path_facts a_facts = system.stat(a_path.c_str(), true);
    return same_file(a_facts, system.stat(b_path.c_str(), true));
}

// Whether `source` has one of the output's names, folded but not the same
// bytes, in that name's directory: one file to a file system that folds names,
// whatever it shows. (The same name in the same directory is the same file to
// any file system, and shows as such.)
bool named_alike(const std::vector<std::string>& out_paths,
                 const std::vector<name_facts>& out_names, const char* source, name_rules rules,
                 const os::paths& system) {
    const name_facts name = name_of(source, rules);
    for (std::size_t i = 0; i < out_paths.size(); ++i)
        if (out_names[i].name != name.name && one_name(out_names[i], name) &&
            same_directory(directory_of(out_paths[i], out_names[i]), directory_of(source, name),
                           system))
            return true;
    return false;
}

// Whether the output, as `out` has it, is one of `sources`, comparing the
// candidates (is_candidate) as files. A candidate that stat fails on
// fails the run where `missing_fails` (the output is yet to be opened, and
// would create it), and is otherwise no file the output is.
guard_verdict compare(const output_facts& out, std::span<const char* const> sources,
                      const os::paths& system, bool missing_fails) {
    const name_rules rules = system.rules();
    const os::path_facts& file = out.file;
    const bool every = !out.names_known || (!file.is_directory && file.links > 1);
    std::vector<name_facts> out_names;
    for (const std::string& path : out.paths) out_names.push_back(name_of(path, rules));
    for (const char* source : sources) {
        if (!every && !is_candidate(out_names, source, rules)) continue;
        const os::path_facts found = system.stat(source, true);
        if (found.error != 0) {
            if (missing_fails) return {.source = source, .error = found.error};
            continue;
        }
        if (same_file(file, found)) return {.refused = true};
        if (file.has_id && named_alike(out.paths, out_names, source, rules, system))
            return {.refused = true};
    }
    return {};
}

}  // namespace

std::string_view file_name(std::string_view path, name_rules rules) {
    return name_of(path, rules).name;
}

guard_verdict check_output(const char* out_path, std::span<const char* const> sources,
                           const os::paths& system) {
    for (const char* source : sources)  // the first bytes first: most differ there
        if (source[0] == out_path[0] && std::strcmp(source, out_path) == 0)
            return {.refused = true};
    output_facts out = follow_output(out_path, system);
    std::string final;
    if (out.file.error == 0 && system.final_path(out_path, final) == 0)
        out.paths.push_back(std::move(final));
    guard_verdict verdict = compare(out, sources, system, true);
    verdict.output = out.file;
    verdict.link_targets.assign(std::make_move_iterator(out.paths.begin() + 1),
                                std::make_move_iterator(out.paths.end()));
    return verdict;
}

guard_verdict check_opened(const os::path_facts& opened, const char* opened_path,
                           const char* out_path, std::span<const char* const> sources,
                           const os::paths& system) {
    output_facts out;
    if (opened_path != nullptr) {
        out = follow_output(opened_path, system);
        // The path must still lead to the file opened.
        out.names_known = out.names_known && same_file(out.file, opened);
    } else {
        out.names_known = false;
    }
    out.file = opened;
    if (out_path != nullptr) {
        output_facts named = follow_output(out_path, system);
        for (std::string& path : named.paths) out.paths.push_back(std::move(path));
    }
    return compare(out, sources, system, false);
}

}  // namespace incdeps
