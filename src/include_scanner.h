// The include scanner: finds the names of a source's include lines written
// with double quotes.
#pragma once

#include <cstddef>
#include <cstdio>

namespace incdeps {

// How many bytes of a source are read at a time, at most.
inline constexpr std::size_t largest_block = 64 * 1024;

// What ended a scan: the end of the source (both 0), or the error number of
// the read or the write that failed; and whether the first read had to wait
// for the source's bytes to be fetched (os::first_read).
struct scan_result {
    int read_error = 0;
    int write_error = 0;
    bool waited = false;
};

// Reads the source open on descriptor `src` (see os.h) from where it stands
// to its end, at most `block` bytes at a time (1 to largest_block), and
// writes the name of every include line written with double quotes to `out`
// with add_prerequisite, in the order of the lines; names that make would
// not read back as exactly that one file name are left out (make_names.h).
// A failed read or write ends the scan at once.
scan_result scan_includes(int src, std::FILE* out, std::size_t block = largest_block);

}  // namespace incdeps
