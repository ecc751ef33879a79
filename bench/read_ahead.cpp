// The read loop with the next files asked for ahead: `read_ahead K FILE...`
// opens each file K places before its turn and tells the kernel with
// posix_fadvise(POSIX_FADV_WILLNEED) that it will be read, so that the disk
// fetches it while the files before it are read; then reads each file to its
// end in 64 KiB blocks in turn and closes it, as bench/read_loop does. One
// thread, nothing done with the bytes. K = 0 is the read loop itself. The
// reference beside incdeps on a cold page cache (bench/cold.sh).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int open_ahead(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s K [file...]\n", argv[0]);
        return 2;
    }
    const int ahead = std::atoi(argv[1]);
    const int first = 2, end = argc;
    // fds[i % ring] is file i's descriptor from the time it is opened ahead
    // until its turn.
    const int ring = ahead + 1;
    std::vector<int> fds(static_cast<std::size_t>(ring), -1);
    int opened = first;  // the next file to open
    static char block[64 * 1024];
    for (int i = first; i < end; ++i) {
        for (; opened < end && opened <= i + ahead; ++opened)
            fds[static_cast<std::size_t>(opened % ring)] = open_ahead(argv[opened]);
        const int fd = fds[static_cast<std::size_t>(i % ring)];
        if (fd < 0) {
            std::perror(argv[i]);
            return 1;
        }
        ssize_t got;
        while ((got = read(fd, block, sizeof block)) > 0) {
        }
        close(fd);
        if (got < 0) {
            std::perror(argv[i]);
            return 1;
        }
    }
    return 0;
}
