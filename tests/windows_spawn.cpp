// A Windows program that starts another with arguments in UTF-16, where
// "\uXXXX" stands for the 16-bit unit XXXX (hexadecimal), so that a test can
// hand a program what Wine cannot pass from a Linux command line: a surrogate
// without its pair. No argument may hold a blank or a double quote (nothing
// is quoted). Exits with the program's status.
//   windows_spawn PROGRAM ARG...
#include <process.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring unescaped(const wchar_t* arg) {
    std::wstring out;
    for (const wchar_t* p = arg; *p != L'\0'; ++p) {
        if (p[0] == L'\\' && p[1] == L'u' && std::wcslen(p) >= 6) {
            out += static_cast<wchar_t>(std::wcstoul(std::wstring(p + 2, 4).c_str(), nullptr, 16));
            p += 5;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: windows_spawn PROGRAM ARG...\n");
        return 125;
    }
    std::vector<std::wstring> words;
    for (int i = 1; i < argc; ++i) words.push_back(unescaped(argv[i]));
    std::vector<const wchar_t*> args;
    for (const std::wstring& word : words) args.push_back(word.c_str());
    args.push_back(nullptr);
    const intptr_t status = _wspawnv(_P_WAIT, args[0], args.data());
    if (status < 0) std::perror("windows_spawn");
    return status < 0 ? 126 : static_cast<int>(status);
}
