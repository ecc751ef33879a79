// Temporary files holding given bytes, so functions that take a source's
// descriptor or a FILE* can be fed and read from memory.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// A descriptor that is closed with its holder.
class unique_fd {
public:
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(unique_fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// An anonymous file holding `bytes`, positioned at its start.
inline file_ptr file_with(std::string_view bytes) {
    file_ptr f(std::tmpfile());
    std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    std::rewind(f.get());
    return f;
}

// A descriptor reading an anonymous file that holds `bytes`, from its start.
inline unique_fd source_with(std::string_view bytes) {
    file_ptr f = file_with(bytes);
    std::fflush(f.get());
    unique_fd fd(dup(fileno(f.get())));
    lseek(fd.get(), 0, SEEK_SET);
    return fd;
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
