// The command line: which arguments are sources and where the output goes.
#pragma once

#include <span>
#include <vector>

namespace incdeps {

struct command_line {
    const char* out_path = nullptr;    // the value of the last -o, if any
    std::vector<const char*> sources;  // in command-line order
};

// Classifies the arguments after the program name into options, values of
// -o and sources, in one pass from left to right.
command_line classify(std::span<char* const> args);

}  // namespace incdeps
