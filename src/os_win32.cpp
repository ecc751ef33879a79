// The operating system, Windows. Paths arrive in UTF-8 (main_win32.cpp takes
// the arguments in UTF-16) and go back to the system in UTF-16, so that what
// the checks see is what the opens see, whatever the code page, the length
// of the path or its "\\?\" or "\??\" prefix. Sources are read through the C
// runtime's low-level I/O in binary mode, the output written through its
// stdio in binary mode, with CR LF written by the writer. See doc/windows.md.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
#include <new>

#include "os.h"
#include "utf16.h"

namespace incdeps::os {

namespace {

// `path` in UTF-16. Returns 0, or the error number: EILSEQ for bytes that
// are not UTF-8 (no argument gives such a path), ENOMEM.
int to_wide(const char* path, std::wstring& wide) noexcept {
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (size == 0) return EILSEQ;
    try {
        wide.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), size);
    wide.pop_back();  // the terminator, which c_str() adds
    return 0;
}

// The error number the C runtime gives for a system error when it opens a
// file (its own table, for the errors an open can meet).
int errno_from(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_CURRENT_DIRECTORY:
        case ERROR_NETWORK_ACCESS_DENIED:
            return EACCES;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_NOT_ENOUGH_QUOTA:
            return ENOMEM;
        default:  // write protection, sharing and lock violations are denied access
            return error >= ERROR_WRITE_PROTECT && error <= ERROR_SHARING_BUFFER_EXCEEDED ? EACCES
                                                                                          : EINVAL;
    }
}

// A handle that closes itself.
struct handle {
    HANDLE h;
    ~handle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// Opens `path` without access to its data (so no other program's sharing
// mode stands in the way, and a directory opens too). Returns 0, or the error
// number.
int open_path(const char* path, bool follow_links, handle& opened) {
    std::wstring wide;
    if (int error = to_wide(path, wide)) return error;
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    opened.h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    return opened.h == INVALID_HANDLE_VALUE ? errno_from(GetLastError()) : 0;
}

// The final path of an open file ("\\?\C:\t\a.c"). Returns false when the
// system does not tell it.
bool final_path_of(HANDLE h, std::wstring& path) {
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD size = GetFinalPathNameByHandleW(h, nullptr, 0, flags);  // with its terminator
    if (size == 0) return false;
    path.resize(size);
    const DWORD got = GetFinalPathNameByHandleW(h, path.data(), size, flags);
    if (got == 0 || got >= size) return false;
    path.resize(got);
    return true;
}

// The number of the volume an open file is on: its serial number or, where
// Windows has none (under Wine, every mount that no drive maps to shows 0,
// and two files there may share a file index), a number made from the path
// of the volume's mount point, above every serial number (which have 32
// bits). 0 when neither is known.
unsigned long long volume_of(HANDLE h, DWORD serial) {
    if (serial != 0) return serial;
    std::wstring path;
    if (!final_path_of(h, path)) return 0;
    std::wstring mount(path.size() + 2, L'\0');  // a trailing "\" may be added
    if (!GetVolumePathNameW(path.c_str(), mount.data(), static_cast<DWORD>(mount.size()))) return 0;
    unsigned long long hash = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (const wchar_t* c = mount.c_str(); *c != L'\0'; ++c)
        hash = (hash ^ static_cast<unsigned long long>(*c)) * 1099511628211ull;
    return hash | 1ull << 63;
}

// What the system says of the file open on `h`: known by its volume
// (volume_of) and file index. A device (NUL, CON, COM1) or a pipe has none.
path_facts facts_of(HANDLE h) {
    path_facts facts;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info)) {
        facts.has_id = true;
        facts.id = {
            volume_of(h, info.dwVolumeSerialNumber),
            static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
        facts.links = info.nNumberOfLinks;
        facts.is_directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        facts.is_link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        facts.is_regular = !facts.is_directory;
    }
    return facts;
}

// The final path of `h` in UTF-8. Returns 0, or the error number.
int final_path_utf8(HANDLE h, std::string& final) {
    std::wstring wide;
    if (!final_path_of(h, wide)) return errno_from(GetLastError());
    final.clear();
    utf8_from_utf16(std::u16string(wide.begin(), wide.end()), final);
    return 0;
}

