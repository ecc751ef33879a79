// Fuzz target: whole runs of incdeps over arbitrary argument vectors, in a
// temporary directory holding a few sources, a directory and a file without a
// name extension. Every run must end with the status, the messages and the
// bytes that the classification rules and the plain scanner call for.
//
// Input: the argument vector, program name first, split on NUL bytes. Inputs
// with a name that would leave the directory (absolute, or climbing out with
// "..") are refused.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
    fs::create_directory("sub");
    put("sub/s.c", "#include \"../a.h\"\n");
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

// What follows the last "/" of a path.
std::string last_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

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
// arguments beginning with "-" are ignored, the rest are sources.
plain_command classify(const std::vector<std::string>& args) {
    plain_command cl;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-o") {
            cl.out_path.reset();
            if (i + 1 < args.size()) cl.out_path = args[++i];
        } else if (args[i].empty() || args[i][0] != '-') {
            cl.sources.push_back(args[i]);
        }
    }
    return cl;
}

// The folder that holds what a path names, as written ("." for none).
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// File names that a case-folding file system may take for one: equal
// ignoring ASCII case, or both with bytes outside ASCII.
bool may_fold_together(const std::string& a, const std::string& b) {
    auto ascii = [](const std::string& s) {
        for (unsigned char c : s)
            if (c >= 0x80) return false;
        return true;
    };
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (!ascii(a) && !ascii(b)) return true;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// Folders as the same folder: the same existing folder, or, where neither
// exists, the same text.
bool same_folder(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool a_exists = fs::exists(a, ec), b_exists = fs::exists(b, ec);
    if (a_exists != b_exists) return false;
    return a_exists ? fs::equivalent(a, b, ec) : a == b;
}

// An output is refused when a source has its name; or when a source whose
// file name may fold to the output's, in the output's folder, is the output,
// or, where the output does not exist yet, does not exist either (opening the
// output would create it). The directory holds no links.
bool is_refused(const plain_command& cl) {
    if (!cl.out_path) return false;
    const std::string& out = *cl.out_path;
    std::error_code ec;
    const bool out_exists = fs::exists(out, ec);
    for (const std::string& source : cl.sources) {
        if (source == out) return true;
        if (!may_fold_together(last_name(source), last_name(out)) ||
            !same_folder(folder_of(source), folder_of(out)))
            continue;
        if (out_exists ? fs::equivalent(out, source, ec) : !fs::exists(source, ec)) return true;
    }
    return false;
}

// The sources, read before the run, but while the output exists as the run
// will have it: a source may be reached through it ("out/" fails otherwise).
std::vector<source_bytes> read_sources(const plain_command& cl, bool refused) {
    std::error_code ec;
    const bool make_output = cl.out_path && !refused;
    const bool made = make_output && !fs::exists(*cl.out_path, ec);
    if (make_output)
        if (std::FILE* f = std::fopen(cl.out_path->c_str(), "a")) std::fclose(f);
    std::vector<source_bytes> read;
    for (const std::string& source : cl.sources) read.push_back(read_source(source));
    if (made) fs::remove(*cl.out_path, ec);
    return read;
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
// as more than a name: "NAME: WHY\n", or "".
std::string name_refusal(const plain_command& cl) {
    for (const std::string& source : cl.sources)
        if (std::string why = plain::source_refusal(source); !why.empty())
            return plain::one_line(source) + ": " + why + "\n";
    if (cl.out_path)
        if (std::string why = plain::refusal(*cl.out_path, true); !why.empty())
            return plain::one_line(*cl.out_path) + ": " + why + "\n";
    return "";
}

// Checks one run with at least one argument after the program name.
void check_run(const std::vector<std::string>& args, int status, const std::string& out,
               const std::string& err, const plain_command& cl, bool refused,
               const std::vector<source_bytes>& read) {
    const std::optional<std::string>& out_path = cl.out_path;
    const std::vector<std::string>& sources = cl.sources;
    if (refused) {
        if (status != 1 || !out.empty() || err != *out_path + ": output file is also a source\n")
            fail("refusal expected", args, err, *out_path + ": output file is also a source\n");
        return;
    }
    if (const std::string why = name_refusal(cl); !why.empty()) {
        if (status != 1 || !out.empty() || err != why)
            fail("name refusal expected", args, err, why);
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
    const bool refused = is_refused(cl);
    const std::vector<source_bytes> read = read_sources(cl, refused);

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
        check_run(args, status, out_text, err_text, cl, refused, read);
    }
    leave();
    return 0;
}
