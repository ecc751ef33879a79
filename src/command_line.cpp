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

#ifdef _WIN32
// Windows folds case and drops trailing dots and blanks from file names, and
// gives files short names too ("A.C" and "a.c." are "a.c"), so names cannot
// tell two files apart there: every source is compared as a file.
bool may_be_same_file(const char*, const char*) { return true; }
#else
const char* last_component(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Paths that end in different file names are different files (hard and
// symbolic links under another name aside).
bool may_be_same_file(const char* a, const char* b) {
    return std::strcmp(last_component(a), last_component(b)) == 0;
}
#endif

// Whether writing `out_path` would empty one of the sources: the same name,
// or the same existing file under another name that may be its name.
bool output_is_source(const command_line& cl) {
    for (const char* source : cl.sources) {
        if (std::strcmp(source, cl.out_path) == 0) return true;
        if (!may_be_same_file(source, cl.out_path)) continue;
        std::error_code ec;
        if (std::filesystem::equivalent(cl.out_path, source, ec)) return true;
    }
    return false;
}

// Reads one source into its rule. Returns 0 or an error number.
int add_rule(std::FILE* out, const char* source) {
    begin_rule(out, object_name(source));
    std::FILE* src = std::fopen(source, "rb");
    if (src == nullptr) return errno;
    std::setvbuf(src, nullptr, _IONBF, 0);  // reads go straight into our block
    int error = scan_includes(src, out);
    std::fclose(src);
    if (error == 0) end_rule(out);
    return error;
}

// The error number of a failed write on `out`, or 0. Asked right after the
// writes, while errno still holds it: a C runtime that writes a formatted line
// at once (Windows' does on standard output) tells nothing more when the
// stream is flushed later.
int write_error(std::FILE* out) {
    if (!std::ferror(out)) return 0;
    return errno != 0 ? errno : EIO;
}

// Pushes the output out and closes it if it is a file. `earlier` is the error
// number of a write that already failed, or 0. Returns 0 or an error number.
int finish(std::FILE* out, bool is_file, int earlier) {
    errno = 0;
    bool failed = std::fflush(out) != 0 || std::ferror(out) != 0;
    int error = earlier != 0 ? earlier : errno;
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
    int failed_write = write_error(out);
    for (const char* source : cl.sources) {
        if (failed_write != 0) break;  // no use reading on; reported below
        if (int error = add_rule(out, source)) {
            report(std_err, source, error);
            if (out != std_out) std::fclose(out);
            return error;
        }
        failed_write = write_error(out);
    }
    if (cl.out_path != nullptr && failed_write == 0) write_self_rule(out, cl.out_path, cl.sources);

    if (int error = finish(out, out != std_out, failed_write))
        return report(std_err, cl.out_path ? cl.out_path : "standard output", error);
    return 0;
}

}  // namespace incdeps
