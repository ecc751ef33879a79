// The operating system, POSIX: open/read/close for sources, stdio for the
// output, stat and readlink for the output guard.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os.h"

namespace incdeps::os {

const bool drive_letters = false;

int open_source(const char* path) {
    int fd;
    do fd = open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

long read_source(int source, char* buf, std::size_t size) {
    ssize_t got;
    do got = read(source, buf, size);
    while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

void close_source(int source) { close(source); }

std::FILE* open_output(const char* path) { return std::fopen(path, "w"); }

const std::string_view line_end = "\n", rule_end = "\n\n";

// A closed descriptor is held on the root folder, read-only: no path opens
// it again for writing (/dev/stdout, /proc/self/fd/1 lead to a folder), a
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

class posix_paths : public paths {
public:
    name_rules rules() const override { return name_rules::posix; }

    path_facts look_up(const char* path, bool follow_links) const override {
        struct stat st;
        path_facts facts;
        if ((follow_links ? stat(path, &st) : lstat(path, &st)) != 0) {
            facts.error = errno;
            return facts;
        }
        facts.is_link = S_ISLNK(st.st_mode);
        facts.is_folder = S_ISDIR(st.st_mode);
        facts.has_id = true;
        facts.id = {static_cast<unsigned long long>(st.st_dev),
                    static_cast<unsigned long long>(st.st_ino)};
        facts.links = static_cast<unsigned long long>(st.st_nlink);
        return facts;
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

const paths& system_paths() {
    static const posix_paths system;
    return system;
}

}  // namespace incdeps::os
