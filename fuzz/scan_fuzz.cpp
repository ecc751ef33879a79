// Fuzz target: the include scanner against the plain rules, on arbitrary
// bytes read in blocks of many sizes. Any difference aborts with both outputs.
//
// Input: the first byte picks the block size; the rest is the source, where
// "\x1a C B" stands for C * 8 copies of byte B (one copy for C = 0), so that
// short inputs reach long lines and the 511-byte piece boundaries.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "include_scanner.h"
#include "plain_rules.h"

namespace {

std::size_t block_size(std::uint8_t b) {
    if (b < 64) return b + 1u;                   // 1 to 64
    if (b < 128) return 503u + (b - 64) % 16;    // around one piece
    if (b < 192) return 1014u + (b - 128) % 16;  // around two pieces
    return incdeps::largest_block;
}

constexpr std::size_t max_source = 256 * 1024;  // keeps every run quick

std::string source_of(const std::uint8_t* data, std::size_t size) {
    std::string source;
    for (std::size_t i = 0; i < size && source.size() < max_source; ++i) {
        if (data[i] == 0x1a && i + 2 < size) {
            source.append(data[i + 1] == 0 ? 1 : data[i + 1] * 8u, static_cast<char>(data[i + 2]));
            i += 2;
        } else {
            source += static_cast<char>(data[i]);
        }
    }
    return source;
}

// An anonymous file in memory, reused for every input.
int memory_source() {
    static const int fd = memfd_create("source", 0);
    if (fd < 0) std::abort();
    return fd;
}

// What scan_includes writes for `source`, read `block` bytes at a time.
std::string scan(const std::string& source, std::size_t block) {
    const int src = memory_source();
    if (ftruncate(src, 0) != 0 ||
        pwrite(src, source.data(), source.size(), 0) != static_cast<ssize_t>(source.size()) ||
        lseek(src, 0, SEEK_SET) != 0)
        std::abort();
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    if (out == nullptr) std::abort();
    if (incdeps::scan_result r = incdeps::scan_includes(src, out, block);
        r.read_error != 0 || r.write_error != 0) {
        std::fprintf(stderr, "scan_includes failed: %d %d\n", r.read_error, r.write_error);
        std::abort();
    }
    std::fclose(out);
    std::string written(text, length);
    std::free(text);
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t block = block_size(data[0]);
    const std::string source = source_of(data + 1, size - 1);
    const std::string got = scan(source, block);
    const std::string want = plain::prerequisites(plain::includes(source));
    if (got != want) {
        std::fprintf(stderr,
                     "scanner and plain rules differ (block %zu, source of %zu bytes)\n"
                     "source:  \"%s\"\nscanner: \"%s\"\nplain:   \"%s\"\n",
                     block, source.size(), plain::visible(source).c_str(),
                     plain::visible(got).c_str(), plain::visible(want).c_str());
        std::abort();
    }
    return 0;
}
