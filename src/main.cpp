// incdeps: writes make rules from the include lines of C and C++ sources.
// The entry on POSIX systems; on Windows it is main_win32.cpp.
#include <cstdio>
#include <span>

#include "os.h"
#include "run.h"

int main(int argc, char** argv) {
    if (int error = incdeps::os::prepare_standard_streams()) return error;
    return incdeps::run(std::span<char* const>(argv, argc), stdout, stderr);
}
