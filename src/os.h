// What differs between operating systems: reading sources, opening the
// output, and the standard descriptors. One implementation per platform,
// chosen by the build: os_posix.cpp, os_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdio>

namespace incdeps::os {

// Opens a source for reading, in binary: no byte is translated and none ends
// the source early. Returns a descriptor, or -1 with errno set.
int open_source(const char* path);

// Reads at most `size` bytes of an open source into `buf`. Returns how many
// were read, 0 at the end of the source, or -1 with errno set.
long read_source(int source, char* buf, std::size_t size);

void close_source(int source);

// Creates or empties the output file and opens it for writing. Returns the
// stream, or nullptr with errno set.
std::FILE* open_output(const char* path);

// Whether a path may begin with a drive letter ("C:\", "C:/"), whose colon
// is then part of the name (make_names.h).
extern const bool drive_letters;

// Makes sure that descriptors 0, 1 and 2 are open before the run opens any
// file, so that no file the run opens takes the place of one. Returns 0, or
// the error number of a failure to do so.
int hold_standard_descriptors();

}  // namespace incdeps::os
