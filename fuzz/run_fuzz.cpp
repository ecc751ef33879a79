// Fuzz target: whole runs of incdeps over arbitrary argument vectors, in a
// temporary directory holding a few sources, a directory, a file without a
// name extension, hard links, symbolic links of one and several hops (some
// dangling, one in a loop) and names that differ in case or by trailing dots
// and blanks. Every run must end
// with the status, the messages and the bytes that the classification rules,
// the output guard's rule and the plain scanner call for, and a run the guard
// stops must leave the output as it was.
//
// Input: the argument vector, program name first, split on NUL bytes. Inputs
// with a name that would leave the directory (absolute, or climbing out with
// "..") are refused.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "make_names.h"
#include "plain_rules.h"
#include "run.h"

namespace fs = std::filesystem;

namespace {

fs::path dir;
int home = -1;  // the directory the fuzzer was started in, where it keeps its files

// Into the temporary directory for a run, and back out of it.
void enter() {
    if (chdir(dir.c_str()) != 0) std::abort();
}
void leave() {
    if (fchdir(home) != 0) std::abort();
}

void fail(const char* what, const std::vector<std::string>& args, const std::string& got,
          const std::string& want) {
    std::fprintf(stderr, "%s\nargs:", what);
    for (const std::string& arg : args)
        std::fprintf(stderr, " \"%s\"", plain::visible(arg).c_str());
    std::fprintf(stderr, "\ngot:  \"%s\"\nwant: \"%s\"\n", plain::visible(got).c_str(),
                 plain::visible(want).c_str());
    leave();
    std::abort();
}

std::string bytes_of(const fs::path& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        while (std::size_t n = std::fread(chunk, 1, sizeof chunk, f)) bytes.append(chunk, n);
        std::fclose(f);
    }
    return bytes;
}

void put(const char* name, const std::string& bytes) {
    std::FILE* f = std::fopen(name, "wb");
    if (f == nullptr) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Empties the directory and lays out the sources again.
void lay_out() {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    put("a.c", "#include \"a.h\"\n#include <stdio.h>\n");
    put("b.c", "#include \"b$.h\"\r\n# include \"a.h\"\n#include \"a.h\"// no\n");
    put("c", "#\tinclude\t\"c d\"\n#include \"c.h\"");
    put("d.x.c", std::string(511, ' ') + "#include \"piece.h\"\n");
    put("e f.c", "");
    put("B.C", "#include \"B.h\"\n");  // not b.c on a file system that keeps case
    put("b.c. ", "");                  // nor this, which vfat would take for b.c
    fs::create_directory("sub");
    put("sub/s.c", "#include \"../a.h\"\n");
    put("sub/b.c", "#include \"sub.h\"\n");
    fs::create_directory("dir.c");
    fs::create_hard_link("a.c", "h.c");
    fs::create_symlink("a.c", "l1");     // one hop
    fs::create_symlink("sub/l3", "l2");  // three hops to a.c
    fs::create_symlink("../l1", "sub/l3");
    fs::create_symlink("../a.c", "sub/a.c");  // the file name a.c in another directory
    fs::create_symlink("new.c", "dl");        // dangling
    fs::create_symlink("sub/dl3", "dl2");     // dangling, two hops
    fs::create_symlink("../gen.c", "sub/dl3");
    fs::create_symlink("loop", "loop");
}

// A source as the plain rules read it, or the error number of the failure.
struct source_bytes {
    std::string bytes;
    int error = 0;
};

source_bytes read_source(const std::string& name) {
    source_bytes s;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) {
        s.error = errno;
        return s;
    }
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, f)) s.bytes.append(chunk, n);
    if (std::ferror(f)) s.error = errno != 0 ? errno : EIO;
    std::fclose(f);
    return s;
}

// "NAME: MESSAGE\n" as perror writes it.
std::string perror_text(const std::string& name, int error) {
    return (name.empty() ? "" : name + ": ") + std::strerror(error) + "\n";
}

// What follows the last "/" of a path, once trailing ones are dropped.
std::string file_name(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path.substr(path.rfind('/') + 1);
}

// What comes before it: "" for the current directory.
std::string directory(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path.substr(0, path.rfind('/') + 1);
}

bool leaves_dir(const std::string& name) {
    fs::path normal = fs::path(name).lexically_normal();
    return !name.empty() && (name[0] == '/' || *normal.begin() == "..");
}

struct captured {
    std::FILE* stream;
    char* text = nullptr;
    std::size_t length = 0;
    captured() : stream(open_memstream(&text, &length)) {}
    std::string close() {
        std::fclose(stream);
        std::string s(text, length);
        std::free(text);
        return s;
    }
};

// The argument vector: the input split on NUL bytes; none for no input.
std::vector<std::string> split(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    if (size != 0) args.emplace_back();
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\0')
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    return args;
}

