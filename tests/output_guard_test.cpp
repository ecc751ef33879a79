// The output guard's decisions, in process: on this machine's file system in
// a fresh directory, with some answers of the system replaced where a test
// cannot make them (an unreadable directory as root, an inode number met on two
// volumes, a case-folding or Windows file system). Each row also says which
// sources the guard looked up, so that one it should have compared, or one
// it should have left alone (a system call per source), shows.
#include "output_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using incdeps::check_output;
using incdeps::file_name;
using incdeps::os::name_rules;
using incdeps::os::path_facts;

path_facts file(unsigned long long volume, unsigned long long index, unsigned long long links = 1) {
    return {.has_id = true, .id = {volume, index}, .links = links};
}
path_facts fails(int error) { return {.error = error}; }
path_facts device() { return {}; }  // found, with no inode number (Windows' NUL, COM1)

// The system as the guard sees it: `answers` for the paths they name, as
// written, links followed or not; the rest from this machine's file system,
// or, with `real` false, missing. Records each call.
struct test_paths : incdeps::os::paths {
    struct answer {
        std::string path;
        path_facts facts;
        std::string final = "";  // the system's final path for it, if it tells one
    };
    name_rules naming = name_rules::posix;
    std::vector<answer> answers;
    bool real = true;
    std::string unreadable_link;  // a link whose target cannot be read

    mutable int calls = 0;
    mutable std::vector<std::string> followed;  // the paths looked up following links

    name_rules rules() const override { return naming; }
    path_facts stat(const char* path, bool follow_links) const override {
        ++calls;
        if (follow_links) followed.push_back(path);
        for (const answer& a : answers)
            if (a.path == path) return a.facts;
        return real ? incdeps::os::system_paths().stat(path, follow_links) : fails(ENOENT);
    }
    int read_link(const char* path, std::string& target) const override {
        ++calls;
        if (path == unreadable_link) return EIO;
        return real ? incdeps::os::system_paths().read_link(path, target) : EINVAL;
    }
    int final_path(const char* path, std::string& final) const override {
        ++calls;
        for (const answer& a : answers)
            if (a.path == path && !a.final.empty()) {
                final = a.final;
                return 0;
            }
        return real ? incdeps::os::system_paths().final_path(path, final) : ENOSYS;
    }
};

// What the guard must decide: refuse, fail on `source` with `error`, or
// neither (the output is written).
struct decision {
    bool refused = false;
    std::string source;
    int error = 0;
};
const decision refused{true, "", 0};
const decision written{};
decision fails_on(const std::string& source, int error) { return {false, source, error}; }

void put(const fs::path& path, const std::string& bytes) { std::ofstream(path) << bytes; }

struct guard_row {
    const char* name;
    std::string out;
    std::vector<std::string> sources;
    decision want;
    std::vector<std::string> looked_up;     // the sources the guard looks up
    std::function<void()> lay_out = [] {};  // more files beside a.c, b.c and sub/
    std::vector<test_paths::answer> answers = {};
};

// Runs in a fresh directory holding a.c, b.c (one file with two names: b.c and
// sub/hard.c) and the directory sub/.
class OutputGuard : public testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "incdeps-guard-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(home_);
        fs::remove_all(dir_);
    }

    void check(const guard_row& row, test_paths& system) {
        SCOPED_TRACE(row.name);
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
        put("a.c", "#include \"a.h\"\n");
        put("b.c", "#include \"b.h\"\n");
        fs::create_directory("sub");
        fs::create_hard_link("b.c", "sub/hard.c");
        row.lay_out();
        system.answers = row.answers;
        system.followed.clear();
        std::vector<const char*> sources;
        for (const std::string& source : row.sources) sources.push_back(source.c_str());

        const incdeps::guard_verdict got = check_output(row.out.c_str(), sources, system);
        EXPECT_EQ(got.refused, row.want.refused);
        EXPECT_EQ(got.source ? got.source : "", row.want.source);
        EXPECT_EQ(got.error, row.want.error) << std::strerror(got.error);
        std::vector<std::string> looked_up;
        for (const std::string& path : system.followed)
            if (path != row.out) looked_up.push_back(path);
        EXPECT_EQ(looked_up, row.looked_up);
    }

private:
    fs::path home_, dir_;
};

