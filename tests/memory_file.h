// Temporary files holding given bytes, so functions that take a FILE* can be
// fed and read from memory.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// An anonymous file holding `bytes`, positioned at its start.
inline file_ptr file_with(std::string_view bytes) {
    file_ptr f(std::tmpfile());
    std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    std::rewind(f.get());
    return f;
}

// Everything written to `f`, from its start.
inline std::string contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string bytes;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, f)) bytes.append(chunk, n);
    return bytes;
}
