// The operating system, POSIX: open/read/close for sources, stdio for the
// output.
#include <fcntl.h>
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

// A closed descriptor is held on /dev/null, read-only: a write to a closed
// standard output then fails as it would have.
int hold_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is taken, which is this one.
        int held = open("/dev/null", O_RDONLY);
        if (held < 0) return errno;
        if (held != fd) return EBADF;
    }
    return 0;
}

}  // namespace incdeps::os