TEST_F(OutputGuard, OnThisFileSystem) {
    std::string too_long;  // ./a.c in 4,203 bytes, more than a path may have
    for (int i = 0; i < 2100; ++i) too_long += "./";
    too_long += "a.c";
    const guard_row rows[] = {
        // By name, and by file among the sources whose file name is the
        // output's, in whatever directory.
        {"a source written as the output, missing", "gen.c", {"gen.c"}, refused, {}},
        {"another spelling", "a.c", {"b.c", "sub/../a.c"}, refused, {"sub/../a.c"}},
        {"the first candidate decides",
         "a.c",
         {"sub/a.c", "./a.c", "missing/a.c"},
         refused,
         {"sub/a.c", "./a.c"},
         [] { put("sub/a.c", ""); }},
        {"the file name elsewhere, another file",
         "a.c",
         {"sub/a.c", "b.c"},
         written,
         {"sub/a.c"},
         [] { put("sub/a.c", ""); }},
        {"the file name elsewhere, a symbolic link to the output",
         "a.c",
         {"sub/a.c"},
         refused,
         {"sub/a.c"},
         [] { fs::create_symlink("../a.c", "sub/a.c"); }},
        {"the file name elsewhere, a hard link of the output",
         "b.c",
         {"sub/b.c"},
         refused,
         {"sub/b.c"},
         [] { fs::create_hard_link("b.c", "sub/b.c"); }},
        {"an output with two hard links: every source",
         "b.c",
         {"a.c", "sub/hard.c"},
         refused,
         {"a.c", "sub/hard.c"}},
        {"an output with two hard links, neither a source",
         "sub/hard.c",
         {"a.c", "x/y.c"},
         fails_on("x/y.c", ENOENT),
         {"a.c", "x/y.c"}},
        {"the output's name in other case: a different file here",
         "A.C",
         {"a.c"},
         written,
         {"a.c"}},
        // Names that file systems which fold them take for one, in one
        // directory: one file, whatever numbers the files show (below).
        {"the output's name in other case, both existing",
         "A.C",
         {"a.c"},
         refused,
         {"a.c"},
         [] { put("A.C", ""); }},
        {"an output linked to the source's name in other case, from another directory",
         "sub/lnk",
         {"b.c", "a.c"},
         refused,
         {"a.c", "sub/../", "."},
         [] {
             put("A.C", "");
             fs::create_symlink("../A.C", "sub/lnk");
         }},
        {"an existing output, a source whose name is dots alone", "a.c", {"..."}, written, {}},
        {"a missing source the output would create",
         "new.c",
         {"./new.c"},
         fails_on("./new.c", ENOENT),
         {"./new.c"}},
        {"a missing source in other case", "a.c", {"A.c"}, fails_on("A.c", ENOENT), {"A.c"}},
        // Symbolic links: the output goes by the file name of each target.
        {"an output linked to a source",
         "link.mk",
         {"b.c", "a.c"},
         refused,
         {"a.c"},
         [] { fs::create_symlink("a.c", "link.mk"); }},
        {"an output linked to a source in three hops",
         "l1",
         {"sub/../a.c"},
         refused,
         {"sub/../a.c"},
         [] {
             fs::create_symlink("sub/l2", "l1");
             fs::create_symlink("l3", "sub/l2");
             fs::create_symlink("../a.c", "sub/l3");
         }},
        {"an output linked to a missing source in three hops",
         "l1",
         {"a.c", "new.c"},
         fails_on("new.c", ENOENT),
         {"new.c"},
         [] {
             fs::create_symlink("sub/l2", "l1");
             fs::create_symlink("l3", "sub/l2");
             fs::create_symlink("../new.c", "sub/l3");
         }},
        {"a dangling output link spelled another way",
         "dl",
         {"./dl"},
         fails_on("./dl", ENOENT),
         {"./dl"},
         [] { fs::create_symlink("new.c", "dl"); }},
        {"a dangling output link to an absolute path",
         "dl",
         {"elsewhere.c"},
         fails_on("elsewhere.c", ENOENT),
         {"elsewhere.c"},
         [] { fs::create_symlink(fs::current_path() / "elsewhere.c", "dl"); }},
        {"an output linked to a source through 40 links, as many as Linux follows",
         "l1",
         {"b.c", "a.c"},
         refused,
         {"a.c"},
         [] {
             for (int i = 1; i < 40; ++i)
                 fs::create_symlink("l" + std::to_string(i + 1), "l" + std::to_string(i));
             fs::create_symlink("a.c", "l40");
         }},
        {"an output linked to a source by a target longer than 256 bytes",
         "long",
         {"b.c", "a.c"},
         refused,
         {"a.c"},
         [] { fs::create_symlink(std::string(300, '/') + fs::absolute("a.c").string(), "long"); }},
        {"an output link whose target cannot be read: every source",
         "bad",
         {"a.c", "b.c"},
         written,
         {"a.c", "b.c"},
         [] { fs::create_symlink("a.mk", "bad"); }},
        {"an output link in a loop: every source",
         "loop",
         {"a.c"},
         written,
         {"a.c"},
         [] { fs::create_symlink("loop", "loop"); }},
        // Directories, devices, FIFOs.
        {"a directory as the output: its links are not files'", "sub", {"a.c", "b.c"}, written, {}},
        {"a directory with the output's file name",
         "x.c",
         {"sub/x.c"},
         written,
         {"sub/x.c"},
         [] { fs::create_directory("sub/x.c"); }},
        {"a device as the output and a source",
         "/dev/null",
         {"/dev/./null"},
         refused,
         {"/dev/./null"}},
        {"a FIFO, looked up and never opened",
         "./f.c",
         {"f.c"},
         refused,
         {"f.c"},
         [] { ASSERT_EQ(mkfifo("f.c", 0644), 0); }},
        // Spellings that cannot be looked up.
        {"a trailing slash", "a.c", {"b.c", "a.c/"}, fails_on("a.c/", ENOTDIR), {"a.c/"}},
        {"trailing slashes after ./",
         "a.c",
         {"./a.c//"},
         fails_on("./a.c//", ENOTDIR),
         {"./a.c//"}},
        {"4,203 bytes", "a.c", {too_long}, fails_on(too_long, ENAMETOOLONG), {too_long}},
        // A path that ends in "." or ".." names a directory it went through.
        {"a trailing /.", "a.c", {"b.c", "a.c/."}, fails_on("a.c/.", ENOTDIR), {"a.c/."}},
        {"a trailing /..", "a.c", {"sub/.."}, written, {"sub/.."}},
        {"through a directory that may not be read",
         "a.c",
         {"nox/../a.c"},
         fails_on("nox/../a.c", EACCES),
         {"nox/../a.c"},
         [] { fs::create_directory("nox"); },
         {{"nox/../a.c", fails(EACCES)}}},
        // The same inode number on another volume is another file.
        {"the output's inode number on another volume",
         "a.c",
         {"sub/a.c"},
         written,
         {"sub/a.c"},
         [] {},
         {{"a.c", file(1, 7)}, {"sub/a.c", file(2, 7)}}},
        // Names outside ASCII may be folded or normalized into anything.
        {"both names outside ASCII",
         "\xc3\xa9.c",
         {"\xc3\x89.c"},
         fails_on("\xc3\x89.c", ENOENT),
         {"\xc3\x89.c"}},
        {"a long s that folds into an ASCII s",
         "\xc5\xbf.c",
         {"a.c", "s.c"},
         refused,
         {"a.c", "s.c"},
         [] {},
         {{"\xc5\xbf.c", file(1, 5)}, {"s.c", file(1, 5)}}},
        {"another file name: not looked up", "a.d", {"a.c"}, written, {}},
        {"a last byte outside ASCII, which may fold into the output's",
         "a.s",
         {"b.s", "a.\xc5\xbf"},
         written,
         {"a.\xc5\xbf"},
         [] { put("a.\xc5\xbf", ""); }},
        // A short name (A~1) keeps no byte of the long one's end.
        {"a short name as a source, its last byte not the output's",
         "a.c",
         {"A~1"},
         fails_on("A~1", ENOENT),
         {"A~1"}},
        {"a short name as the output, its last byte no source's", "A~1", {"a.c"}, written, {"a.c"}},
        {"a short name's mark in a folder alone: the file name's last byte judged",
         "a.c",
         {"B~1/\xc3\xa9.d"},
         written,
         {}},
        {"file names that end in the output's: not looked up",
         "a.c",
         {"ba.c", "sub/xa.c", "sub.a.c"},
         written,
         {}},
        // "." and ".." may be any file's name: every source is compared.
        {"an output through ..: every source",
         "sub/..",
         {"a.c", "sub/", "."},
         refused,
         {"a.c", "sub/", "."}},
        {"an output outside ASCII", "\x80", {"a.c"}, written, {"a.c"}},
        {"an ASCII output, a source outside ASCII",
         "a.c",
         {"b.c", "\xc3\xa0.c"},
         written,
         {"\xc3\xa0.c"},
         [] { put("\xc3\xa0.c", ""); }},
    };
    test_paths system;
    system.unreadable_link = "bad";
    for (const guard_row& row : rows) check(row, system);
}