class win32_paths : public paths {
public:
    name_rules rules() const override { return name_rules::windows; }

    path_facts stat(const char* path, bool follow_links) const override {
        handle opened{INVALID_HANDLE_VALUE};
        if (int error = open_path(path, follow_links, opened)) return {.error = error};
        return facts_of(opened.h);
    }

    // The targets of Windows' symbolic links are not read: an output that is
    // one is compared with every source.
    int read_link(const char*, std::string&) const override { return ENOSYS; }

    int final_path(const char* path, std::string& final) const override {
        handle opened{INVALID_HANDLE_VALUE};
        if (int error = open_path(path, true, opened)) return error;
        return final_path_utf8(opened.h, final);
    }
};

}  // namespace

const bool drive_letters = true;

int open_source(const char* path) {
    std::wstring wide;
    if (int error = to_wide(path, wide)) {
        errno = error;
        return -1;
    }
    return _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
}

long read_source(int source, char* buf, std::size_t size) {
    return _read(source, buf, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
}

long first_read(int source, char* buf, std::size_t size, bool& waited) {
    waited = false;
    return read_source(source, buf, size);
}

void close_source(int source) { _close(source); }

// Windows reads each source at its turn: the window is POSIX only.
const bool reads_ahead = false;

int fetch_ahead(const char*) { return ENOSYS; }

// The output is opened with CreateFileW, which tells whether it created the
// file, and handed to the C runtime as a descriptor.
int open_output(const char* path, bool& created) {
    std::wstring wide;
    if (int error = to_wide(path, wide)) {
        errno = error;
        return -1;
    }
    // CREATE_NEW first: only a file the run made itself may be deleted again.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, share, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    created = h != INVALID_HANDLE_VALUE;
    if (!created && GetLastError() == ERROR_FILE_EXISTS)
        h = CreateFileW(wide.c_str(), GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = errno_from(GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

std::FILE* empty_output(int fd) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    // A device (NUL, CON) has no length to cut.
    if (GetFileType(h) == FILE_TYPE_DISK && _chsize_s(fd, 0) != 0) {
        const int error = errno;
        _close(fd);
        errno = error;
        return nullptr;
    }
    std::FILE* out = _fdopen(fd, "wb");
    if (out == nullptr) {
        const int error = errno;
        _close(fd);
        errno = error;
    }
    return out;
}

// The file is deleted by its final path, since `path` may be a link to it
// (Wine shows a Linux symbolic link as the file it leads to), and only while
// that path still leads to it.
void remove_output(int fd, const char*, bool created) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    const path_facts opened = facts_of(h);
    std::wstring final;
    if (!created || !opened.has_id || !final_path_of(h, final)) {
        _close(fd);
        return;
    }
    _close(fd);
    handle named{INVALID_HANDLE_VALUE};
    std::string final_utf8;
    utf8_from_utf16(std::u16string(final.begin(), final.end()), final_utf8);
    if (open_path(final_utf8.c_str(), false, named) == 0 && facts_of(named.h).id == opened.id) {
        CloseHandle(named.h);
        named.h = INVALID_HANDLE_VALUE;
        DeleteFileW(final.c_str());
    }
}

int file_descriptor(std::FILE* stream) { return _fileno(stream); }

path_facts describe_open_file(int fd) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return {.error = EBADF};
    return facts_of(h);
}

int path_to_open_file(int fd, std::string& path) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return EBADF;
    return final_path_utf8(h, path);
}

const std::string_view line_end = "\r\n", rule_end = "\r\n\r\n";

// The C runtime reserves descriptors 0 to 2 at start-up, open or not. Standard
// output takes the writer's bytes as they are: a text stream would write a
// CR before each LF itself (and its writer reports a full disk as EINVAL).
int prepare_standard_streams() {
    _setmode(_fileno(stdout), _O_BINARY);
    return 0;
}

const paths& system_paths() {
    static const win32_paths system;
    return system;
}

}  // namespace incdeps::os
