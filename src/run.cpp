// The run: the one place that decides how a failure is reported and which
// status ends the run.
//
// Everything that can be decided from the command line is decided before
// anything is opened, so that a refusal never leaves an emptied output: the
// output guard by name first (output_guard.h), then the names make would read
// as more than file names (make_names.h; the output's folder and a source's,
// where make could make one from the other, found by stat). Then the output is
// opened without emptying it, and the file actually opened is judged against
// the sources before it is emptied (a name can change between a check and an
// open); standard output, when it is a regular file, is judged the same way.
// The sources are then read in command-line order. Once one has had to wait
// for its bytes, the system is asked to fetch the regular files among the next
// 31 meanwhile (source_window.h), each opened and closed again for the hint;
// every source is still opened at its turn, so nothing of a later source is
// read, no FIFO is opened before its turn, and a source that cannot be opened
// fails at its turn as it would without the window. A failure ends the run at
// once, a failed write included, so no further byte of a source is read; the
// error reported is the first failure's, since a later write, flush or close
// may fail otherwise, or not at all once the C library has dropped its buffer.
#include "run.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "command_line.h"
#include "dependency_file.h"
#include "include_scanner.h"
#include "make_names.h"
#include "os.h"
#include "output_guard.h"
#include "source_window.h"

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

// "NAME: WHY" on one line. A directory, which no source may be, is reported
// as one: a directory given as a source is most often the value of an
// option that takes a separate word ("-I ."), and make's reading of its
// name would not lead there.
int report_refusal(std::FILE* err, const refusal& r) {
    if (os::system_paths().stat(r.name, true).is_directory) return report(err, r.name, EISDIR);
    std::fprintf(err, "%s: %s\n", one_line(r.name).c_str(), refusal_message(r).c_str());
    return 1;
}

int report_output_is_a_source(std::FILE* err, const char* out_name) {
    std::fprintf(err, "%s: output file is also a source\n", out_name);
    return 1;
}

// A failure: its error number, and the name it is reported with.
struct failure {
    const char* name = nullptr;
    int error = 0;
};

// Reads source `i` into its rule. `out_name` is the output's name in a
// message.
failure add_rule(std::FILE* out, const char* out_name, source_window& window, std::size_t i,
                 const char* source) {
    if (int error = begin_rule(out, object_target(source))) return {out_name, error};
    const int src = window.open(i);
    if (src < 0) return {source, errno};
    const scan_result scan = scan_includes(src, out);
    os::close_source(src);
    if (scan.waited) window.read_ahead();
    if (scan.read_error != 0) return {source, scan.read_error};
    if (scan.write_error != 0) return {out_name, scan.write_error};
    if (int error = end_rule(out)) return {out_name, error};
    return {};
}

// The whole dependency file, up to the first failure.
failure write_rules(std::FILE* out, const char* out_name, const char* program,
                    const command_line& cl) {
    if (int error = write_header(out, program)) return {out_name, error};
    source_window window(cl.sources);
    for (std::size_t i = 0; i < cl.sources.size(); ++i)
        if (failure f = add_rule(out, out_name, window, i, cl.sources[i]); f.error != 0) return f;
    if (cl.out_path == nullptr) return {};
    if (int error = write_self_rule(out, cl.out_path, cl.sources)) return {out_name, error};
    return {};
}

