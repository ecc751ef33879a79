// incdeps: writes make rules from the include lines of C and C++ sources.
// The entry on Windows; on POSIX systems it is main.cpp.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "os.h"
#include "run.h"
#include "utf16.h"

// Windows hands a program its command line unexpanded; this asks the C
// runtime's start-up to expand wildcard patterns among the arguments into the
// matching names (dot files and directories included, unlike a POSIX shell).
// (MSVC builds link wsetargv.obj for it.)
extern "C" {
int _dowildcard = -1;
}

// The arguments come in UTF-16 (wmain, linked with -municode) and the run
// takes them in UTF-8; os_win32.cpp gives every path back to the system in
// UTF-16, so no name is mapped to another file by a code page. An argument
// that is not well-formed UTF-16 names no file: it is refused, shown with
// U+FFFD in place of the lone surrogate, in a text of its own (C runtimes
// word EILSEQ differently: Wine's as the GNU C library does).
int wmain(int argc, wchar_t** wargv) {
    if (int error = incdeps::os::prepare_standard_streams()) return error;
    std::vector<std::string> words;
    std::vector<char*> args;
    try {
        words.resize(argc);
        for (int i = 0; i < argc; ++i) {
            const std::u16string text(wargv[i], wargv[i] + std::wcslen(wargv[i]));
            if (!incdeps::utf8_from_utf16(text, words[i])) {
                std::fprintf(stderr, "%s: Illegal byte sequence\n", words[i].c_str());
                return EILSEQ;
            }
            args.push_back(words[i].data());
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "incdeps: %s\n", std::strerror(ENOMEM));
        return ENOMEM;
    }
    return incdeps::run(args, stdout, stderr);
}
