// Command line and run.
//
// Arguments that begin with "-" are options and have no effect, except "-o",
// whose following argument, whatever it looks like, is the output path; the
// last -o decides, and a -o with nothing after it sets the output back to
// standard output. Every other argument is a source. Classification is done
// before anything is opened.
//
// Exit statuses: 0 when the run completes, 1 for a usage error or an output
// that is also a source, and the C library's error number when a file cannot
// be opened, read or written. A failure ends the run at once; what was already
// written stays written, so a failed source leaves its rule head without a
// line end.
#include "command_line.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "dependency_file.h"
#include "include_scanner.h"

namespace incdeps {

namespace {

// perror's form, to any stream: "NAME: MESSAGE", or MESSAGE alone for an
// empty name.
int report(std::FILE* err, const char* name, int error) {
    if (error == 0) error = EIO;
    if (name[0] != '\0')
        std::fprintf(err, "%s: %s\n", name, std::strerror(error));
    else
        std::fprintf(err, "%s\n", std::strerror(error));
    return error;
}

const char* last_component(const char* path) {
    const char* last = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/') last = p + 1;
#ifdef _WIN32
        if (*p == '\\' || *p == ':') last = p + 1;
#endif
    }
    return last;
}

// Whether writing `out_path` would empty one of the sources: the same name,
// or the same existing file under another name ending in the same component.
bool output_is_source(const command_line& cl) {
    const char* out_name = last_component(cl.out_path);
    for (const char* source : cl.sources) {
        if (std::strcmp(last_component(source), out_name) != 0) continue;
        if (std::strcmp(source, cl.out_path) == 0) return true;
        std::error_code ec;
        if (std::filesystem::equivalent(cl.out_path, source, ec)) return true;
    }
    return false;
}

// Reads one source into its rule. Returns 0 or an error number.
int add_rule(std::FILE* out, const char* source) {
    begin_rule(out, object_name(source));
#ifndef _WIN32
    // A file descriptor rather than a stream: over the many small files of a
    // source tree, a stream's setup and teardown cost about as much as the
    // scan itself.
    int fd = open(source, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = scan_includes(fd, out);
    close(fd);
#else
    std::FILE* src = std::fopen(source, "rb");
    if (src == nullptr) return errno;
    std::setvbuf(src, nullptr, _IONBF, 0);  // reads go straight into our block
    int error = scan_includes(src, out);
    std::fclose(src);
#endif
    if (error == 0) end_rule(out);
    return error;
}

// Pushes the output out and closes it if it is a file. Returns 0 or an error
// number.
int finish(std::FILE* out, bool is_file) {
    errno = 0;
    bool failed = std::fflush(out) != 0 || std::ferror(out) != 0;
    int error = errno;
    if (is_file && std::fclose(out) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    return failed ? (error != 0 ? error : EIO) : 0;
}

}  // namespace

command_line classify(std::span<char* const> args) {
    command_line cl;
    std::vector<unsigned char> skip_arg(args.size(), 0);
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (skip_arg[i] || args[i][0] != '-') continue;
        skip_arg[i] = 1;
        if (std::strcmp(args[i], "-o") != 0) continue;
        if (i + 1 < args.size()) {
            cl.out_path = args[i + 1];
            skip_arg[i + 1] = 1;
        } else {
            cl.out_path = nullptr;
        }
    }
    for (std::size_t i = 1; i < args.size(); ++i)
        if (!skip_arg[i]) cl.sources.push_back(args[i]);
    return cl;
}

int run(std::span<char* const> args, std::FILE* std_out, std::FILE* std_err) {
    const char* program = !args.empty() && args[0] != nullptr ? args[0] : "incdeps";
    if (args.size() < 2) {
        std::fprintf(std_err, "usage: %s [args] <file(s)>\n", program);
        return 1;
    }
    command_line cl = classify(args);
    if (cl.out_path != nullptr && output_is_source(cl)) {
        std::fprintf(std_err, "%s: output file is also a source\n", cl.out_path);
        return 1;
    }

    std::FILE* out = std_out;
    if (cl.out_path != nullptr) {
        out = std::fopen(cl.out_path, "w");
        if (out == nullptr) return report(std_err, cl.out_path, errno);
    }
    write_header(out, program);
    for (const char* source : cl.sources) {
        if (int error = add_rule(out, source)) {
            report(std_err, source, error);
            if (out != std_out) std::fclose(out);
            return error;
        }
        if (std::ferror(out)) break;  // no use reading on; reported below
    }
    if (cl.out_path != nullptr && !std::ferror(out)) write_self_rule(out, cl.out_path, cl.sources);

    if (int error = finish(out, out != std_out))
        return report(std_err, cl.out_path ? cl.out_path : "standard output", error);
    return 0;
}

}  // namespace incdeps
