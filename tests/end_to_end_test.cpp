// Runs the built incdeps in a fresh temporary directory and checks standard
// output, standard error, the exit status and the files it writes, byte for
// byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "incdeps_process.h"
#include "make_names.h"

namespace {

TEST_F(EndToEnd, WorkedExample) {
    file("a.c", "#include \"a.h\"\n#include <stdio.h>\nint main() { return 0; }\n");
    file("b.c", "# include \"b.h\"\n#include \"a.h\"\n");
    outcome r = run({"-I.", "-o", "deps.mk", "a.c", "b.c"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(output("deps.mk"), header() +
                                     "a.o: a.h\n\n"
                                     "b.o: b.h a.h\n\n"
                                     "deps.mk: a.c b.c\n");

    r = run({"-I.", "a.c", "b.c"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, header() + "a.o: a.h\n\nb.o: b.h a.h\n\n");
}

TEST_F(EndToEnd, NoArgumentsIsAUsageError) {
    outcome r = run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "usage: " + program_name() + " [args] <file(s)>\n");
}

// Command lines over x.c (includes x.h) and y.c (includes nothing).
TEST_F(EndToEnd, CommandLines) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string out;
        std::string file_name = "", file = "";  // the one file written, if any
    } rows[] = {
        {"options only", {"-c", "-Wall"}, header()},
        {"-o and nothing else", {"-o", "deps.mk"}, "", "deps.mk", header() + "deps.mk:\n"},
        {"trailing -o drops an earlier one",
         {"-o", "deps.mk", "x.c", "-o"},
         header() + "x.o: x.h\n\n"},
        {"last -o decides",
         {"-o", "a", "-o", "b", "x.c"},
         "",
         "b",
         header() + "x.o: x.h\n\nb: x.c\n"},
        {"-o takes -o", {"-o", "-o", "x.c"}, "", "-o", header() + "x.o: x.h\n\n-o: x.c\n"},
        {"-o takes a hyphen", {"-o", "-", "x.c"}, "", "-", header() + "x.o: x.h\n\n-: x.c\n"},
        {"look-alikes of -o are options",
         {"-ofile", "--o", "-O", "-", "-DX=1", "y.c"},
         header() + "y.o:\n\n"},
        {"-o after the sources",
         {"x.c", "y.c", "-o", "out"},
         "",
         "out",
         header() + "x.o: x.h\n\ny.o:\n\nout: x.c y.c\n"},
        {"sources in order, one twice",
         {"y.c", "-I.", "x.c", "y.c"},
         header() + "y.o:\n\nx.o: x.h\n\ny.o:\n\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        file("x.c", "#include \"x.h\"\n");
        file("y.c", "int y;\n");
        outcome r = run(row.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, row.out);
        std::vector<std::string> written;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::string name = entry.path().filename().string();
            if (name != "x.c" && name != "y.c") written.push_back(name);
        }
        if (row.file_name.empty()) {
            EXPECT_TRUE(written.empty()) << written.front();
        } else {
            EXPECT_EQ(written, std::vector<std::string>{row.file_name});
            EXPECT_EQ(output(row.file_name), row.file);
        }
        fs::remove_all(dir);
        fs::create_directory(dir);
    }
}

TEST_F(EndToEnd, FailuresEndTheRun) {
    const std::string enoent = std::strerror(ENOENT);
    const std::string enospc = std::strerror(ENOSPC);
    // big.c's rule alone is over 4 KiB, more than the output's buffer holds.
    std::string big;
    for (int i = 0; i < 500; ++i) big += "#include \"header" + std::to_string(i) + ".h\"\n";
    // edge.c's rule makes the whole output 4,097 bytes, one more than the
    // buffer, so that the last write is the one that fails.
    std::string edge;
    for (std::size_t left =
             4097 - header().size() - std::string("edge.o:\n\n/dev/full: edge.c\n").size();
         left > 0;) {
        const std::size_t n = std::min<std::size_t>(left, 100) - 1;  // " NAME" is n + 1 bytes
        edge += "#include \"" + std::string(n, 'e') + "\"\n";
        left -= n + 1;
    }
    // ./a.c spelled in 4,203 bytes, more than a path may have.
    std::string too_long;
    for (int i = 0; i < 2100; ++i) too_long += "./";
    too_long += "a.c";
    const std::string line_break = "make would read the line break as the end of a line\n";
    // Opening a directory as a file: POSIX says it is one, Windows denies access.
    const int dir_error = windows() ? EACCES : EISDIR;
    using setup = void (*)(const fs::path&);
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out, err;
        setup prepare = nullptr;  // more files, made beside a.c, b.c and sub/
        bool posix_only = false;  // symbolic links and FIFOs
    } rows[] = {
        {"missing source between good ones",
         {"a.c", "missing.c", "b.c"},
         ENOENT,
         header() + "a.o: a.h\n\nmissing.o:",
         "missing.c: " + enoent + "\n"},
        {"empty source name", {"a.c", ""}, ENOENT, header() + "a.o: a.h\n\n:", enoent + "\n"},
        {"output in a missing directory",
         {"-o", "no/deps.mk", "missing.c"},
         ENOENT,
         "",
         "no/deps.mk: " + enoent + "\n"},
        {"output is a directory",
         {"-o", ".", "a.c"},
         dir_error,
         "",
         ".: " + std::string(std::strerror(dir_error)) + "\n"},
        {"directory as a source",
         {"a.c", "sub", "b.c"},
         dir_error,
         header() + "a.o: a.h\n\nsub:",
         "sub: " + std::string(std::strerror(dir_error)) + "\n"},
        {"output full", {"-o", "/dev/full", "a.c"}, ENOSPC, "", "/dev/full: " + enospc + "\n"},
        {"output full after 4 KiB, a missing source after that",
         {"-o", "/dev/full", "big.c", "missing.c"},
         ENOSPC,
         "",
         "/dev/full: " + enospc + "\n"},
        {"output full at its last byte",
         {"-o", "/dev/full", "edge.c"},
         ENOSPC,
         "",
         "/dev/full: " + enospc + "\n"},
        {"a missing source, then the output full when it is flushed: the first error",
         {"-o", "/dev/full", "a.c", "missing.c"},
         ENOENT,
         "",
         "missing.c: " + enoent + "\n"},
        {"output is a source",
         {"-o", "a.c", "b.c", "a.c"},
         1,
         "",
         "a.c: output file is also a source\n"},
        {"output is a source under another name",
         {"-o", "./a.c", "a.c"},
         1,
         "",
         "./a.c: output file is also a source\n"},
        {"output is a source through a directory",
         {"-o", "sub/../a.c", "b.c", "./a.c"},
         1,
         "",
         "sub/../a.c: output file is also a source\n"},
        {"output is a hard link of a source",
         {"-o", "hard.mk", "a.c"},
         1,
         "",
         "hard.mk: output file is also a source\n",
         [](const fs::path& d) { fs::create_hard_link(d / "a.c", d / "hard.mk"); }},
        {"source is a hard link of the output",
         {"-o", "a.c", "b.c", "h.c"},
         1,
         "",
         "a.c: output file is also a source\n",
         [](const fs::path& d) { fs::create_hard_link(d / "a.c", d / "h.c"); }},
        {"output is a symbolic link to a source",
         {"-o", "link.mk", "a.c"},
         1,
         "",
         "link.mk: output file is also a source\n",
         [](const fs::path& d) { fs::create_symlink("a.c", d / "link.mk"); },
         true},
        {"output is a symbolic link to a source through another",
         {"-o", "l1", "b.c", "sub/../a.c"},
         1,
         "",
         "l1: output file is also a source\n",
         [](const fs::path& d) {
             fs::create_symlink("sub/l2", d / "l1");
             fs::create_symlink("../a.c", d / "sub/l2");
         },
         true},
        {"the output's file name in another directory, a symbolic link to it",
         {"-o", "a.c", "sub/a.c"},
         1,
         "",
         "a.c: output file is also a source\n",
         [](const fs::path& d) { fs::create_symlink("../a.c", d / "sub/a.c"); },
         true},
        {"the output's file name in another directory, a hard link of it",
         {"-o", "sub/a.c", "a.c"},
         1,
         "",
         "sub/a.c: output file is also a source\n",
         [](const fs::path& d) { fs::create_hard_link(d / "a.c", d / "sub/a.c"); }},
        // A source that the output would create, or that cannot be looked up,
        // ends the run before the output is opened, with the error that
        // reading it would have met.
        {"a missing source that a dangling output link would create",
         {"-o", "sub/link.mk", "new.c"},
         ENOENT,
         "",
         "new.c: " + enoent + "\n",
         [](const fs::path& d) { fs::create_symlink("../new.c", d / "sub/link.mk"); },
         true},
        {"a missing source that a dangling output link would create, two links on",
         {"-o", "l1", "a.c", "./new.c"},
         ENOENT,
         "",
         "./new.c: " + enoent + "\n",
         [](const fs::path& d) {
             fs::create_symlink("sub/l2", d / "l1");
             fs::create_symlink("../new.c", d / "sub/l2");
         },
         true},
        {"a missing source that a dangling output link would create, through an absolute link",
         {"-o", "sub/l1", "a.c", "new.c"},
         ENOENT,
         "",
         "new.c: " + enoent + "\n",
         [](const fs::path& d) {
             fs::create_symlink(d / "l2", d / "sub/l1");
             fs::create_symlink("new.c", d / "l2");
         },
         true},
        // make finds the dependency file by its links' names too.
        {"output is a symbolic link to a file make would make a source from",
         {"-o", "dl", "b.c", "a.c"},
         1,
         "",
         "dl: make would make the source \"a.c\" from the output\n",
         [](const fs::path& d) { fs::create_symlink("sub/../a.y", d / "dl"); },
         true},
        {"output is a symbolic link to a source's object",
         {"-o", "sub/dl", "a.c"},
         1,
         "",
         "sub/dl: make would make the output from the source \"a.c\"\n",
         [](const fs::path& d) { fs::create_symlink("../a.o", d / "sub/dl"); },
         true},
        {"a source make would make from the output, in a folder that cannot be found",
         {"-o", "lnk/a.y", "nx/../a.c"},
         ENOENT,
         "",
         "nx/../a.c: " + enoent + "\n",
         [](const fs::path& d) { fs::create_directory_symlink(".", d / "lnk"); },
         true},
        {"output make would compile for a source's object",
         {"-o", "a.y", "b.c", "a.s"},
         1,
         "",
         "a.y: make would make the object of the source \"a.s\" from the output\n",
         [](const fs::path& d) { write_file(d / "a.s", "#include \"a.h\"\n"); }},
        {"output make would compile for a source's object, in a folder that cannot be found",
         {"-o", "lnk/a.y", "nx/../a.s"},
         ENOENT,
         "",
         "nx/../a.s: " + enoent + "\n",
         [](const fs::path& d) { fs::create_directory_symlink(".", d / "lnk"); },
         true},
        {"a source's RCS file as the output, the source in a folder that cannot be found",
         {"-o", "a.y,v", "b.c", "gone/../a.y"},
         ENOENT,
         "",
         "gone/../a.y: " + enoent + "\n",
         nullptr,
         true},  // Windows takes "gone/.." for "." whether "gone" is there or not
        {"a dangling output link into a folder that cannot be found, to a name make would compile",
         {"-o", "dl", "a.s"},
         ENOENT,
         "",
         "dl: " + enoent + "\n",
         [](const fs::path& d) {
             write_file(d / "a.s", "#include \"a.h\"\n");
             fs::create_symlink("gone/a.c", d / "dl");
         },
         true},
        {"a missing source beside its RCS file as the output, spelled another way",
         {"-o", "./sub/../a.y,v", "b.c", "a.y"},
         ENOENT,
         "",
         "a.y: " + enoent + "\n"},
        {"a dangling output link, spelled another way as a source",
         {"-o", "dl", "./dl"},
         ENOENT,
         "",
         "./dl: " + enoent + "\n",
         [](const fs::path& d) { fs::create_symlink("new.c", d / "dl"); },
         true},
        {"the output with a trailing slash",
         {"-o", "a.c", "b.c", "a.c/"},
         ENOTDIR,
         "",
         "a.c/: " + std::string(std::strerror(ENOTDIR)) + "\n",
         nullptr,
         true},
        {"the output with trailing slashes after ./",
         {"-o", "a.c", "./a.c//"},
         ENOTDIR,
         "",
         "./a.c//: " + std::string(std::strerror(ENOTDIR)) + "\n",
         nullptr,
         true},
        {"the output with a trailing /.",
         {"-o", "a.c", "a.c/."},
         ENOTDIR,
         "",
         "a.c/.: " + std::string(std::strerror(ENOTDIR)) + "\n",
         nullptr,
         true},
        {"the output spelled in more bytes than a path may have",
         {"-o", "a.c", too_long},
         ENAMETOOLONG,
         "",
         too_long + ": " + std::strerror(ENAMETOOLONG) + "\n",
         nullptr,
         true},
        {"output is a FIFO that is a source",  // looked up, never opened
         {"-o", "./f.c", "f.c"},
         1,
         "",
         "./f.c: output file is also a source\n",
         [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "f.c").c_str(), 0644), 0); },
         true},
        {"a missing source that the output would create",
         {"-o", "new.c", "./new.c"},
         ENOENT,
         "",
         "./new.c: " + enoent + "\n"},
        {"missing output written as a missing source",
         {"-o", "gen.c", "gen.c"},
         1,
         "",
         "gen.c: output file is also a source\n"},
        // Names that make would read as more than a name: refused before
        // anything is opened or created, the first source first.
        {"source that would add lines",
         {"-o", "deps.mk", "a.c", "\nX != touch PWNED\n#.c"},
         1,
         "",
         "?X != touch PWNED?#.c: in the target \"?X != touch PWNED?#.o\", " + line_break,
         nullptr,
         true},
        {"source with a CR",
         {"-o", "deps.mk", "a.c\r"},
         1,
         "",
         "a.c?: " + line_break,
         nullptr,
         true},
        {"source that is an archive member",
         {"-o", "deps.mk", "x`touch${IFS}PWNED`.a(a.c)"},
         1,
         "",
         "x`touch${IFS}PWNED`.a(a.c): in the target \"x`touch${IFS}PWNED`.a(a.o\", make would "
         "read '${' as the start of a variable or a function\n"},
        {"source whose word is an archive member",
         {"-o", "deps.mk", "x lib(a).c"},
         1,
         "",
         "x lib(a).c: in the target \"x lib(a).o\", make would read the word \"lib(a).o\" as an "
         "archive member\n"},
        {"source whose word is a special target, after a blank make splits at",
         {"a\f.IGNORE b.c"},
         1,
         "",
         "a\f.IGNORE b.c: in the target \"a\f.IGNORE b.o\", make would read the word "
         "\".IGNORE\" as a special target\n"},
        {"source whose target ends in a backslash",
         {"q\\"},
         1,
         "",
         "q\\: in the target \"q\\\", make would read the '\\' at the end as an escape\n"},
        {"source that is a directory, given after an option that takes a separate word",
         {"-I", ".", "a.c"},
         EISDIR,
         "",
         ".: " + std::string(std::strerror(EISDIR)) + "\n"},
        {"source that is a symbolic link to a directory, after an option",
         {"-I", ".c", "a.c"},
         EISDIR,
         "",
         ".c: " + std::string(std::strerror(EISDIR)) + "\n",
         [](const fs::path& d) { fs::create_symlink("sub", d / ".c"); },
         true},
        // A drive letter's colon is part of a name on Windows alone.
        {"source with a drive letter",
         {"C:/a.c"},
         1,
         "",
         "C:/a.c: in the target \"C:/a.o\", make would read ':' as the colon of a rule\n",
         nullptr,
         true},
        {"output with a drive letter",
         {"-o", "C:/deps.mk", "a.c"},
         1,
         "",
         "C:/deps.mk: make would read ':' as the colon of a rule\n",
         nullptr,
         true},
        {"source that would assign a variable, after a missing source",
         {"missing.c", "CC=sh evil.sh #.c", "a.c"},
         1,
         "",
         "CC=sh evil.sh #.c: in the target \"CC=sh evil.sh #.o\", make would read '=' as a "
         "variable assignment\n"},
        {"source whose target begins with a tab",
         {"\ta.c"},
         1,
         "",
         "\ta.c: in the target \"\ta.o\", make would read the tab at the start as the start of a "
         "recipe line\n"},
        {"source that is a special source",
         {"-o", "deps.mk", "b.c", ".MADE"},
         1,
         "",
         ".MADE: make would read the word \".MADE\" as a special source\n"},
        {"source whose target is a suffix rule",
         {"-o", "deps.mk", ".c.c"},
         1,
         "",
         ".c.c: in the target \".c.o\", make would read the word \".c.o\" as a suffix rule\n"},
        {"output with a recipe",
         {"-o", "deps.mk;touch PWNED", "a.c"},
         1,
         "",
         "deps.mk;touch PWNED: make would read ';' as the start of a recipe\n"},
        // GNU make reads "define" as a target-specific variable where it
        // begins the last rule's prerequisites, variable modifiers before it.
        {"source define after sources of variable modifiers alone",
         {"-o", "out.mk", "export", "override", "define", "a.c"},
         1,
         "",
         "define: GNU make would read the word \"define\" as the start of a target-specific "
         "variable\n"},
        {"source define after a source",
         {"-o", "/dev/stdout", "a.c", "define"},
         ENOENT,
         header() + "a.o: a.h\n\ndefine:",
         "define: " + enoent + "\n",
         nullptr,
         true},
        {"output that is a directive",
         {"-o", "include evil.mk", "a.c"},
         1,
         "",
         "include evil.mk: make would read \"include\" as a directive\n"},
        {"a source the output check cannot look up comes before a name make would misread",
         {"-o", "new.c", "./new.c", "a;b.c"},
         ENOENT,
         "",
         "./new.c: " + enoent + "\n"},
        {"output that is a special target, a source also hazardous",
         {"-o", ".PHONY", "b.c", "lib(b.c)"},
         1,
         "",
         "lib(b.c): in the target \"lib(b.o\", make would read the word \"lib(b.o\" as an archive "
         "member\n"},
        {"output is a later source after another of its file name",
         {"-o", "a.c", "sub/a.c", "a.c"},
         1,
         "",
         "a.c: output file is also a source\n",
         [](const fs::path& d) { write_file(d / "sub/a.c", "int a;\n"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.posix_only && windows()) continue;
        file("a.c", "#include \"a.h\"\n");
        file("b.c", "#include \"b.h\"\n");
        file("big.c", big);
        file("edge.c", edge);
        fs::create_directory(dir / "sub");
        if (row.prepare != nullptr) row.prepare(dir);
        const auto before = listing();
        outcome r = run(row.args);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        // Nothing emptied, nothing created.
        EXPECT_EQ(listing(), before);
        fs::remove_all(dir);
        fs::create_directory(dir);
    }
}

