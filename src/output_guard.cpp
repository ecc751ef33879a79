// The output guard: an output that is, or would create, one of the sources.
//
// Opening the output empties a source that is the same file, and creates one
// that does not exist yet, to be read back later in the run. Both are refused
// before anything is opened, at the cost of one look-up of the output, not one
// per source:
// - a source written exactly as the output is refused by name alone;
// - an output that has other names (more than one hard link, or a symbolic
//   link itself) is compared as a file with every source;
// - otherwise the output has one folder, so only a source whose file name may
//   be the output's and whose folder is the output's folder can be it: file
//   names equal ignoring ASCII case, or both with bytes outside ASCII (which a
//   case-folding file system may fold or normalize), or on Windows one with a
//   "~" (a short name); folders compared as files, once per folder as written.
//   Such a source is refused if it is the output, or, when the output does
//   not exist yet, if it does not exist either.
// An output that is a dangling symbolic link stands for the file it points to.
// Out of reach at that cost: a source that is a symbolic link, under another
// file name, to the output (or, dangling, to the output not yet created).

#include "output_guard.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace incdeps {

namespace {

// What one look-up tells of a path.
struct file_info {
    bool exists = false;
    bool has_other_names = false;  // hard links; for the output, a symbolic link too
    unsigned long long volume = 0, index = 0;
};

bool same_file(const file_info& a, const file_info& b) {
    return a.exists && b.exists && a.volume == b.volume && a.index == b.index;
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

#ifdef _WIN32
// Files are identified as the API that opens them sees them: the name goes
// through the same code page as fopen's, and the file is opened without
// access to its data (so no other program's sharing mode stands in the way),
// then known by the volume serial number and file index of the handle.
// Folders open the same way.
file_info look_up(const char* path) {
    file_info file;
    HANDLE h = CreateFileA(path, FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return file;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info)) {
        file.exists = true;
        file.has_other_names = info.nNumberOfLinks > 1;
        file.volume = info.dwVolumeSerialNumber;
        file.index =
            (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    CloseHandle(h);
    return file;
}

// The output, whose own name may be a symbolic link (a reparse point).
file_info look_up_output(const char* path) {
    file_info file = look_up(path);
    if (file.exists) {
        DWORD attributes = GetFileAttributesA(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            file.has_other_names = true;
    }
    return file;
}

// The path as Windows resolves it before opening: absolute, with "." and ".."
// applied and the trailing dots and blanks dropped ("\\?\" paths stay as they
// are).
std::string full_path(const char* path) {
    std::string full(MAX_PATH, '\0');
    for (;;) {
        DWORD size = GetFullPathNameA(path, static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (size == 0) return path;
        if (size < full.size()) {
            full.resize(size);
            return full;
        }
        full.resize(size);
    }
}

// The file name a path ends in, as Windows reads it: after a drive ("C:a.c"),
// without a stream (":s", "::$DATA") or trailing dots and blanks. Empty for
// "." and "..", which only the folder decides.
std::string_view file_name(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (slash == std::string_view::npos && name.size() >= 2 && name[1] == ':')
        name.remove_prefix(2);
    name = name.substr(0, name.find(':'));
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
    return name;
}

std::string output_name(const char* path) { return std::string(file_name(full_path(path))); }

std::string created_path(const char* path) { return path; }

// The folder that holds what a path names, with its separator.
std::string folder_of(const char* path) {
    std::string full = full_path(path);
    const std::size_t slash = full.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".\\") : full.substr(0, slash + 1);
}

bool names_may_match(std::string_view out, std::string_view source) {
    return out.empty() || source.empty() || out.find('~') != std::string_view::npos ||
           source.find('~') != std::string_view::npos || equal_ignoring_ascii_case(out, source) ||
           (!is_ascii(out) && !is_ascii(source));
}
#else
file_info from_stat(const struct stat& st) {
    file_info file;
    file.exists = true;
    file.has_other_names = st.st_nlink > 1 && !S_ISDIR(st.st_mode);
    file.volume = static_cast<unsigned long long>(st.st_dev);
    file.index = static_cast<unsigned long long>(st.st_ino);
    return file;
}

// stat, which neither opens the file (a FIFO would block) nor follows it
// further than the name.
file_info look_up(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? from_stat(st) : file_info{};
}

// The output, whose own name may be a symbolic link.
file_info look_up_output(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) return {};
    if (!S_ISLNK(st.st_mode)) return from_stat(st);
    file_info file = look_up(path);
    file.has_other_names = true;
    return file;
}

std::string_view file_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string output_name(const char* path) { return std::string(file_name(path)); }

// What opening a path that names no file creates: the path itself, or, for a
// dangling symbolic link, where it points (relative to the link's folder).
std::string created_path(const char* path) {
    std::string created = path;
    struct stat st;
    for (int hops = 0; hops < 40 && lstat(created.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
         ++hops) {
        std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
        const ssize_t size = readlink(created.c_str(), target.data(), target.size());
        if (size < 0 || static_cast<std::size_t>(size) >= target.size()) break;
        target.resize(static_cast<std::size_t>(size));
        if (target.empty() || target[0] != '/')
            target.insert(0, created, 0, created.rfind('/') + 1);  // npos + 1 is 0
        created = std::move(target);
    }
    return created;
}

// The folder that holds what a path names, as written, with its slash.
std::string folder_of(const char* path) {
    const std::string_view p(path);
    const std::size_t slash = p.rfind('/');
    return slash == std::string_view::npos ? std::string(".") : std::string(p.substr(0, slash + 1));
}

bool names_may_match(std::string_view out, std::string_view source) {
    return equal_ignoring_ascii_case(out, source) || (!is_ascii(out) && !is_ascii(source));
}
#endif

// Whether sources are in the output's folder, looked up once per folder as
// written (and the output's folder once, on first need).
class output_folder {
public:
    explicit output_folder(const char* out_path) : path_(folder_of(out_path)) {}

    bool holds(const char* source) {
        auto [seen, added] = seen_.try_emplace(folder_of(source), false);
        if (added) seen->second = is_it(seen->first);
        return seen->second;
    }

private:
    bool is_it(const std::string& folder) {
        if (!looked_up_) {
            file_ = look_up(path_.c_str());
            looked_up_ = true;
        }
        const file_info other = look_up(folder.c_str());
        if (other.exists != file_.exists) return false;
        return other.exists ? same_file(other, file_) : folder == path_;
    }

    std::string path_;
    file_info file_;
    bool looked_up_ = false;
    std::unordered_map<std::string, bool> seen_;
};

}  // namespace

bool output_is_source(const char* out_path, std::span<const char* const> sources) {
    for (const char* source : sources)
        if (std::strcmp(source, out_path) == 0) return true;
    const file_info out = look_up_output(out_path);
    if (out.exists && out.has_other_names) {
        for (const char* source : sources)
            if (same_file(look_up(source), out)) return true;
        return false;
    }
    const std::string path = out.exists ? std::string(out_path) : created_path(out_path);
    const std::string name = output_name(path.c_str());
    output_folder folder(path.c_str());
    for (const char* source : sources) {
        if (!names_may_match(name, file_name(source)) || !folder.holds(source)) continue;
        const file_info file = look_up(source);
        if (out.exists ? same_file(file, out) : !file.exists) return true;
    }
    return false;
}

}  // namespace incdeps
