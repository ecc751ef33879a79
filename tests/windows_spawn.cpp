// A Windows program that starts another with arguments in UTF-16, where
// "\uXXXX" stands for the 16-bit unit XXXX (hexadecimal), so that a test can
// hand a program what Wine cannot pass from a Linux command line: a surrogate
// without its pair; and, with --stdout=rw:FILE or --stdout=append:FILE, with
// its standard output a handle on FILE that Windows opened (a Linux
// descriptor handed through Wine shows the program no file information). No
// argument may hold a blank or a double quote (nothing is quoted). Exits with
// the program's status.
//   windows_spawn [--stdout=rw:FILE|--stdout=append:FILE] PROGRAM ARG...
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h first
#include <fcntl.h>
#include <io.h>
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

// Makes descriptor 1, which the program started inherits, a handle on
// `file`, opened for reading and writing or for appending. Returns false on
// failure.
bool standard_output_on(const std::wstring& how) {
    const bool append = how.rfind(L"append:", 0) == 0;
    if (!append && how.rfind(L"rw:", 0) != 0) return false;
    const std::wstring file = how.substr(how.find(L':') + 1);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const HANDLE h =
        CreateFileW(file.c_str(), append ? FILE_APPEND_DATA : GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    return fd >= 0 && _dup2(fd, 1) == 0;
}

int wmain(int argc, wchar_t** argv) {
    int first = 1;
    if (argc > 1 && std::wcsncmp(argv[1], L"--stdout=", 9) == 0) {
        if (!standard_output_on(argv[1] + 9)) {
            std::fprintf(stderr, "windows_spawn: cannot open %ls\n", argv[1] + 9);
            return 125;
        }
        first = 2;
    }
    if (argc <= first) {
        std::fprintf(
            stderr,
            "usage: windows_spawn [--stdout=rw:FILE|--stdout=append:FILE] PROGRAM ARG...\n");
        return 125;
    }
    std::vector<std::wstring> words;
    for (int i = first; i < argc; ++i) words.push_back(unescaped(argv[i]));
    std::vector<const wchar_t*> args;
    for (const std::wstring& word : words) args.push_back(word.c_str());
    args.push_back(nullptr);
    const intptr_t status = _wspawnv(_P_WAIT, args[0], args.data());
    if (status < 0) std::perror("windows_spawn");
    return status < 0 ? 126 : static_cast<int>(status);
}