TEST_F(EndToEnd, OutputFullAtAnyByteOfARuleEndsTheRun) {
    // fill.c's rule brings the output to 4,096 - k bytes, all the buffer
    // holds but k, so that the write that fails is the one of byte k of
    // a.c's rule, "a.o: a.h" and its line ends, or of the rule head after it.
    // The run must end there, not at the missing source that comes next.
    const std::string rule = "a.o: a.h\n\n";
    for (std::size_t k = 0; k <= rule.size(); ++k) {
        SCOPED_TRACE("byte " + std::to_string(k) + " of a.c's rule");
        std::string fill;
        for (std::size_t left = 4096 - k - header().size() - std::string("fill.o:\n\n").size();
             left > 0;) {
            const std::size_t n = std::min<std::size_t>(left, 100) - 1;  // " NAME" is n + 1 bytes
            fill += "#include \"" + std::string(n, 'f') + "\"\n";
            left -= n + 1;
        }
        file("fill.c", fill);
        file("a.c", "#include \"a.h\"\n");
        outcome r = run({"-o", "/dev/full", "fill.c", "a.c", "missing.c"});
        EXPECT_EQ(r.status, ENOSPC);
        EXPECT_EQ(r.err, "/dev/full: " + std::string(std::strerror(ENOSPC)) + "\n");
    }
}

