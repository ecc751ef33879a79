// The command line and the run: which arguments are sources, where the output
// goes, and the exit status.
#pragma once

#include <cstdio>
#include <span>
#include <vector>

namespace incdeps {

struct command_line {
    const char* out_path = nullptr;    // the value of the last -o, if any
    std::vector<const char*> sources;  // in command-line order
};

// Sorts the arguments after the program name into options, values of -o and
// sources, in one pass from left to right.
command_line classify(std::span<char* const> args);

// Makes sure that descriptors 0, 1 and 2 are open before the run opens any
// file: a closed one is held on /dev/null, read-only, so that no file takes
// its place (a write to a closed standard output then fails as it would
// have). Returns 0, or the error number of a failure to do so. Does nothing
// on Windows.
int hold_standard_descriptors();

// One whole run over the argument vector `args` (program name first), writing
// to `std_out` and `std_err` in place of the standard streams. Returns the
// exit status.
int run(std::span<char* const> args, std::FILE* std_out, std::FILE* std_err);

}  // namespace incdeps
