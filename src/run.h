// One run of the tool, from the argument vector to the exit status.
#pragma once

#include <cstdio>
#include <span>

namespace incdeps {

// One whole run over the argument vector `args` (program name first), writing
// to `std_out` and `std_err` in place of the standard streams. Returns the
// exit status; every failure is reported here, on `std_err`.
int run(std::span<char* const> args, std::FILE* std_out, std::FILE* std_err);

}  // namespace incdeps
