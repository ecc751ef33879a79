// The scanner alone, over sources held in memory: bytes per second for
// typical C, a source of include lines only, very long lines and CR LF line
// ends, next to the bare cost of reading the same bytes out of an anonymous
// file and of finding every line end in them.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "include_scanner.h"

namespace {

constexpr std::size_t source_size = 4 << 20;

// A C file in the proportions of the Linux tree: about 27 bytes a line, a
// directive every 30 lines, a quoted include every 360 lines, and now and
// then a "#" inside a line.
std::string typical_c(const char* line_end = "\n") {
    std::string source;
    for (int unit = 0; source.size() < source_size; ++unit) {
        std::string n = std::to_string(unit);
        const std::string directives[] = {
            "#include \"regs" + n + ".h\"", "#define REG_" + n + "_OFFSET\t0x" + n,
            "#ifdef CONFIG_DEBUG_" + n,     "#endif",
            "#include <linux/kernel.h>",    "#if IS_ENABLED(CONFIG_PM)",
        };
        const std::string lines[] = {
            "/*",
            " * Register access, part " + n + ".",
            " */",
            directives[unit % 12 == 0 ? 0 : 1 + unit % 5],
            "",
            "static int read_reg" + n + "(struct dev *d, int reg)",
            "{",
            "\tint value = readl(d->base + reg);",
            "",
            "\tif (value < 0)",
            unit % 4 == 0 ? "\t\treturn -EIO;  /* # of retries exceeded */" : "\t\treturn -EIO;",
            "\treturn value & 0xff;",
            "}",
            "",
            "static void dump" + n + "(struct dev *d)",
            "{",
            "\tpr_debug(\"%s: %d\\n\", d->name, d->id);",
            "\tpr_debug(\"%s: base %p\\n\", d->name, d->base);",
            "}",
            "",
            "static const struct ops ops" + n + " = {",
            "\t.read = read_reg" + n + ",",
            "\t.write = write_reg" + n + ",",
            "\t.dump = dump" + n + ",",
            "};",
            "",
            "static int probe" + n + "(struct dev *d)",
            "{",
            "\treturn register_ops(d, &ops" + n + ");",
            "}",
        };
        for (const std::string& line : lines) source += line + line_end;
    }
    return source;
}

std::string include_lines() {
    std::string source;
    for (int i = 0; source.size() < source_size; ++i)
        source += "#include \"subsystem/header_" + std::to_string(i) + ".h\"\n";
    return source;
}

// Lines of 1 MiB with a "#" every 97 bytes: none of them where a piece
// begins, so every one costs a look back for the start of its line.
std::string long_lines() {
    std::string source;
    while (source.size() < source_size) {
        std::string line(1 << 20, 'x');
        for (std::size_t i = 50; i < line.size(); i += 97) line[i] = '#';
        source += line + "\n";
    }
    return source;
}

// An anonymous file in memory holding `source`, read from its start by
// each iteration as incdeps reads a source file from the page cache.
int memory_source(const std::string& source) {
    const int fd = memfd_create("source", 0);
    if (fd < 0 || write(fd, source.data(), source.size()) != static_cast<ssize_t>(source.size()))
        std::abort();
    return fd;
}

void scan(benchmark::State& state, const std::string& source) {
    std::FILE* out = std::fopen("/dev/null", "w");
    const int src = memory_source(source);
    for (auto _ : state) {
        lseek(src, 0, SEEK_SET);
        benchmark::DoNotOptimize(incdeps::scan_includes(src, out, state.range(0)));
    }
    close(src);
    std::fclose(out);
    state.SetBytesProcessed(state.iterations() * source.size());
}

void copy_only(benchmark::State& state, const std::string& source) {
    static char block[incdeps::largest_block];
    const int src = memory_source(source);
    for (auto _ : state) {
        lseek(src, 0, SEEK_SET);
        while (read(src, block, sizeof block) > 0) {
        }
        benchmark::ClobberMemory();
    }
    close(src);
    state.SetBytesProcessed(state.iterations() * source.size());
}

void line_ends(benchmark::State& state, const std::string& source) {
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* p = source.data();
        const char* end = p + source.size();
        while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr) {
            ++lines;
            ++p;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * source.size());
}

const std::string typical = typical_c();
const std::string typical_crlf = typical_c("\r\n");
const std::string includes = include_lines();
const std::string very_long = long_lines();

}  // namespace

BENCHMARK_CAPTURE(scan, typical_c, typical)->Arg(4 << 10)->Arg(16 << 10)->Arg(64 << 10);
BENCHMARK_CAPTURE(scan, crlf, typical_crlf)->Arg(64 << 10);
BENCHMARK_CAPTURE(scan, include_lines, includes)->Arg(64 << 10);
BENCHMARK_CAPTURE(scan, long_lines, very_long)->Arg(64 << 10);
BENCHMARK_CAPTURE(copy_only, typical_c, typical);
BENCHMARK_CAPTURE(line_ends, typical_c, typical);

BENCHMARK_MAIN();
