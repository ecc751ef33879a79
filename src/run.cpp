// The run: the one place that decides how a failure is reported and which
// status ends the run.
//
// Everything that can be decided from the command line is decided before
// anything is opened, so that a refusal never leaves an emptied output: one
// pass over each source's name first (make_names.h), whose facts serve the
// output guard, the name checks and the writer; then the guard, then the
// names. A failure ends the run at once, a failed write included, so no
// further byte of a source is read; the error reported is the first
// failure's, since a later write, flush or close may fail otherwise, or not
// at all once the C library has dropped its buffer.
#include "run.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "command_line.h"
#include "dependency_file.h"
#include "include_scanner.h"
#include "make_names.h"
#include "os.h"
#include "output_guard.h"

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

// A name from the command line that make would read as more than a name,
// and why.
struct hazardous_name {
    const char* name = nullptr;
    name_hazard hazard = name_hazard::none;
};

// The first source that make would read as more than a name, as a
// prerequisite or through its target, else the output if it would as a
// target.
hazardous_name first_hazardous_name(const command_line& cl,
                                    std::span<const source_facts> facts) {
    const bool in_last_rule = cl.out_path != nullptr;
    bool leads = true;  // every source before holds only variable modifiers
    for (std::size_t i = 0; i < cl.sources.size(); ++i) {
        if (name_hazard hazard = source_hazard(facts[i], in_last_rule, leads);
            hazard != name_hazard::none)
            return {cl.sources[i], hazard};
        leads = leads && facts[i].only_modifiers;
    }
    if (cl.out_path != nullptr)
        if (name_hazard hazard = target_hazard(cl.out_path, os::drive_letters);
            hazard != name_hazard::none)
            return {cl.out_path, hazard};
    return {};
}

// "NAME: WHY" on one line: a byte that would end it is shown as "?". A
// folder, which no source may be, is reported as one: a folder given as a
// source is most often the value of an option that takes a separate word
// ("-I ."), and make's reading of its name would not lead there.
int report_hazard(std::FILE* err, const hazardous_name& h) {
    if (os::system_paths().look_up(h.name, true).is_folder) return report(err, h.name, EISDIR);
    for (const char* p = h.name; *p != '\0'; ++p) std::fputc(ends_a_line(*p) ? '?' : *p, err);
    std::fprintf(err, ": %s\n", hazard_message(h.hazard));
    return 1;
}

// A failure: its error number, and the name it is reported with.
struct failure {
    const char* name = nullptr;
    int error = 0;
};

// Reads one source into its rule. `out_name` is the output's name in a
// message.
failure add_rule(std::FILE* out, const char* out_name, const char* source,
                 const source_facts& facts) {
    // The target, as object_name makes it, from what the pass found.
    const std::string_view stem(source, facts.stem);
    if (int error = begin_rule(out, stem, facts.dot ? "o" : "")) return {out_name, error};
    const int src = os::open_source(source);
    if (src < 0) return {source, errno};
    const scan_result scan = scan_includes(src, out);
    os::close_source(src);
    if (scan.read_error != 0) return {source, scan.read_error};
    if (scan.write_error != 0) return {out_name, scan.write_error};
    if (int error = end_rule(out)) return {out_name, error};
    return {};
}

// The whole dependency file, up to the first failure.
failure write_rules(std::FILE* out, const char* out_name, const char* program,
                    const command_line& cl, std::span<const source_facts> facts) {
    if (int error = write_header(out, program)) return {out_name, error};
    for (std::size_t i = 0; i < cl.sources.size(); ++i)
        if (failure f = add_rule(out, out_name, cl.sources[i], facts[i]); f.error != 0) return f;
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

}  // namespace

int run(std::span<char* const> args, std::FILE* std_out, std::FILE* std_err) {
    const char* program = !args.empty() && args[0] != nullptr ? args[0] : "incdeps";
    if (args.size() < 2) {
        std::fprintf(std_err, "usage: %s [args] <file(s)>\n", program);
        return 1;
    }
    command_line cl;
    std::vector<source_facts> facts;  // of each source's name, from one pass over it
    guard_verdict guard;
    try {
        cl = classify(args);
        facts.reserve(cl.sources.size());
        for (const char* source : cl.sources)
            facts.push_back(examine_source(source, os::drive_letters));
        if (cl.out_path != nullptr) guard = check_output(cl.out_path, cl.sources, facts);
    } catch (const std::bad_alloc&) {
        return report(std_err, program, ENOMEM);
    }
    if (guard.refused) {
        std::fprintf(std_err, "%s: output file is also a source\n", cl.out_path);
        return 1;
    }
    if (guard.error != 0) return report(std_err, guard.source, guard.error);
    if (const hazardous_name h = first_hazardous_name(cl, facts); h.name != nullptr)
        return report_hazard(std_err, h);

    std::FILE* out = std_out;
    const char* out_name = "standard output";
    if (cl.out_path != nullptr) {
        out = os::open_output(cl.out_path);
        if (out == nullptr) return report(std_err, cl.out_path, errno);
        out_name = cl.out_path;
    }
    failure failed = write_rules(out, out_name, program, cl, facts);
    // The process's standard output is closed too: some file systems (NFS,
    // FUSE over quota) report a failed write only when the file is closed.
    int close_error = finish(out, out != std_out || out == stdout);
    if (failed.error == 0 && close_error != 0) failed = {out_name, close_error};
    return failed.error == 0 ? 0 : report(std_err, failed.name, failed.error);
}

}  // namespace incdeps