struct plain_command {
    std::optional<std::string> out_path;
    std::vector<std::string> sources;
};

// The classification rules, plainly: the argument after each "-o" is the
// output (the last one decides, a final "-o" means standard output), other
// arguments beginning with "-" are ignored, the rest are sources, and so is
// every argument after the first "--" that is no -o's.
plain_command classify(const std::vector<std::string>& args) {
    plain_command cl;
    bool options = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (options && args[i] == "-o") {
            cl.out_path.reset();
            if (i + 1 < args.size()) cl.out_path = args[++i];
        } else if (options && args[i] == "--") {
            options = false;
        } else if (!options || args[i].empty() || args[i][0] != '-') {
            cl.sources.push_back(args[i]);
        }
    }
    return cl;
}

// File names that a file system which folds ASCII case and drops trailing
// dots and blanks takes for one.
bool one_name(std::string a, std::string b) {
    for (std::string* name : {&a, &b}) {
        while (!name->empty() && (name->back() == '.' || name->back() == ' ')) name->pop_back();
        for (char& c : *name)
            if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    }
    return a == b;
}

// A short name, as a CIFS mount may give a file: "~" and a digit.
bool short_name(const std::string& name) {
    for (std::size_t i = 0; i + 1 < name.size(); ++i)
        if (name[i] == '~' && name[i + 1] >= '0' && name[i + 1] <= '9') return true;
    return false;
}