// Pushes the output out and closes it if `close`. Returns 0 or an error
// number.
int finish(std::FILE* out, bool close) {
    int error = 0;
    if (std::fflush(out) != 0)
        error = errno != 0 ? errno : EIO;
    else if (std::ferror(out))
        error = EIO;
    if (close && std::fclose(out) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    return error;
}

// Whether the file open on `fd` is one of the sources: the output's guard
// once it is open. `out_path` is the path it was opened by, nullptr for
// standard output, which is judged only when it is a regular file. The file
// the guard judged by name (`judged`), or one the run created and nothing
// else links to, needs no second look.
guard_verdict check_open_output(int fd, const char* out_path, const command_line& cl,
                                const os::path_facts& judged = {}, bool created = false) {
    const os::path_facts opened = os::describe_open_file(fd);
    if (opened.error != 0 || (out_path == nullptr && !opened.is_regular)) return {};
    if ((judged.has_id && opened.has_id && judged.id == opened.id) ||
        (created && opened.links == 1))
        return {};
    std::string path;
    const bool known = os::path_to_open_file(fd, path) == 0;
    return check_opened(opened, known ? path.c_str() : nullptr, out_path, cl.sources);
}

// Opens the output named with -o and judges the file opened, which the
// guard judged by name as `judged`; empties it only then. Returns the
// stream, or nullptr once the failure is reported (`status`).
std::FILE* open_output(std::FILE* err, const command_line& cl, const os::path_facts& judged,
                       int& status) {
    bool created = false;
    const int fd = os::open_output(cl.out_path, created);
    if (fd < 0) {
        status = report(err, cl.out_path, errno);
        return nullptr;
    }
    const guard_verdict guard = check_open_output(fd, cl.out_path, cl, judged, created);
    if (guard.refused) {
        os::remove_output(fd, cl.out_path, created);
        status = report_output_is_a_source(err, cl.out_path);
        return nullptr;
    }
    std::FILE* out = os::empty_output(fd);
    if (out == nullptr) status = report(err, cl.out_path, errno);
    return out;
}

// What the system says of the folder `folder` ("" the working folder).
os::path_facts folder_facts(const std::string& folder) {
    return os::system_paths().stat(folder.empty() ? "." : folder.c_str(), true);
}

// Whether the folders `a` and `b` are one file, as the system finds them,
// links followed: unknown where it tells files apart by no number; missing
// where either is not found (a source or an output there fails the run,
// which then ends on it at once: ends_on_a_missing_folder).
folder_match same_folder(const std::string& a, const std::string& b) {
    const os::path_facts a_facts = folder_facts(a), b_facts = folder_facts(b);
    if (a_facts.error != 0 || b_facts.error != 0) return folder_match::missing;
    if (!a_facts.has_id || !b_facts.has_id) return folder_match::unknown;
    return a_facts.id == b_facts.id ? folder_match::one : folder_match::two;
}

// Where the output was refused beside a source (same_folder), and the
// source or the output's folder cannot be found, or the folder of the file
// the output's links lead to, the run fails on that as it would later,
// before the output is opened: the error number reported, or 0.
int ends_on_a_missing_folder(std::FILE* err, const refusal& r, const guard_verdict& guard) {
    if (r.rule != make_rule::output_made_from_source &&
        r.rule != make_rule::source_made_from_output &&
        r.rule != make_rule::object_made_from_output)
        return 0;
    if (const int error = os::system_paths().stat(r.found.c_str(), true).error; error != 0)
        return report(err, r.found.c_str(), error);
    const std::string_view out(r.name);
    if (const int error = folder_facts(std::string(out.substr(0, out.rfind('/') + 1))).error;
        error != 0)
        return report(err, r.name, error);
    if (!guard.link_targets.empty()) {
        const std::string_view target = guard.link_targets.back();
        if (const int error =
                folder_facts(std::string(target.substr(0, target.rfind('/') + 1))).error;
            error != 0)
            return report(err, r.name, error);
    }
    return 0;
}

}  // namespace

int run(std::span<char* const> args, std::FILE* std_out, std::FILE* std_err) {
    const char* program = !args.empty() && args[0] != nullptr ? args[0] : "incdeps";
    if (args.size() < 2) {
        std::fprintf(std_err, "usage: %s [args] <file(s)>\n", program);
        return 1;
    }
    try {
        const command_line cl = classify(args);
        guard_verdict guard;
        if (cl.out_path != nullptr) {
            guard = check_output(cl.out_path, cl.sources);
            if (guard.refused) return report_output_is_a_source(std_err, cl.out_path);
            if (guard.error != 0) return report(std_err, guard.source, guard.error);
        }
        if (const refusal r = first_refusal(cl.sources, cl.out_path, os::drive_letters, same_folder,
                                            guard.link_targets);
            r.name) {
            const int status = ends_on_a_missing_folder(std_err, r, guard);
            return status != 0 ? status : report_refusal(std_err, r);
        }

        std::FILE* out = std_out;
        const char* out_name = "standard output";
        if (cl.out_path != nullptr) {
            int status = 0;
            if ((out = open_output(std_err, cl, guard.output, status)) == nullptr) return status;
            out_name = cl.out_path;
        } else if (const int fd = os::file_descriptor(std_out);
                   fd >= 0 && check_open_output(fd, nullptr, cl).refused) {
            return report_output_is_a_source(std_err, out_name);
        }
        failure failed = write_rules(out, out_name, program, cl);
        // The process's standard output is closed too: some file systems (NFS,
        // FUSE over quota) report a failed write only when the file is closed.
        const int close_error = finish(out, out != std_out || out == stdout);
        if (failed.error == 0 && close_error != 0) failed = {out_name, close_error};
        return failed.error == 0 ? 0 : report(std_err, failed.name, failed.error);
    } catch (const std::bad_alloc&) {
        return report(std_err, program, ENOMEM);
    }
}

}  // namespace incdeps
