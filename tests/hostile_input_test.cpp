// Hostile input, end to end: binary and malformed sources, huge sources and
// argument vectors, names no one would choose, closed standard descriptors,
// resource limits and outputs that fail while an endless source is read.
// Each row states the outcome the tool promises, and is a test of its own;
// the process must never crash or hang. The rows marked huge generate
// hundreds of megabytes at run time (Huge/HostileInput.*), so that a slow
// checker can leave them out. The rows marked slow cost no disk but make the
// tool read gigabytes (Slow/HostileInput.*); $INCDEPS_SKIP_SLOW skips them.
// Failures to open or write the output, directories and names with blanks,
// "#", ":" and "$" are in end_to_end_test.cpp.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "incdeps_process.h"
#include "plain_rules.h"

namespace {

using namespace std::string_literals;

// A run and what it must give.
struct expected_run {
    std::vector<std::string> args;
    int status = 0;
    int signal = 0;  // the signal that must end the run (status -1), if one must
    std::string out, err;
    std::string file_name, file;  // the -o file, if one is written
    std::string absent;           // a file that must not be created
    const char* stdout_path = nullptr;
    std::function<void()> in_child;  // runs in the new process before incdeps
    std::function<void()> cleanup;   // runs after incdeps, whatever happened
    std::string skip;                // why the row cannot run here, if it cannot
};

struct hostile_case {
    const char* name;
    bool huge;
    // Lays out the files in `dir` and fills in the run.
    std::function<void(const fs::path& dir, expected_run& want)> make;
    bool slow = false;
};

// Writes `count` copies of `chunk` to `path` without holding them in memory.
void write_repeated(const fs::path& path, const std::string& chunk, std::size_t count) {
    std::ofstream file(path, std::ios::binary);
    for (std::size_t i = 0; i < count; ++i) file.write(chunk.data(), chunk.size());
}

// Writes one line of `size` bytes of "x", with each mark's text laid over it
// at the mark's offset, a megabyte at a time.
struct mark {
    std::size_t at;
    std::string text;
};
void write_line(const fs::path& path, std::size_t size, const std::vector<mark>& marks) {
    std::ofstream file(path, std::ios::binary);
    std::string chunk;
    for (std::size_t at = 0; at < size; at += chunk.size()) {
        chunk.assign(std::min<std::size_t>(size - at, 1 << 20), 'x');
        for (const mark& m : marks)
            for (std::size_t i = 0; i < m.text.size(); ++i)
                if (m.at + i >= at && m.at + i < at + chunk.size())
                    chunk[m.at + i - at] = m.text[i];
        file.write(chunk.data(), chunk.size());
    }
}

std::string repeated(const std::string& s, std::size_t count) {
    std::string out;
    out.reserve(s.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += s;
    return out;
}

std::string message(const std::string& name, int error) {
    return name + ": " + std::strerror(error) + "\n";
}

// In the process about to become incdeps: standard input becomes a pipe that
// a writer fills with `chunk` over and over for as long as it is read, and
// incdeps gets 20 s of processor time, so that a run that does not end fails
// instead of hanging the suite.
void endless_standard_input(const std::string& chunk) {
    int fds[2];
    if (pipe(fds) != 0) _exit(126);
    if (fork() == 0) {
        close(fds[0]);
        while (write(fds[1], chunk.data(), chunk.size()) > 0) {
        }
        _exit(0);
    }
    dup2(fds[0], 0);
    close(fds[0]);
    close(fds[1]);
    const rlimit cpu{20, 20};
    setrlimit(RLIMIT_CPU, &cpu);
}

// In the process about to become incdeps: standard output becomes a pipe
// whose reading end is already closed.
void standard_output_into_a_closed_pipe() {
    int fds[2];
    if (pipe(fds) != 0) _exit(126);
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
}

void limit(int resource, rlim_t bytes) {
    const rlimit lim{bytes, bytes};
    if (setrlimit(resource, &lim) != 0) _exit(126);
}

// The usual sources of the rows below: a.c includes a.h.
void a_c(const fs::path& dir) { write_file(dir / "a.c", "#include \"a.h\"\n"); }
const std::string a_rule = "a.o: a.h\n\n";

constexpr const char* wrapped = "a wrapper command holds descriptors and limits of its own";

const hostile_case cases[] = {
    {"random binary bytes", false,
     [](const fs::path& dir, expected_run& want) {
         std::mt19937 rng(4);
         std::string bytes(1 << 20, '\0');
         for (char& c : bytes) c = static_cast<char>(rng());
         // Binary data with include lines at the start of lines, as in an archive.
         for (std::size_t at = 1000; at + 64 < bytes.size(); at += 100000)
             bytes.replace(at, 17, "\n#include \"b.h\"\n");
         write_file(dir / "blob.bin", bytes);
         want.args = {"blob.bin"};
         want.status = 0;
         want.out = header() + "blob.o:" + plain::prerequisites(plain::includes(bytes)) + "\n\n";
         EXPECT_NE(want.out.find(" b.h"), std::string::npos);
     }},
    {"NUL, 0x01 and 0xFF bytes inside include lines", false,
     [](const fs::path& dir, expected_run& want) {
         write_file(dir / "n.c",
                    "#include \"a\0b.h\"\n#\0include \"c.h\"\n#include \xff\"d.h\"\n"
                    "#include \"\xff\xfe\"\r\n#include\t\"\x01\"\n"s);
         want.args = {"n.c"};
         want.status = 0;
         want.out = header() + "n.o: \xff\xfe \x01\n\n"s;
     }},
    {"empty file", false,
     [](const fs::path& dir, expected_run& want) {
         write_file(dir / "e.c", "");
         want.args = {"e.c", "e.c"};
         want.status = 0;
         want.out = header() + "e.o:\n\ne.o:\n\n";
     }},
    {"a file that is only a hash", false,
     [](const fs::path& dir, expected_run& want) {
         write_file(dir / "h.c", "#");
         want.args = {"h.c"};
         want.status = 0;
         want.out = header() + "h.o:\n\n";
     }},
    {"names that are not UTF-8", false,
     [](const fs::path& dir, expected_run& want) {
         write_file(dir / "\xff\xfe\xc3).c", "#include \"\xe2\x82.h\"\n#include \"\xc0\xaf.h\"\n");
         want.args = {"-o", "\x80.mk", "\xff\xfe\xc3).c"};
         want.status = 0;
         want.file_name = "\x80.mk";
         want.file =
             header() + "\xff\xfe\xc3).o: \xe2\x82.h \xc0\xaf.h\n\n\x80.mk: \xff\xfe\xc3).c\n";
     }},
    {"a source name longer than a file name may be", false,
     [](const fs::path& dir, expected_run& want) {
         write_file(dir / "a.c", "#include \"a.h\"\n");
         const std::string name(300, 'n');
         want.args = {"a.c", name + ".c"};
         want.status = ENAMETOOLONG;
         want.out = header() + "a.o: a.h\n\n" + name + ".o:";
         want.err = message(name + ".c", ENAMETOOLONG);
     }},
    {"a source that is a symbolic link to itself", false,
     [](const fs::path& dir, expected_run& want) {
         fs::create_symlink("loop.c", dir / "loop.c");
         want.args = {"loop.c"};
         want.status = ELOOP;
         want.out = header() + "loop.o:";
         want.err = message("loop.c", ELOOP);
     }},
    {"a device as a source", false,
     [](const fs::path&, expected_run& want) {
         want.args = {"/dev/null", "-o"};
         want.status = 0;
         want.out = header() + "/dev/null:\n\n";
     }},
    {"a 200 MB source that is one line with no line end", true,
     [](const fs::path& dir, expected_run& want) {
         // Include lines at the start of pieces 1,000 and 390,000 count; the
         // one a byte past the start of piece 2,000 does not.
         write_line(dir / "one-line.c", 200'000'000,
                    {{511 * 1000, "#include \"1.h\" "},
                     {511 * 2000 + 1, "#include \"2.h\""},
                     {511 * 390'000, "#include \"3.h\" "}});
         want.args = {"one-line.c"};
         want.status = 0;
         want.out = header() + "one-line.o: 1.h 3.h\n\n";
     }},
    {"a million include lines", true,
     [](const fs::path& dir, expected_run& want) {
         write_repeated(dir / "m.c", "#include \"x.h\"\n", 1'000'000);
         want.args = {"m.c"};
         want.status = 0;
         want.out = header() + "m.o:" + repeated(" x.h", 1'000'000) + "\n\n";
     }},
    {"50,000 arguments, -o last", true,
     [](const fs::path& dir, expected_run& want) {
         a_c(dir);
         for (int i = 0; i < 25'000; ++i) {
             want.args.push_back("-DN=" + std::to_string(i));
             want.args.push_back("a.c");
         }
         want.args.push_back("-o");
         want.args.push_back("deps.mk");
         want.status = 0;
         want.file_name = "deps.mk";
         want.file =
             header() + repeated(a_rule, 25'000) + "deps.mk:" + repeated(" a.c", 25'000) + "\n";
     }},
    // Closed standard descriptors: the output must not be opened as one of
    // them, nor reach one through a path, where a message or the rules would
    // land in the wrong file.
    {"standard input closed", false,
     [](const fs::path& dir, expected_run& want) {
         if (!wrapper().empty()) want.skip = wrapped;
         a_c(dir);
         want.in_child = [] { close(0); };
         want.args = {"-o", "out.mk", "a.c"};
         want.file_name = "out.mk";
         want.file = header() + a_rule + "out.mk: a.c\n";
     }},
    {"standard output closed, with -o", false,
     [](const fs::path& dir, expected_run& want) {
         if (!wrapper().empty()) want.skip = wrapped;
         a_c(dir);
         want.in_child = [] { close(1); };
         want.args = {"-o", "out.mk", "a.c"};
         want.file_name = "out.mk";
         want.file = header() + a_rule + "out.mk: a.c\n";
     }},
    {"standard output closed, without -o", false,
     [](const fs::path& dir, expected_run& want) {
         if (!wrapper().empty()) want.skip = wrapped;
         a_c(dir);
         want.in_child = [] { close(1); };
         want.args = {"a.c"};
         want.status = EBADF;
         want.err = message("standard output", EBADF);
     }},
    {"standard error closed, a source missing", false,
     [](const fs::path& dir, expected_run& want) {
         if (!wrapper().empty()) want.skip = wrapped;
         a_c(dir);
         want.in_child = [] { close(2); };
         want.args = {"-o", "out.mk", "a.c", "missing.c"};
         want.status = ENOENT;
         want.file_name = "out.mk";
         want.file = header() + a_rule + "missing.o:";
     }},
    {"all three closed, a source missing", false,
     [](const fs::path& dir, expected_run& want) {
         if (!wrapper().empty()) want.skip = wrapped;
         a_c(dir);
         want.in_child = [] {
             for (int fd = 0; fd <= 2; ++fd) close(fd);
         };
         want.args = {"-o", "out.mk", "a.c", "missing.c"};
         want.status = ENOENT;
         want.file_name = "out.mk";
         want.file = header() + a_rule + "missing.o:";
     }},
    {"standard output closed, written through /dev/stdout", false,
     [](const fs::path& dir, expected_run& want) {
         // The held descriptor is a directory: no path opens it for writing.
         if (!wrapper().empty()) want.skip = wrapped;
         a_c(dir);
         want.in_child = [] { close(1); };
         want.args = {"-o", "/dev/stdout", "a.c"};
         want.status = EISDIR;
         want.err = message("/dev/stdout", EISDIR);
     }},
    {"standard error closed, written through /dev/stderr", false,
     [](const fs::path& dir, expected_run& want) {
         if (!wrapper().empty()) want.skip = wrapped;
         a_c(dir);
         want.in_child = [] { close(2); };
         want.args = {"-o", "/dev/stderr", "a.c"};
         want.status = EISDIR;
     }},
    {"standard input and error closed, one descriptor allowed", false,
     [](const fs::path& dir, expected_run& want) {
         // Standard error cannot be held: the run ends before anything is
         // written, not with a.c, which could not be opened either.
         if (!plain_process()) want.skip = "the limit would bind the wrapper or sanitizer";
         a_c(dir);
         want.in_child = [] {
             close(0);
             close(2);
             limit(RLIMIT_NOFILE, 1);
         };
         want.args = {"a.c"};
         want.status = EMFILE;
     }},
    {"standard input and output closed, one descriptor allowed", false,
     [](const fs::path& dir, expected_run& want) {
         // Standard output cannot be held: standard error says why.
         if (!plain_process()) want.skip = "the limit would bind the wrapper or sanitizer";
         a_c(dir);
         want.in_child = [] {
             close(0);
             close(1);
             limit(RLIMIT_NOFILE, 1);
         };
         want.args = {"a.c"};
         want.status = EMFILE;
         want.err = message(program_name(), EMFILE);
     }},
    {"standard input closed, read through /dev/stdin", false,
     [](const fs::path& dir, expected_run& want) {
         if (!wrapper().empty()) want.skip = wrapped;
         a_c(dir);
         want.in_child = [] { close(0); };
         want.args = {"a.c", "/dev/stdin"};
         want.status = EISDIR;
         want.out = header() + a_rule + "/dev/stdin:";
         want.err = message("/dev/stdin", EISDIR);
     }},
    // Resource limits.
    {"a 64 KiB stack", false,
     [](const fs::path& dir, expected_run& want) {
         if (!plain_process()) want.skip = "the limit would bind the wrapper or sanitizer";
         a_c(dir);
         want.in_child = [] { limit(RLIMIT_STACK, 64 * 1024); };
         want.args = {"-o", "keep.mk", "a.c"};
         want.file_name = "keep.mk";
         want.file = header() + a_rule + "keep.mk: a.c\n";
     }},
    {"memory runs out before anything is opened", false,
     [](const fs::path& dir, expected_run& want) {
         // 5.4 MB run out while the arguments are classified, for this
         // build's own binary: it starts in under 5 MB and needs 5.6 MB for
         // these arguments.
         // Other builds need other amounts (a static or 32-bit build less).
         // (The unit tests make memory run out in process, on every build.)
         if (!plain_process() || std::getenv("INCDEPS_EXE") != nullptr)
             want.skip = "the limit is measured for this build's own binary";
         a_c(dir);
         want.in_child = [] { limit(RLIMIT_AS, 5'400'000); };
         want.args = {"-o", "o.mk"};
         want.args.resize(150'002, "a.c");
         want.status = ENOMEM;
         want.err = message(program_name(), ENOMEM);
         want.absent = "o.mk";
     }},
    // A failed write ends the run at once, even while a source is still
    // being read, with the error of that write.
    {"an endless source into a full standard output", false,
     [](const fs::path&, expected_run& want) {
         want.in_child = [] { endless_standard_input("#include \"a.h\"\n"); };
         want.stdout_path = "/dev/full";
         want.args = {"/dev/stdin"};
         want.status = ENOSPC;
         want.err = message("standard output", ENOSPC);
     }},
    {"an endless source into a closed pipe, SIGPIPE ignored", false,
     [](const fs::path&, expected_run& want) {
         want.in_child = [] {
             endless_standard_input("#include \"a.h\"\n");
             standard_output_into_a_closed_pipe();
             signal(SIGPIPE, SIG_IGN);
         };
         want.args = {"/dev/stdin"};
         want.status = EPIPE;
         want.err = message("standard output", EPIPE);
     }},
    {"an output the system refuses: EPERM is 1 too", false,
     [](const fs::path& dir, expected_run& want) {
         // An immutable file (chattr +i, root on ext2/3/4 and others): the
         // status of "Operation not permitted" is 1 on Linux, the same as a
         // usage error; the message tells them apart.
         a_c(dir);
         write_file(dir / "locked.mk", "kept\n");
         const std::string locked = (dir / "locked.mk").string();
         if (std::system(("chattr +i '" + locked + "' 2>/dev/null").c_str()) != 0) {
             want.skip = "no immutable files here (chattr +i needs root and a file system for it)";
             return;
         }
         want.cleanup = [locked] { std::system(("chattr -i '" + locked + "'").c_str()); };
         want.args = {"-o", "locked.mk", "a.c"};
         want.status = EPERM;
         want.err = message("locked.mk", EPERM);
         want.file_name = "locked.mk";
         want.file = "kept\n";
     }},
    // Signals: a default action the run does not change, so a build sees
    // the signal, as with any other tool in a pipe or under a limit.
    {"an endless source into a closed pipe: SIGPIPE ends the run", false,
     [](const fs::path&, expected_run& want) {
         want.in_child = [] {
             endless_standard_input("#include \"a.h\"\n");
             standard_output_into_a_closed_pipe();
             signal(SIGPIPE, SIG_DFL);
         };
         want.args = {"/dev/stdin"};
         want.status = -1;
         want.signal = SIGPIPE;
     }},
    {"an output past the file size limit: SIGXFSZ ends the run", false,
     [](const fs::path& dir, expected_run& want) {
         if (!wrapper().empty()) want.skip = wrapped;
         write_repeated(dir / "big.c", "#include \"x.h\"\n", 10'000);
         want.in_child = [] {
             limit(RLIMIT_FSIZE, 4096);
             signal(SIGXFSZ, SIG_DFL);
         };
         want.args = {"-o", "out.mk", "big.c"};
         want.status = -1;
         want.signal = SIGXFSZ;
     }},
    {"an output past the file size limit, SIGXFSZ ignored", false,
     [](const fs::path& dir, expected_run& want) {
         if (!wrapper().empty()) want.skip = wrapped;
         write_repeated(dir / "big.c", "#include \"x.h\"\n", 10'000);
         want.in_child = [] {
             limit(RLIMIT_FSIZE, 4096);
             signal(SIGXFSZ, SIG_IGN);
         };
         want.args = {"-o", "out.mk", "big.c"};
         want.status = EFBIG;
         want.err = message("out.mk", EFBIG);
     }},
    {"a sparse source over 2 GiB", false,
     [](const fs::path& dir, expected_run& want) {
         // A 32-bit build opens it only with 64-bit file offsets, and must
         // read on past every offset a 32-bit number holds.
         const fs::path big = dir / "big.c";
         write_file(big, "");
         fs::resize_file(big, 2'500'000'000);
         std::ofstream(big, std::ios::binary | std::ios::app) << "\n#include \"end.h\"\n";
         ASSERT_EQ(fs::file_size(big), 2'500'000'018u);
         want.args = {"big.c"};
         want.status = 0;
         want.out = header() + "big.o: end.h\n\n";
     },
     true},
};

// Each row is a test of its own, so that a row that cannot run here shows
// as skipped, with the reason.
class HostileInput : public EndToEnd, public testing::WithParamInterface<const hostile_case*> {};

TEST_P(HostileInput, EndsAsPromised) {
    const hostile_case& row = *GetParam();
    if (row.slow)
        if (const char* reason = slow_skip_reason()) GTEST_SKIP() << reason;
    expected_run want;
    row.make(dir, want);
    if (!want.skip.empty()) GTEST_SKIP() << want.skip;
    outcome r = run(want.args, want.stdout_path, want.in_child);
    if (want.cleanup) want.cleanup();
    EXPECT_EQ(r.status, want.status);
    EXPECT_EQ(r.signal, want.signal);
    EXPECT_TRUE(r.out == want.out)
        << "standard output of " << r.out.size() << " bytes, expected " << want.out.size();
    EXPECT_EQ(r.err, want.err);
    if (!want.file_name.empty()) {
        EXPECT_TRUE(file(want.file_name) == want.file) << "in " << want.file_name;
    }
    if (!want.absent.empty()) {
        EXPECT_FALSE(fs::exists(dir / want.absent)) << want.absent;
    }
}

// The rows of one kind: small, huge or slow.
std::vector<const hostile_case*> rows(bool huge, bool slow) {
    std::vector<const hostile_case*> kind;
    for (const hostile_case& row : cases)
        if (row.huge == huge && row.slow == slow) kind.push_back(&row);
    return kind;
}

// A row's name as a test name: its letters and digits, the rest as "_".
std::string test_name(const testing::TestParamInfo<const hostile_case*>& info) {
    std::string name;
    for (const char* p = info.param->name; *p != '\0'; ++p) {
        const bool word = std::isalnum(static_cast<unsigned char>(*p));
        if (word || (!name.empty() && name.back() != '_')) name += word ? *p : '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

INSTANTIATE_TEST_SUITE_P(Small, HostileInput, testing::ValuesIn(rows(false, false)), test_name);
INSTANTIATE_TEST_SUITE_P(Huge, HostileInput, testing::ValuesIn(rows(true, false)), test_name);
INSTANTIATE_TEST_SUITE_P(Slow, HostileInput, testing::ValuesIn(rows(false, true)), test_name);

}  // namespace