TEST_F(OutputGuard, EveryAsciiLetterFoldsBothWaysAndNothingElse) {
    // A case-folding file system's answers: each pair of names is one file.
    test_paths system;
    system.real = false;
    for (char upper = 'A'; upper <= 'Z'; ++upper) {
        const std::string big = std::string(1, upper) + ".c";
        const std::string small = std::string(1, static_cast<char>(upper - 'A' + 'a')) + ".c";
        for (const auto& [out, source] : {std::pair{big, small}, std::pair{small, big}}) {
            check({"a letter",
                   out,
                   {source},
                   refused,
                   {source},
                   [] {},
                   {{big, file(1, 1)}, {small, file(1, 1)}}},
                  system);
        }
    }
    // The neighbours of the letters in ASCII differ by 32 as letters do.
    for (const char* pair : {"@`", "[{", "]}", "^~", "_\x7f"}) {
        const std::string out = std::string(1, pair[0]) + ".c";
        const std::string source = std::string(1, pair[1]) + ".c";
        check({"not a letter",
               out,
               {source},
               written,
               {},
               [] {},
               {{out, file(1, 1)}, {source, file(1, 1)}}},
              system);
    }
}

TEST_F(OutputGuard, NamesFoldedInOneFolderAreOneFile) {
    // A file system that folds case and drops trailing dots and blanks, and
    // numbers each name looked up (FUSE without inode numbers of its own):
    // a.c is reached by all of these names, each with a number of its own.
    test_paths system;
    system.real = false;
    std::vector<test_paths::answer> answers = {{".", file(1, 90)},    {"./", file(1, 90)},
                                               {"sub/", file(1, 80)}, {"sub/a.c", file(1, 70)},
                                               {"x.c", file(1, 60)},  {"X.C", file(1, 61)}};
    unsigned long long number = 1;
    for (const char* name : {"a.c", "A.C", "a.c.", "a.c ", "A.c. .", "./A.C", "sub/A.C", "lnk"})
        answers.push_back({name, file(1, number++)});
    const guard_row rows[] = {
        {"other case", "A.C", {"b.c", "a.c"}, refused, {"a.c"}},
        {"a trailing dot", "a.c.", {"a.c"}, refused, {"a.c"}},
        {"a trailing blank", "a.c ", {"a.c"}, refused, {"a.c"}},
        {"trailing dots and blanks on the source", "A.C", {"A.c. ."}, refused, {"A.c. ."}},
        {"a trailing blank on the source", "A.C", {"a.c "}, refused, {"a.c "}},
        {"the directory spelled another way", "./A.C", {"a.c"}, refused, {"a.c", "./", "."}},
        {"the name in another directory", "sub/A.C", {"a.c"}, written, {"a.c", "sub/", "."}},
        {"the same name in another directory", "a.c", {"sub/a.c"}, written, {"sub/a.c"}},
        {"a missing output", "B.C", {"x.c"}, written, {}},
        {"a missing output in the source's name folded", "X.C.", {"x.c"}, written, {"x.c"}},
    };
    for (guard_row row : rows) {
        row.answers = answers;
        check(row, system);
    }
}

