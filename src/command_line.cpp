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
// be opened, read or written, or memory runs out. A failure ends the run at
// once, a failed write included (no further byte of a source is read); what
// was already written stays written, so a failed source leaves its rule head,
// and the names found before the failure, without a line end. The error
// reported is that of the first failure.
#include "command_line.h"

#ifndef _WIN32
#include <fcntl.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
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

// A failure: its error number, and the name it is reported with.
struct failure {
    const char* name = nullptr;
    int error = 0;
};

// Reads one source into its rule. `out_name` is the output's name in a
// message.
failure add_rule(std::FILE* out, const char* out_name, const char* source) {
    if (int error = begin_rule(out, object_name(source))) return {out_name, error};
    std::FILE* src = std::fopen(source, "rb");
    if (src == nullptr) return {source, errno};
    std::setvbuf(src, nullptr, _IONBF, 0);  // reads go straight into the scanner's block
    scan_result scan = scan_includes(src, out);
    std::fclose(src);
    if (scan.read_error != 0) return {source, scan.read_error};
    if (scan.write_error != 0) return {out_name, scan.write_error};
    if (int error = end_rule(out)) return {out_name, error};
    return {};
}

// The whole dependency file, up to the first failure.
failure write_rules(std::FILE* out, const char* out_name, const char* program,
                    const command_line& cl) {
    if (int error = write_header(out, program)) return {out_name, error};
    for (const char* source : cl.sources)
        if (failure f = add_rule(out, out_name, source); f.error != 0) return f;
    if (cl.out_path == nullptr) return {};
    if (int error = write_self_rule(out, cl.out_path, cl.sources)) return {out_name, error};
    return {};
}

// Pushes the output out and closes it if it is a file. Returns 0 or an error
// number.
int finish(std::FILE* out, bool is_file) {
    int error = 0;
    if (std::fflush(out) != 0)
        error = errno != 0 ? errno : EIO;
    else if (std::ferror(out))
        error = EIO;
    if (is_file && std::fclose(out) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    return error;
}

}  // namespace

int hold_standard_descriptors() {
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is taken, which is this one.
        int held = open("/dev/null", O_RDONLY);
        if (held < 0) return errno;
        if (held != fd) return EBADF;
    }
#endif
    return 0;
}

command_line classify(std::span<char* const> args) {
    command_line cl;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i][0] != '-')
            cl.sources.push_back(args[i]);
        else if (std::strcmp(args[i], "-o") == 0)
            cl.out_path = i + 1 < args.size() ? args[++i] : nullptr;
    }
    return cl;
}

int run(std::span<char* const> args, std::FILE* std_out, std::FILE* std_err) {
    const char* program = !args.empty() && args[0] != nullptr ? args[0] : "incdeps";
    if (args.size() < 2) {
        std::fprintf(std_err, "usage: %s [args] <file(s)>\n", program);
        return 1;
    }
    command_line cl;
    bool refused = false;
    try {
        cl = classify(args);
        refused = cl.out_path != nullptr && output_is_source(cl);
    } catch (const std::bad_alloc&) {
        return report(std_err, program, ENOMEM);
    }
    if (refused) {
        std::fprintf(std_err, "%s: output file is also a source\n", cl.out_path);
        return 1;
    }

    std::FILE* out = std_out;
    const char* out_name = "standard output";
    if (cl.out_path != nullptr) {
        out = std::fopen(cl.out_path, "w");
        if (out == nullptr) return report(std_err, cl.out_path, errno);
        out_name = cl.out_path;
    }
    failure failed = write_rules(out, out_name, program, cl);
    int close_error = finish(out, out != std_out);
    if (failed.error == 0 && close_error != 0) failed = {out_name, close_error};
    return failed.error == 0 ? 0 : report(std_err, failed.name, failed.error);
}

}  // namespace incdeps
