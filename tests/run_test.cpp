// The run, in process, where a test can make memory run out at will: every
// allocation fails while `refuse_memory` is set.
#include "run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "memory_file.h"

namespace {
bool refuse_memory = false;
}  // namespace

// GCC 12 takes the standard allocator's calls for the library's operator new
// where they are inlined, and warns that this one's memory goes to free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    void* p = refuse_memory ? nullptr : std::malloc(size != 0 ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(Run, ReportsRunningOutOfMemoryBeforeOpeningAnything) {
    const std::string output = (std::filesystem::temp_directory_path() / "incdeps-oom.mk").string();
    std::filesystem::remove(output);
    std::vector<std::string> words{"./incdeps", "-o", output, "a.c", "b.c"};
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    file_ptr out(std::tmpfile()), err(std::tmpfile());

    refuse_memory = true;
    const int status = incdeps::run(args, out.get(), err.get());
    refuse_memory = false;

    EXPECT_EQ(status, ENOMEM);
    EXPECT_EQ(contents(err.get()), "./incdeps: " + std::string(std::strerror(ENOMEM)) + "\n");
    EXPECT_EQ(contents(out.get()), "");
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST(Run, WithoutAProgramNameUsesItsOwn) {
    file_ptr out(std::tmpfile()), err(std::tmpfile());
    EXPECT_EQ(incdeps::run({}, out.get(), err.get()), 1);
    EXPECT_EQ(contents(err.get()), "usage: incdeps [args] <file(s)>\n");
}

// A run over the argument vector `words`, in a child process, whose output
// is the file `path` opened line-buffered, as standard output is on a
// terminal or under `stdbuf -oL`, and may grow to `limit` bytes (SIGXFSZ
// ignored). Returns the status; the messages go to `err`.
int line_buffered_run(const char* path, rlim_t limit, std::vector<std::string> words,
                      std::FILE* err) {
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit size{limit, limit};
        signal(SIGXFSZ, SIG_IGN);
        std::FILE* out = std::fopen(path, "w");
        if (out == nullptr || setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(126);
        std::setvbuf(out, nullptr, _IOLBF, BUFSIZ);
        std::vector<char*> args;
        for (std::string& word : words) args.push_back(word.data());
        const int status = incdeps::run(args, out, err);
        std::fflush(err);
        _exit(status);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

// A line-buffered stream writes each line out as it ends, and the C library
// may count the line written although that write failed: then only the
// stream's error flag tells. The run fails all the same.
TEST(Run, AFailedWriteThatOnlyTheErrorFlagShowsFails) {
    {
        SCOPED_TRACE("the header, into a full device: that write's error");
        if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
        file_ptr err(std::tmpfile());
        EXPECT_EQ(line_buffered_run("/dev/full", RLIM_INFINITY, {"incdeps", "-c"}, err.get()),
                  ENOSPC);
        EXPECT_EQ(contents(err.get()),
                  "standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    }
    {
        // The header and four rules fit, the fifth rule's line does not.
        SCOPED_TRACE("a rule past the file size limit");
        const std::string output = (std::filesystem::temp_directory_path() /
                                    ("incdeps-line-buffered-" + std::to_string(getpid()) + ".mk"))
                                       .string();
        // A missing source after it: the run ends at the failed write.
        std::vector<std::string> words(20, "/dev/null");
        words[0] = "incdeps";
        words.push_back("missing.c");
        file_ptr err(std::tmpfile());
        EXPECT_EQ(line_buffered_run(output.c_str(), 100, words, err.get()), EFBIG);
        EXPECT_EQ(contents(err.get()),
                  "standard output: " + std::string(std::strerror(EFBIG)) + "\n");
        EXPECT_EQ(std::filesystem::file_size(output), 100u);
        std::filesystem::remove(output);
    }
}

}  // namespace