// A file name through which a path may reach a descriptor: a number, or
// stdin, stdout, stderr ("/dev/fd/3", "/dev/stdin").
bool names_a_descriptor(const std::string& name) {
    if (name == "stdin" || name == "stdout" || name == "stderr") return true;
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// Whether a source's file name may name the file of an output's name: one
// name folded, or either with bytes outside ASCII (a case-folding file
// system folds the long s into an ASCII s, for one) unless the source's last
// byte, ASCII and none of "/", "." and a blank, differs from the output's
// last but for its trailing dots and blanks (folding never changes a last
// character that is ASCII), or either "." or ".." (a directory on the way:
// "a.c/."), or a short name.
bool may_fold_together(const std::string& path, const std::string& out) {
    const std::string source = file_name(path);
    for (const std::string& name : {source, out})
        if (name == "." || name == ".." || short_name(name)) return true;
    auto ascii = [](const std::string& s) {
        for (unsigned char c : s)
            if (c >= 0x80) return false;
        return true;
    };
    std::string kept = out;
    while (!kept.empty() && (kept.back() == '.' || kept.back() == ' ')) kept.pop_back();
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    const unsigned char last = path.empty() ? '/' : path.back();  // "a/" is no "a"
    if (ascii(out) && last < 0x80 && last != '.' && last != ' ' && last != '/' && !kept.empty() &&
        fold(last) != fold(static_cast<unsigned char>(kept.back())))
        return false;
    return !ascii(source) || !ascii(out) || one_name(source, out);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Whether `source` is, folded, not byte for byte, a name of the output in
// the same directory (the same bytes, or the same directory when looked up): one
// file to the guard, since some file systems that fold names do not show it.
bool named_alike(const std::vector<std::string>& out_paths, const std::string& source) {
    for (const std::string& path : out_paths) {
        const std::string a = directory(path), b = directory(source);
        if (file_name(path) != file_name(source) && one_name(file_name(path), file_name(source)) &&
            (a == b || same_file(a.empty() ? "." : a, b.empty() ? "." : b)))
            return true;
    }
    return false;
}

// What the guard decides: refused, failed on `source` with `error`, or
// neither.
struct guard_outcome {
    bool refused = false;
    std::string source;
    int error = 0;
};

// The paths the output goes by: its own, and along its chain of symbolic
// links the target of each; none known (every source compared) past 40
// links.
std::optional<std::vector<std::string>> output_paths(const std::string& out) {
    std::vector<std::string> paths{out};
    std::error_code ec;
    fs::path at = out;
    for (int hops = 0; fs::is_symlink(at, ec); ++hops) {
        if (hops == 40) return std::nullopt;
        const fs::path target = fs::read_symlink(at, ec);
        at = target.is_absolute() ? target : at.parent_path() / target;
        paths.push_back(at.string());
    }
    return paths;
}

// The guard's rule: a source written as the output is refused. Then, when
// the output is a file with several hard links, every source is a
// candidate; otherwise those whose file name may fold into one of the
// output's names, and those that may reach a file through a descriptor. Candidates are looked up in
// order: the first that cannot be looked up fails the run with its error, the first that is the
// output's file, or, when the output exists, has one of its names folded in the same directory,
// refuses it.
guard_outcome guard(const plain_command& cl) {
    if (!cl.out_path) return {};
    const std::string& out = *cl.out_path;
    for (const std::string& source : cl.sources)
        if (source == out) return {true, "", 0};
    struct stat out_st;
    const bool out_exists = stat(out.c_str(), &out_st) == 0;
    const auto paths = output_paths(out);
    const bool every = !paths || (out_exists && !S_ISDIR(out_st.st_mode) && out_st.st_nlink > 1);
    for (const std::string& source : cl.sources) {
        bool candidate = every || names_a_descriptor(file_name(source));
        for (std::size_t i = 0; !candidate && i < paths->size(); ++i)
            candidate = may_fold_together(source, file_name((*paths)[i]));
        if (!candidate) continue;
        struct stat st;
        if (stat(source.c_str(), &st) != 0) return {false, source, errno};
        if (out_exists && st.st_dev == out_st.st_dev && st.st_ino == out_st.st_ino)
            return {true, "", 0};
        if (out_exists && paths && named_alike(*paths, source)) return {true, "", 0};
    }
    return {};
}

// The sources, read before the run, but while the output exists as the run
// will have it: a source may be reached through it ("out/" fails otherwise).
std::vector<source_bytes> read_sources(const plain_command& cl, bool stopped) {
    std::error_code ec;
    const bool make_output = cl.out_path && !stopped;
    const bool made = make_output && !fs::exists(*cl.out_path, ec);
    if (make_output)
        if (std::FILE* f = std::fopen(cl.out_path->c_str(), "a")) std::fclose(f);
    // What was created: the output, or where its dangling link led.
    const fs::path created = made ? fs::canonical(*cl.out_path, ec) : fs::path();
    std::vector<source_bytes> read;
    for (const std::string& source : cl.sources) read.push_back(read_source(source));
    if (!created.empty()) fs::remove(created, ec);
    return read;
}

// Every name in the directory with what it holds: a file's bytes, a link's
// target, or that it is a directory.
std::map<std::string, std::string> listing() {
    std::map<std::string, std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        if (it->is_symlink(ec))
            names[path] = "-> " + fs::read_symlink(path, ec).string();
        else
            names[path] = it->is_directory(ec) ? "(directory)" : bytes_of(path);
    }
    return names;
}

// What a run writes by the rules, up to and including the rule head of the
// first source that cannot be read, whose index goes to `bad`.
std::string expected_output(const std::string& program, const plain_command& cl,
                            const std::vector<source_bytes>& read,
                            std::optional<std::size_t>& bad) {
    std::string want = "# auto-generated by " + plain::one_line(program) + " - do not edit\n\n";
    for (std::size_t i = 0; i < cl.sources.size(); ++i) {
        want += plain::as_written(plain::object_name(cl.sources[i])) + ":";
        if (read[i].error != 0) {
            bad = i;
            return want;
        }
        want += plain::prerequisites(plain::includes(read[i].bytes)) + "\n\n";
    }
    if (cl.out_path) {
        want += plain::as_written(*cl.out_path) + ":";
        for (const std::string& source : cl.sources) want += " " + plain::as_written(source);
        want += "\n";
    }
    return want;
}

// The refusal of the first source, else of the output, that make would read
// as more than a name, by the tool's own rules (which the make tests prove
// against make itself): "NAME: WHY\n" and status 1, or for a directory
// "NAME: Is a directory\n" and EISDIR; or no message.
struct refusal {
    std::string message;
    int status = 0;
};
// Whether two folders ("" the working one) are one, as the file system
// finds them: missing where either is not found.
incdeps::folder_match same_folder(const std::string& a, const std::string& b) {
    std::error_code ec;
    const fs::path pa = a.empty() ? "." : a, pb = b.empty() ? "." : b;
    if (!fs::exists(pa, ec) || !fs::exists(pb, ec)) return incdeps::folder_match::missing;
    return fs::equivalent(pa, pb, ec) ? incdeps::folder_match::one : incdeps::folder_match::two;
}

// The targets along the output's chain of symbolic links, at most 40.
std::vector<std::string> link_targets(const std::string& out) {
    std::vector<std::string> targets;
    std::error_code ec;
    fs::path at = out;
    for (int hops = 0; hops < 40 && fs::is_symlink(at, ec); ++hops) {
        const fs::path target = fs::read_symlink(at, ec);
        if (ec) break;
        at = target.is_absolute() ? target : at.parent_path() / target;
        targets.push_back(at.string());
    }
    return targets;
}

refusal name_refusal(const plain_command& cl) {
    std::vector<const char*> sources;
    for (const std::string& source : cl.sources) sources.push_back(source.c_str());
    const std::vector<std::string> targets = cl.out_path ? link_targets(*cl.out_path)
                                                         : std::vector<std::string>();
    const incdeps::refusal r = incdeps::first_refusal(
        sources, cl.out_path ? cl.out_path->c_str() : nullptr, false, same_folder, targets);
    if (r.name == nullptr) return {};
    std::error_code ec;
    // Refused beside a source, a source or an output folder that cannot be
    // found ends the run with its error.
    if (r.rule == incdeps::make_rule::output_made_from_source ||
        r.rule == incdeps::make_rule::source_made_from_output ||
        r.rule == incdeps::make_rule::object_made_from_output) {
        struct stat st;
        if (stat(r.found.c_str(), &st) != 0) {
            const int error = errno;
            return refusal{perror_text(r.found, error), error};
        }
        const std::string out(r.name);
        const std::string folder = out.substr(0, out.rfind('/') + 1);
        if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0) {
            const int error = errno;
            return refusal{perror_text(out, error), error};
        }
        // The folder of the file the output's links lead to.
        if (!targets.empty()) {
            const std::string last = targets.back().substr(0, targets.back().rfind('/') + 1);
            if (stat(last.empty() ? "." : last.c_str(), &st) != 0) {
                const int error = errno;
                return refusal{perror_text(out, error), error};
            }
        }
    }
    if (fs::is_directory(r.name, ec)) return refusal{perror_text(r.name, EISDIR), EISDIR};
    return refusal{plain::one_line(r.name) + ": " + incdeps::refusal_message(r) + "\n", 1};
}

