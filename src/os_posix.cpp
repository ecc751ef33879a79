// The operating system, POSIX: open/read/close for sources, read ahead with
// posix_fadvise; open, fstat and ftruncate, then stdio, for the output; stat
// and readlink for the output guard.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "os.h"

namespace incdeps::os {

const bool drive_letters = false;

int open_source(const char* path) {
    int fd;
    do fd = open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

namespace {

// Makes reads on `fd` wait for their bytes.
int clear_nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return errno;
    return 0;
}

}  // namespace

long read_source(int source, char* buf, std::size_t size) {
    for (;;) {
        const ssize_t got = read(source, buf, size);
        if (got >= 0 || errno == EINTR) {
            if (got >= 0) return static_cast<long>(got);
            continue;
        }
        // A descriptor that does not wait (one shared through /dev/fd that
        // another process made non-blocking): wait now.
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (int error = clear_nonblocking(source)) {
            errno = error;
            return -1;
        }
    }
}

long first_read(int source, char* buf, std::size_t size, bool& waited) {
    waited = false;
#ifdef RWF_NOWAIT
    iovec into = {buf, size};
    ssize_t got;
    do got = preadv2(source, &into, 1, -1, RWF_NOWAIT);
    while (got < 0 && errno == EINTR);
    if (got >= 0) return static_cast<long>(got);
    // EAGAIN: not in memory; EOPNOTSUPP (a FIFO, some file systems): unknown.
    if (errno != EAGAIN && errno != EOPNOTSUPP && errno != EINVAL) return -1;
#endif
    waited = true;
    return read_source(source, buf, size);
}

void close_source(int source) { close(source); }

const bool reads_ahead = true;

int fetch_ahead(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    int fd;
    do fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
#ifdef POSIX_FADV_WILLNEED
    // Not for what was put in the regular file's place in between.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
#endif
    close(fd);
    return 0;
}

namespace {

// The missing file a chain of symbolic links at `path` ends at (a dangling
// link, which an open creates), each target relative to its link's
// directory unless absolute; "" when the chain ends at a file, or cannot be
// followed.
std::string dangling_target(const char* path) {
    std::string at = path, target;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0) return errno == ENOENT && hops > 0 ? at : "";
        if (!S_ISLNK(st.st_mode) || system_paths().read_link(at.c_str(), target) != 0) return "";
        at =
            !target.empty() && target[0] == '/' ? target : at.substr(0, at.rfind('/') + 1) + target;
    }
    return "";
}

int open_retrying(const char* path, int flags) {
    int fd;
    do fd = open(path, flags, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

int open_output(const char* path, bool& created) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY;
    int fd = open_retrying(path, flags | O_EXCL);
    created = fd >= 0;
    if (fd >= 0 || errno != EEXIST) return fd;
    // O_EXCL refuses a dangling link; the file it leads to is created as
    // the output's own would be, so that the run knows it made it.
    if (const std::string target = dangling_target(path); !target.empty()) {
        fd = open_retrying(target.c_str(), flags | O_EXCL);
        created = fd >= 0;
        if (fd >= 0) return fd;
    }
    return open_retrying(path, flags);
}

std::FILE* empty_output(int fd) {
    // A device or a FIFO has no length to cut (EINVAL), as with O_TRUNC.
    if (ftruncate(fd, 0) != 0 && errno != EINVAL) {
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    std::FILE* out = fdopen(fd, "w");
    if (out == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return out;
}

int file_descriptor(std::FILE* stream) { return fileno(stream); }

const std::string_view line_end = "\n", rule_end = "\n\n";

// A closed descriptor is held on the root directory, read-only: no path opens
// it again for writing (/dev/stdout, /proc/self/fd/1 lead to a directory), a
// write to a closed standard output fails as it would have (EBADF), and a
// read of a closed standard input fails (EISDIR).
int prepare_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is taken, which is this one.
        int held = open("/", O_RDONLY | O_DIRECTORY);
        if (held < 0) return errno;
        if (held != fd) return EBADF;
    }
    return 0;
}

namespace {

path_facts facts_of(const struct stat& st) {
    path_facts facts;
    facts.is_link = S_ISLNK(st.st_mode);
    facts.is_directory = S_ISDIR(st.st_mode);
    facts.is_regular = S_ISREG(st.st_mode);
    facts.has_id = true;
    facts.id = {static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino)};
    facts.links = static_cast<unsigned long long>(st.st_nlink);
    return facts;
}

class posix_paths : public paths {
public:
    name_rules rules() const override { return name_rules::posix; }

    path_facts stat(const char* path, bool follow_links) const override {
        struct stat st;
        if ((follow_links ? ::stat(path, &st) : ::lstat(path, &st)) != 0) return {.error = errno};
        return facts_of(st);
    }

    int read_link(const char* path, std::string& target) const override {
        target.resize(256);
        for (;;) {
            const ssize_t size = readlink(path, target.data(), target.size());
            if (size < 0) return errno;
            if (static_cast<std::size_t>(size) < target.size()) {
                target.resize(static_cast<std::size_t>(size));
                return 0;
            }
            target.resize(target.size() * 2);
        }
    }
    int final_path(const char*, std::string&) const override { return ENOSYS; }
};

}  // namespace

path_facts describe_open_file(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return {.error = errno};
    return facts_of(st);
}

int path_to_open_file(int fd, std::string& path) {
#ifdef __linux__
    path = "/proc/self/fd/" + std::to_string(fd);
    return 0;
#else
    (void)fd;
    (void)path;
    return ENOSYS;
#endif
}

const paths& system_paths() {
    static const posix_paths system;
    return system;
}

// The file is removed by the path the system gives the descriptor, where it
// gives one, since `path` may be a symbolic link to it; and only while that
// path still leads to it.
void remove_output(int fd, const char* path, bool created) {
    struct stat opened, named;
    std::string real;
    if (created && fstat(fd, &opened) == 0) {
        std::string link;
        if (path_to_open_file(fd, link) == 0 && system_paths().read_link(link.c_str(), real) == 0 &&
            !real.empty() && real[0] == '/')
            path = real.c_str();
        if (lstat(path, &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino)
            unlink(path);
    }
    close(fd);
}

}  // namespace incdeps::os
