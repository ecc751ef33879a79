// incdeps: writes make rules from the include lines of C and C++ sources.
#include <cstdio>
#include <span>

#include "command_line.h"

int main(int argc, char** argv) {
    return incdeps::run(std::span<char* const>(argv, argc), stdout, stderr);
}