TEST_F(EndToEnd, HeaderStaysOneLine) {
    // The program name as invoked, with the bytes that would end make's
    // comment line written "?"; the usage line keeps it as it is.
    if (!wrapper().empty() || windows()) GTEST_SKIP() << "the program name is the wrapper's";
    argv0 = "incdeps\nall:;touch PWNED\r\n#";
    file("a.c", "#include \"a.h\"\n");
    outcome r = run({"-o", "deps.mk", "a.c"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(output("deps.mk"),
              "# auto-generated by incdeps?all:;touch PWNED??# - do not edit\n\n"
              "a.o: a.h\n\ndeps.mk: a.c\n");
    r = run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "usage: " + argv0 + " [args] <file(s)>\n");
}

TEST_F(EndToEnd, FullStandardOutputIsAnError) {
    // With and without a source: the header alone fails too.
    file("a.c", "#include \"a.h\"\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"a.c"}, {"-c"}}) {
        SCOPED_TRACE(args[0]);
        outcome r = run(args, "/dev/full");
        EXPECT_EQ(r.status, ENOSPC);
        EXPECT_EQ(r.err, "standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    }
}

TEST_F(EndToEnd, ALongerOutputIsReplaced) {
    file("a.c", "#include \"a.h\"\n");
    file("deps.mk", std::string(10000, 'x'));
    outcome r = run({"-o", "deps.mk", "a.c"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(output("deps.mk"), header() + "a.o: a.h\n\ndeps.mk: a.c\n");
}

TEST_F(EndToEnd, OutputIsASourceBindMountedOverAnotherFile) {
    // The output, other/a.c, is a.c: a bind mount puts a.c over it.
    file("a.c", "#include \"a.h\"\n");
    fs::create_directory(dir / "other");
    file("other/a.c", "");
    if (mount((dir / "a.c").c_str(), (dir / "other/a.c").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    outcome r = run({"-o", "other/a.c", "a.c"});
    EXPECT_EQ(umount((dir / "other/a.c").c_str()), 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "other/a.c: output file is also a source\n");
    EXPECT_EQ(file("a.c"), "#include \"a.h\"\n");
}

TEST_F(EndToEnd, OneFileNumberOnTwoMountsIsTwoFiles) {
    // Two file systems of one kind number their first files alike: m1/a.c
    // and m2/a.c are two files, and each is still its own.
    struct unmount {
        fs::path dir;
        ~unmount() {
            for (const char* mount_point : {"m1", "m2"}) umount((dir / mount_point).c_str());
        }
    } unmount_at_end{dir};
    for (const char* mount_point : {"m1", "m2"}) {
        fs::create_directory(dir / mount_point);
        if (mount("tmpfs", (dir / mount_point).c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    }
    file("m1/a.c", "#include \"one.h\"\n");
    file("m2/a.c", "#include \"two.h\"\n");
    fs::create_hard_link(dir / "m1/a.c", dir / "m1/h.c");
    struct stat one, two;
    ASSERT_EQ(stat((dir / "m1/a.c").c_str(), &one), 0);
    ASSERT_EQ(stat((dir / "m2/a.c").c_str(), &two), 0);
    if (one.st_ino != two.st_ino) GTEST_SKIP() << "the two files have two numbers here";

    outcome r = run({"-o", "m1/a.c", "m2/a.c"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(output("m1/a.c"), header() + "m2/a.o: two.h\n\nm1/a.c: m2/a.c\n");
    EXPECT_EQ(file("m2/a.c"), "#include \"two.h\"\n");
    for (const char* out : {"m1/h.c", "m1/./h.c"}) {
        SCOPED_TRACE(out);
        file("m1/a.c", "#include \"one.h\"\n");
        r = run({"-o", out, "m1/a.c"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string(out) + ": output file is also a source\n");
        EXPECT_EQ(file("m1/a.c"), "#include \"one.h\"\n");
    }
}

TEST_F(EndToEnd, OutputIsASourceThroughADescriptorWhoseNameWasRemoved) {
    // Descriptor 3 holds new.c, opened as old.c, a name since removed: the
    // system shows /dev/fd/3 as a link to "old.c (deleted)", a name the file
    // no longer has.
    if (windows()) GTEST_SKIP() << "/dev/fd";
    file("old.c", "#include \"a.h\"\n");
    fs::create_hard_link(dir / "old.c", dir / "new.c");
    outcome r = run({"-o", "/dev/fd/3", "new.c"}, nullptr, [] {
        const int fd = open("old.c", O_RDWR);
        if (fd < 0 || dup2(fd, 3) != 3 || unlink("old.c") != 0) _exit(126);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "/dev/fd/3: output file is also a source\n");
    EXPECT_EQ(file("new.c"), "#include \"a.h\"\n");
}

// The file actually written is judged, not a name: standard output, when it
// is a regular file, is compared with the sources as -o is, and a source
// named through a descriptor is judged by the file it reaches. (Under Wine a
// descriptor a Linux shell redirected shows the program no file
// information: the Windows tests open standard output through Windows.)
TEST_F(EndToEnd, TheFileWrittenIsJudgedNotItsName) {
    struct descriptor {
        int fd;
        const char* path;
        int flags;
    };
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<descriptor> open;  // in the child, before incdeps starts
        int status;
        std::string err;
        bool posix_only = false;
    } rows[] = {
        {"standard output opened read and write on a source",
         {"a.c"},
         {{1, "a.c", O_RDWR}},
         1,
         "standard output: output file is also a source\n",
         true},
        {"standard output appending to a later source",
         {"a.c", "b.c"},
         {{1, "b.c", O_WRONLY | O_APPEND}},
         1,
         "standard output: output file is also a source\n",
         true},
        {"standard output a hard link of a source",
         {"a.c"},
         {{1, "a-link.c", O_WRONLY | O_APPEND | O_CREAT}},
         1,
         "standard output: output file is also a source\n",
         true},
        {"standard output a file that is no source",
         {"a.c"},
         {{1, "other.mk", O_RDWR | O_CREAT}},
         0,
         ""},
        {"the output read through /dev/stdin",
         {"-o", "a.c", "/dev/stdin"},
         {{0, "a.c", O_RDONLY}},
         1,
         "a.c: output file is also a source\n",
         true},
        {"the output read through /proc/self/fd/0",
         {"-o", "a.c", "/proc/self/fd/0"},
         {{0, "a.c", O_RDONLY}},
         1,
         "a.c: output file is also a source\n",
         true},
        {"the output read through /dev/fd/3",
         {"-o", "a.c", "b.c", "/dev/fd/3"},
         {{3, "a.c", O_RDONLY}},
         1,
         "a.c: output file is also a source\n",
         true},
        {"the output read through //dev/stdin",
         {"-o", "a.c", "//dev/stdin"},
         {{0, "a.c", O_RDONLY}},
         1,
         "a.c: output file is also a source\n",
         true},
        {"the output read through /proc/./self/fd/0",
         {"-o", "a.c", "/proc/./self/fd/0"},
         {{0, "a.c", O_RDONLY}},
         1,
         "a.c: output file is also a source\n",
         true},
        {"the output read through a link to /dev",
         {"-o", "a.c", "dv/stdin"},
         {{0, "a.c", O_RDONLY}},
         1,
         "a.c: output file is also a source\n",
         true},
        {"standard output on a source read through /dev/stdin",
         {"/dev/stdin"},
         {{0, "a.c", O_RDONLY}, {1, "a.c", O_WRONLY | O_APPEND}},
         1,
         "standard output: output file is also a source\n",
         true},
    };
    const std::string a = "#include \"a.h\"\n", b = "#include \"b.h\"\n";
    if (!windows()) fs::create_directory_symlink("/dev", dir / "dv");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.posix_only && windows()) continue;
        file("a.c", a);
        file("b.c", b);
        fs::remove(dir / "a-link.c");
        // One row's only: a source with two links is compared by name.
        if (row.open[0].path == std::string("a-link.c"))
            fs::create_hard_link(dir / "a.c", dir / "a-link.c");
        const std::vector<descriptor> open_files = row.open;
        outcome r = run(row.args, nullptr, [open_files] {
            for (const descriptor& d : open_files) {
                const int fd = open(d.path, d.flags, 0644);
                if (fd < 0 || (fd != d.fd && (dup2(fd, d.fd) != d.fd || close(fd) != 0)))
                    _exit(126);
            }
        });
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(file("a.c"), a);
        EXPECT_EQ(file("b.c"), b);
    }
}

TEST_F(EndToEnd, SourceInAFolderThatMayNotBeReadEndsTheRunFirst) {
    // As a user whom nox/ denies, nox/../a.c cannot be looked up: the run
    // ends with that error before a.c is opened as the output. (Root may
    // read any directory: the test then runs as nobody.)
    if (windows()) GTEST_SKIP() << "POSIX permissions";
    if (!wrapper().empty()) GTEST_SKIP() << "a wrapper command would run as nobody too";
    const uid_t nobody = 65534;
    file("a.c", "#include \"a.h\"\n");
    fs::create_directory(dir / "nox");
    fs::permissions(dir / "nox", fs::perms::none);
    if (getuid() == 0) {
        ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
        ASSERT_EQ(chown((dir / "a.c").c_str(), nobody, nobody), 0);
        // nobody may not reach the binary by its path (a checkout under a
        // directory only root may enter), nor the test's directory: it starts in
        // that directory, and runs the binary from a descriptor opened as root.
        exe_fd = open(incdeps_exe().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(exe_fd, 0) << incdeps_exe();
    }
    outcome r = run({"-o", "a.c", "nox/../a.c"}, nullptr, [nobody] {
        if (getuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(126);
    });
    if (exe_fd >= 0) close(exe_fd);
    fs::permissions(dir / "nox", fs::perms::owner_all);
    if (r.status == 126) GTEST_SKIP() << "cannot run as nobody here";
    EXPECT_EQ(r.status, EACCES);
    EXPECT_EQ(r.err, "nox/../a.c: " + std::string(std::strerror(EACCES)) + "\n");
    EXPECT_EQ(file("a.c"), "#include \"a.h\"\n");
}

TEST_F(EndToEnd, SameNameInAnotherFolderIsNotTheOutput) {
    fs::create_directory(dir / "sub");
    file("sub/deps.mk", "#include \"a.h\"\n");
    outcome r = run({"-o", "deps.mk", "sub/deps.mk"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(output("deps.mk"), header() + "sub/deps.o: a.h\n\ndeps.mk: sub/deps.mk\n");
}

// A dangling link's file is created as the output's own would be: the run
// made it, so no source in its folder is taken for it by a folded name.
TEST_F(EndToEnd, ADanglingOutputLinkCreatesTheFileItLeadsTo) {
    if (windows()) GTEST_SKIP() << "symbolic links";
    file("a.c", "#include \"a.h\"\n");
    fs::create_symlink("A.C", dir / "dl");
    outcome r = run({"-o", "dl", "a.c"});
    std::error_code folded;
    if (fs::equivalent(dir / "a.c", dir / "A.C", folded))
        GTEST_SKIP() << "a file system that folds names";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(output("A.C"), header() + "a.o: a.h\n\ndl: a.c\n");
}

// The output named as a source's object, in another folder, is no object.
TEST_F(EndToEnd, AnObjectsNameInAnotherFolderIsNotTheObject) {
    file("a.c", "#include \"a.h\"\n");
    fs::create_directory(dir / "sub");
    outcome r = run({"-o", "sub/a.o", "a.c"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(output("sub/a.o"), header() + "a.o: a.h\n\nsub/a.o: a.c\n");
}

TEST_F(EndToEnd, NamesAreWrittenAsTheyAre) {
    // Long names: the whole name in the target and in the last rule. Names from the command line
    // with blanks stay as they are, "$" in a target doubled for make; after "--", a name that
    // begins with "-" is a source.
    // Include names that make would not read back exactly ("$", "#") are not
    // listed. Bytes of a source's name that only the last rule would hold
    // count only where there is one.
    std::string deep;
    for (int i = 0; i < 30; ++i) deep += "dir" + std::to_string(i % 10) + ".x/";
    fs::create_directories(dir / deep);
    const std::string long_source = deep + std::string(200, 'n') + ".c";
    file(long_source, "#include \"l.h\"\n");
    file("odd $x).c#", "#include \"a$b.h\"\n#include \"c#.h\"\n#include \"d~.h\"\n");
    file("odd x).c#", "#include \"d~.h\"\n");
    fs::create_directory(dir / "x 2");
    file("x 2/a.c", "#include \"a.h\"\n");
    file("-x.c", "#include \"x.h\"\n");

    outcome r = run({"-o", "deps$.mk", long_source, "x 2/a.c", "--", "-x.c"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string long_target = deep + std::string(200, 'n') + ".o";
    EXPECT_EQ(output("deps$.mk"), header() + long_target + ": l.h\n\n" +
                                      "x 2/a.o: a.h\n\n-x.o: x.h\n\n" +
                                      "deps$$.mk: " + long_source + " x 2/a.c -x.c\n");
    // Without a last rule, only the target is written: "$" doubled, and what follows the last
    // "." is not read.
    r = run({"odd $x).c#", "odd x).c#"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, header() + "odd $$x).o: d~.h\n\nodd x).o: d~.h\n\n");
    r = run({"-o", "deps.mk", "odd $x).c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "odd $x).c: make would read '$' as a variable when it expands the prerequisites a "
              "second time\n");
    r = run({"-o", "deps.mk", "odd x).c#"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "odd x).c#: make would read '#' as the start of a comment\n");
}

}  // namespace
