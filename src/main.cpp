// incdeps: writes make rules from the include lines of C and C++ sources.
#include <cstdio>
#include <span>

#include "os.h"
#include "run.h"

#ifdef __MINGW32__
// Windows hands a program its command line unexpanded; this asks the C
// runtime's start-up to expand wildcard patterns among the arguments into the
// matching names (dot files and folders included, unlike a POSIX shell).
// (MSVC builds link setargv.obj for it.)
extern "C" {
int _dowildcard = -1;
}
#endif

int main(int argc, char** argv) {
    if (int error = incdeps::os::hold_standard_descriptors()) return error;
    return incdeps::run(std::span<char* const>(argv, argc), stdout, stderr);
}
