// The include scanner: finds the names of a source's include lines written
// with double quotes.
#pragma once

#include <cstddef>
#include <cstdio>

namespace incdeps {

// How many bytes of a source are read at a time, at most.
inline constexpr std::size_t default_block = 64 * 1024;

// Reads `src` from where it stands to its end, `block` bytes at a time (1 to
// default_block), and writes the name of every include line written with
// double quotes to `out` with add_prerequisite, in the order of the lines.
// Returns 0 at the end of the source, or the error number of a failed read.
int scan_includes(std::FILE* src, std::FILE* out, std::size_t block = default_block);

}  // namespace incdeps
