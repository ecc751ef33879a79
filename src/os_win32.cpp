// The operating system, Windows: the C runtime's low-level I/O in binary mode
// for sources, its stdio for the output. See doc/windows.md.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>

#include "os.h"

namespace incdeps::os {

const bool drive_letters = true;

int open_source(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }

long read_source(int source, char* buf, std::size_t size) {
    return _read(source, buf, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
}

void close_source(int source) { _close(source); }

std::FILE* open_output(const char* path) { return std::fopen(path, "w"); }

// The C runtime reserves descriptors 0 to 2 at start-up, open or not.
int hold_standard_descriptors() { return 0; }

}  // namespace incdeps::os
