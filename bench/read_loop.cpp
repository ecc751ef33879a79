// The bare cost of reading the sources: opens each file named on the command
// line, reads it to its end in 64 KiB blocks and closes it, doing nothing
// else. incdeps is timed against this.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    static char block[64 * 1024];
    for (int i = 1; i < argc; ++i) {
        int fd = open(argv[i], O_RDONLY);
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