TEST_F(OutputGuard, ACommonCommandLineLooksUpTheOutputAlone) {
    std::vector<std::string> sources;
    for (int i = 0; i < 1000; ++i) sources.push_back("src/file" + std::to_string(i) + ".c");
    test_paths system;
    check({"a thousand sources", "deps.mk", sources, written, {}}, system);
    EXPECT_EQ(system.calls, 1);
}

// Once open, the output is the file its descriptor leads to: a.c here,
// opened by the name out.mk. Every source is compared where the path the
// system gives the descriptor is missing or leads elsewhere, and one that
// cannot be looked up is passed over (it fails at its turn); where that path
// names a.c, a.c alone is looked up.
TEST_F(OutputGuard, TheFileOpenedIsJudged) {
    put("a.c", "");
    put("b.c", "");
    fs::create_symlink("a.c", "fd");
    const path_facts a = incdeps::os::system_paths().stat("a.c", true);
    ASSERT_TRUE(a.has_id);
    const struct {
        const char* name;
        const char* opened_path;
        std::vector<const char*> sources;
        std::vector<test_paths::answer> answers;
        std::vector<std::string> looked_up;
    } rows[] = {
        {"a path that leads elsewhere", "elsewhere", {"b.c", "a.c"}, {{"elsewhere", file(9, 9)}},
         {"b.c", "a.c"}},
        {"no path", nullptr, {"gone.c", "a.c"}, {}, {"gone.c", "a.c"}},
        {"a path that names a.c", "fd", {"b.c", "a.c"}, {}, {"a.c"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test_paths system;
        system.answers = row.answers;
        const incdeps::guard_verdict got =
            incdeps::check_opened(a, row.opened_path, "out.mk", row.sources, system);
        EXPECT_TRUE(got.refused);
        EXPECT_EQ(got.error, 0) << std::strerror(got.error);
        std::vector<std::string> looked_up;
        for (const std::string& path : system.followed)
            if (std::find(row.sources.begin(), row.sources.end(), path) != row.sources.end())
                looked_up.push_back(path);
        EXPECT_EQ(looked_up, row.looked_up);
    }
}

TEST_F(OutputGuard, WindowsNames) {
    // A Windows file system's answers: a.c is reached by all of these
    // names, b.c by its own, NUL and nul.c are the device.
    test_paths system;
    system.naming = name_rules::windows;
    system.real = false;
    std::vector<test_paths::answer> answers = {
        {"b.c", file(3, 8)}, {"NUL", device()}, {"nul.c", device()}, {"NUL.C", device()}};
    for (const char* name : {"a.c", "A.C", "a.c.", "a.c ", "C:a.c", "sub\\..\\a.c", "a.c::$DATA",
                             "a.c:s", "a.c\\.", "A~1.C", "\\\\?\\C:\\t\\a.c"})
        answers.push_back({name, file(3, 9)});
    answers.push_back({"lnk.c", file(3, 9), "\\\\?\\C:\\t\\a.c"});
    const std::vector<std::string> a_and_b = {"b.c", "a.c"};
    const guard_row rows[] = {
        {"other case", "A.C", a_and_b, refused, {"a.c"}},
        {"a trailing dot", "a.c.", a_and_b, refused, {"a.c"}},
        {"a trailing blank", "a.c ", a_and_b, refused, {"a.c"}},
        {"after a drive", "C:a.c", a_and_b, refused, {"a.c"}},
        {"through a directory", "sub\\..\\a.c", a_and_b, refused, {"a.c"}},
        {"the data stream", "a.c::$DATA", a_and_b, refused, {"a.c"}},
        {"another stream", "a.c:s", a_and_b, refused, {"a.c"}},
        {"a \\\\?\\ path", "\\\\?\\C:\\t\\a.c", a_and_b, refused, {"a.c"}},
        // "." as a file name is dropped by Windows: it may be any file.
        {"a trailing \\.", "a.c\\.", a_and_b, refused, {"b.c", "a.c"}},
        {"a short name as the output", "A~1.C", a_and_b, refused, {"b.c", "a.c"}},
        {"a short name as a source", "a.c", {"A~1.C"}, refused, {"A~1.C"}},
        {"another name", "b.mk", {"a.c", "sub\\b.c"}, written, {}},
        {"a name outside ASCII", "\xc3\xa9.c", a_and_b, written, a_and_b},
        {"a stream outside ASCII", "b.mk:\xc3\xa9", a_and_b, written, a_and_b},
        // Under Wine, a Linux symbolic link is no reparse point: only the
        // final path names the file it leads to.
        {"a final path", "lnk.c", a_and_b, refused, {"a.c"}},
        {"a device has no inode number", "nul.c", {"NUL.C", "NUL"}, written, {"NUL.C"}},
    };
    for (guard_row row : rows) {
        row.answers = answers;
        check(row, system);
    }
}

TEST(FileName, ByPosixAndWindowsRules) {
    const struct {
        const char* path;
        const char* posix;
        const char* windows;
    } rows[] = {
        {"a.c", "a.c", "a.c"},
        {"sub/a.c", "a.c", "a.c"},
        {"sub\\a.c", "sub\\a.c", "a.c"},
        {"a.c/", "a.c", "a.c"},
        {"./a.c//", "a.c", "a.c"},
        {"C:a.c", "C:a.c", "a.c"},
        {"C:\\t\\a.c", "C:\\t\\a.c", "a.c"},
        {"a.c:s", "a.c:s", "a.c"},
        {"a.c::$DATA", "a.c::$DATA", "a.c"},
        {"a.c. .", "a.c. .", "a.c"},
        {"a.c .:s", "a.c .:s", "a.c"},
        {"C:", "C:", ""},
        {"C:/", "C:", ""},
        {"C:.", "C:.", ""},
        {"sub\\C:a.c", "sub\\C:a.c", "C"},
        {"sub/.", ".", ""},
        {"..", "..", ""},
        {"/", "", ""},
        {"", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(file_name(row.path, name_rules::posix), row.posix);
        EXPECT_EQ(file_name(row.path, name_rules::windows), row.windows);
    }
}

}  // namespace
