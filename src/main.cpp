// incdeps: writes make rules from the include lines of C and C++ sources.
// The entry on POSIX systems; on Windows it is main_win32.cpp.
#include <cstdio>
#include <cstring>
#include <span>

#include "os.h"
#include "run.h"

int main(int argc, char** argv) {
    // A closed standard descriptor that cannot be held ends the run before it
    // starts; standard error, if it is open, says why.
    if (int error = incdeps::os::prepare_standard_streams()) {
        std::fprintf(stderr, "%s: %s\n", argc > 0 ? argv[0] : "incdeps", std::strerror(error));
        return error;
    }
    return incdeps::run(std::span<char* const>(argv, argc), stdout, stderr);
}