// Checks one run with at least one argument after the program name.
void check_run(const std::vector<std::string>& args, int status, const std::string& out,
               const std::string& err, const plain_command& cl, const guard_outcome& guarded,
               const std::vector<source_bytes>& read) {
    const std::optional<std::string>& out_path = cl.out_path;
    const std::vector<std::string>& sources = cl.sources;
    if (guarded.refused) {
        if (status != 1 || !out.empty() || err != *out_path + ": output file is also a source\n")
            fail("refusal expected", args, err, *out_path + ": output file is also a source\n");
        return;
    }
    if (guarded.error != 0) {
        const std::string want = perror_text(guarded.source, guarded.error);
        if (status != guarded.error || !out.empty() || err != want)
            fail("failure before the output expected", args, err, want);
        return;
    }
    if (const refusal why = name_refusal(cl); why.status != 0) {
        if (status != why.status || !out.empty() || err != why.message)
            fail("name refusal expected", args, err, why.message);
        return;
    }
    // A source that is the output under a name not refused reads what the
    // run wrote so far: its rules are not predicted.
    bool self_read = false;
    std::error_code ec;
    for (const std::string& source : sources)
        if (out_path && fs::equivalent(*out_path, source, ec)) self_read = true;
    if (self_read) {
        if (status != 0 && err.empty()) fail("failure without a message", args, err, "");
        return;
    }

    std::optional<std::size_t> bad;
    const std::string want = expected_output(args[0], cl, read, bad);
    const std::string written = out_path ? bytes_of(*out_path) : out;
    if (out_path && !out.empty()) fail("standard output used with -o", args, out, "");
    if (out_path && status != 0 && err == perror_text(*out_path, status)) {
        if (written.empty()) return;
        fail("output error reported but the output was written", args, written, "");
    }
    if (bad) {
        const std::string& source = sources[*bad];
        if (status != read[*bad].error || err != perror_text(source, read[*bad].error))
            fail("source error expected", args, err, perror_text(source, read[*bad].error));
    } else if (status != 0 || !err.empty()) {
        fail("success expected", args, err + " status " + std::to_string(status), "");
    }
    if (written != want) fail("output differs", args, written, want);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/incdeps-fuzz-XXXXXX";
    home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(dir, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args = split(data, size);
    if (args.size() > 256) return -1;
    for (std::size_t i = 1; i < args.size(); ++i)
        if (leaves_dir(args[i])) return -1;
    const plain_command cl = classify(args);

    enter();
    lay_out();
    const guard_outcome guarded = guard(cl);
    const bool stopped = guarded.refused || guarded.error != 0;
    const std::vector<source_bytes> read = read_sources(cl, stopped);
    const auto before = listing();

    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    captured out, err;
    const int status = incdeps::run(std::span<char* const>(argv), out.stream, err.stream);
    const std::string out_text = out.close(), err_text = err.close();

    if (args.size() < 2) {
        const std::string usage =
            "usage: " + (args.empty() ? std::string("incdeps") : args[0]) + " [args] <file(s)>\n";
        if (status != 1 || err_text != usage || !out_text.empty())
            fail("usage expected", args, err_text, usage);
    } else {
        check_run(args, status, out_text, err_text, cl, guarded, read);
        if (stopped && listing() != before)
            fail("the run was stopped, yet files changed", args, "", "");
    }
    leave();
    return 0;
}
