// The include scanner against a table of lines, and against the plain model
// of the rules on inputs that put every piece and block boundary in play.
#include "include_scanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "memory_file.h"
#include "plain_rules.h"

namespace {

using namespace std::string_literals;

// What scan_includes writes for `source`, read `block` bytes at a time.
std::string scan(const std::string& source, std::size_t block = incdeps::largest_block) {
    unique_fd src = source_with(source);
    file_ptr out(std::tmpfile());
    incdeps::scan_result result = incdeps::scan_includes(src.get(), out.get(), block);
    EXPECT_EQ(result.read_error, 0);
    EXPECT_EQ(result.write_error, 0);
    return contents(out.get());
}

std::string reference(const std::string& source) {
    return plain::prerequisites(plain::includes(source));
}

struct scan_case {
    const char* name;
    std::string source;
    std::string want;  // as written: " NAME" for each name found
};

void check(const scan_case& row) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(scan(row.source), row.want);
    EXPECT_EQ(reference(row.source), row.want);
}

TEST(ScanIncludes, LinesThatCountAndLinesThatDoNot) {
    const scan_case rows[] = {
        {"plain", "#include \"a.h\"\n", " a.h"},
        {"blank after hash", "# include \"a.h\"\n", " a.h"},
        {"tabs around", "#include\t\"dir/a.h\"\t\n", " dir/a.h"},
        {"comment after", "#include \"a.h\" /* why */\n", " a.h"},
        {"angle brackets", "#include <a.h>\n", ""},
        {"indented", " #include \"a.h\"\n", ""},
        {"no blank before name", "#include\"a.h\"\n", ""},
        {"upper case", "#INCLUDE \"a.h\"\n", ""},
        {"include_next", "#include_next \"a.h\"\n", ""},
        {"a longer word", "#includes \"a.h\"\n", ""},
        {"blank inside name", "#include \"a b.h\"\n", ""},
        {"line comment attached", "#include \"a.h\"// why\n", ""},
        {"empty name", "#include \"\"\n", " "},
        {"lone quote", "#include \"\n", ""},
        {"define", "#define X \"a.h\"\n", ""},
        {"hash alone", "#\n#  \t\n", ""},
        {"include without name", "#include\n#include \t\n", ""},
        {"in order, twice", "#include \"b.h\"\nint x;\n#include \"a.h\"\n#include \"b.h\"\n",
         " b.h a.h b.h"},
        {"inside a comment block", "/*\n#include \"a.h\"\n*/\n", " a.h"},
        {"empty source", "", ""},
        {"last line without line end", "#include \"a.h\"", " a.h"},
        {"CR LF", "#include \"a.h\"\r\n#include \"b.h\"\r\n", " a.h b.h"},
        {"CR LF, no blank after name", "#include \"a.h\"\r\n", " a.h"},
        {"lone CR is a byte", "#include \"a.h\"\r#include \"b.h\"\n", ""},
        {"CR CR LF", "#include \"a.h\"\r\r\n", ""},
        {"CR at the end", "#include \"a.h\"\r", ""},
        {"high bytes in name", "#include \"a\x01\xff.h\"\n"s, " a\x01\xff.h"s},
        {"NUL ends no line", "\0#include \"a.h\"\n#include \"b.h\"\0\n"s, ""},
        // Names that make would not read back as exactly that file name list
        // nothing (make_names_test.cpp has the whole rule).
        {"semicolon: a recipe", "#include \"a.h;touch${IFS}PWNED\"\n#include \";\"\n", ""},
        {"equals sign: an assignment", "#include \"CC=./evil.sh\"\n#include \"=\"\n", ""},
        {"hash: a comment", "#include \"a#b.h\"\n#include \"#\"\n", ""},
        {"colon: a second colon", "#include \"c:\\a.h\"\n#include \"a.h:\"\n", ""},
        {"bar: order-only names", "#include \"|\"\n#include \"a|b.h\"\n", ""},
        {"NUL: the end of make's line", "#include \"a\0.h\"\n"s, ""},
        {"backslash at the end: joins the next name", "#include \"a\\\"\n", ""},
        {"dollar: read twice", "#include \"cost$.h\"\n#include \"$(shell\rtouch$${IFS}PWNED)\"\n",
         ""},
        {"archive member", "#include \"x`touch${IFS}PWNED`.a(main.c)\"\n", ""},
        {"globs",
         "#include \"*.h\"\n#include \"a?.h\"\n#include \"[ab].h\"\n#include \"{a,b}.h\"\n", ""},
        {"home directory", "#include \"~/x.h\"\n", ""},
        {"special sources", "#include \".MADE\"\n#include \".USE\"\n#include \".IGNORE\"\n", ""},
        {"library", "#include \"-lc\"\n", ""},
        {"other bytes are kept",
         "#include \"a\\b.h\"\n#include \"%<>&)}]!~.h\"\n#include \"a~/.MADE.h\"\n",
         " a\\b.h %<>&)}]!~.h a~/.MADE.h"},
    };
    for (const auto& row : rows) check(row);
}

TEST(ScanIncludes, LongLinesAreExaminedIn511BytePieces) {
    const std::string inc = "#include \"a.h\"";
    const std::string pad511(511, 'x');
    const scan_case rows[] = {
        {"hash at byte 512", pad511 + inc + "\n", " a.h"},
        {"hash at byte 1023", pad511 + pad511 + inc + "\n", " a.h"},
        {"hash at byte 511", pad511.substr(1) + inc + "\n", ""},
        {"hash at byte 513", pad511 + " " + inc + "\n", ""},
        {"long include line, quote inside first piece", inc + " " + std::string(600, 'y') + "\n",
         " a.h"},
        {"long include line, quote beyond first piece",
         "#include \"" + std::string(600, 'y') + "\"\n", ""},
        {"closing quote is byte 511", "#include \"" + std::string(500, 'y') + "\"\n",
         " " + std::string(500, 'y')},
        {"closing quote is byte 512", "#include \"" + std::string(501, 'y') + "\"\n", ""},
        {"510 bytes then CR LF", "#include \"" + std::string(499, 'y') + "\"\r\n" + inc,
         " " + std::string(499, 'y') + " a.h"},
        {"511 bytes then CR LF", "#include \"" + std::string(500, 'y') + "\"\r\n" + inc,
         " " + std::string(500, 'y') + " a.h"},
        {"piece of a line end alone", pad511 + "\n" + inc + "\n", " a.h"},
        {"blanks before include, name ends at byte 511",
         "#" + std::string(497, ' ') + "include \"a.h\"\n", " a.h"},
        {"blanks before include, name ends at byte 512",
         "#" + std::string(498, ' ') + "include \"a.h\"\n", ""},
        {"blanks before include, include ends at byte 511",
         "#" + std::string(503, ' ') + "include\n", ""},
        {"blanks before include, include ends at byte 512",
         "#" + std::string(504, '\t') + "include \"a.h\"\n", ""},
    };
    for (const auto& row : rows) check(row);
}

TEST(ScanIncludes, IncludeLineEndingInCrWithItsLfInTheNextBlock) {
    // A 510-byte include line whose CR is the last byte of the first 64 KiB
    // block and whose LF is the first byte of the next: the piece is carried
    // over and finished after the next read.
    const std::string name(499, 'y');
    const std::string line = "#include \"" + name + "\"";
    ASSERT_EQ(line.size(), 510u);
    const std::string filler = std::string(incdeps::largest_block - 511 - 1, 'x') + "\n";
    const std::string source = filler + line + "\r\n#include \"b.h\"\n";
    ASSERT_EQ(source[incdeps::largest_block - 1], '\r');
    ASSERT_EQ(source[incdeps::largest_block], '\n');
    EXPECT_EQ(scan(source), " " + name + " b.h");
}

TEST(ScanIncludes, EndsAtAFailedReadOrWrite) {
    {
        unique_fd dir(open(".", O_RDONLY));
        file_ptr out(std::tmpfile());
        EXPECT_EQ(incdeps::scan_includes(dir.get(), out.get()).read_error, EISDIR);
    }
    // A write that fails stops the scan in the block that made it: the rest
    // of the source is not read.
    std::string source;
    while (source.size() < 4 * incdeps::largest_block) source += "#include \"x.h\"\n";
    unique_fd src = source_with(source);
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
    incdeps::scan_result result = incdeps::scan_includes(src.get(), full);
    EXPECT_EQ(result.write_error, ENOSPC);
    EXPECT_EQ(result.read_error, 0);
    EXPECT_LE(lseek(src.get(), 0, SEEK_CUR), static_cast<off_t>(incdeps::largest_block));
    std::fclose(full);
}

// Sources made of fragments chosen to land include lines, hashes, CRs and
// line ends on and around the 511-byte piece boundaries.
std::string random_source(std::mt19937& rng) {
    static const std::string fragments[] = {
        "#include \"a.h\"",
        "#include \"b c.h\"",
        "#include \"d;e.h\"",
        "#include \"f=g.h\"",
        "# include\t\"d.h\"  ",
        "#include <e.h>",
        "#include \"\"",
        "#include \"",
        "#",
        "#incl",
        "ude",
        "\"",
        " ",
        "\t",
        "\r",
        "\n",
        "\r\n",
        "\r\r\n",
        "\n\n",
        std::string(1, '\0'),
        "x",
        "int main() {}",
        std::string(100, 'p'),
        std::string(255, 'q'),
        std::string(510, 'r'),
        std::string(511, 's'),
        std::string(1022, 't'),
    };
    std::uniform_int_distribution<std::size_t> pick(0, std::size(fragments) - 1);
    std::uniform_int_distribution<int> count(0, 60);
    std::string source;
    for (int n = count(rng); n > 0; --n) source += fragments[pick(rng)];
    return source;
}

TEST(ScanIncludes, AgreesWithTheReferenceAtEveryBlockSize) {
    std::mt19937 rng(20261213);
    const std::size_t blocks[] = {1, 2, 7, 511, 512, 513, 1024, 4099, incdeps::largest_block};
    for (int i = 0; i < 400; ++i) {
        std::string source = random_source(rng);
        std::string want = reference(source);
        for (std::size_t block : blocks) {
            SCOPED_TRACE("source " + std::to_string(i) + ", block " + std::to_string(block));
            ASSERT_EQ(scan(source, block), want);
        }
    }
}

TEST(ScanIncludes, ABlockSizeOutOfRangeIsTakenAsTheNearestInRange) {
    // 0 reads a byte at a time; more than largest_block reads no more than
    // the buffer holds, whatever the source's size.
    std::string source;
    while (source.size() < 3 * incdeps::largest_block) source += "#include \"x.h\"\n";
    const std::string want = reference(source);
    EXPECT_EQ(scan(source, 0), want);
    EXPECT_EQ(scan(source, 4 * incdeps::largest_block), want);
}

TEST(ScanIncludes, AShortReadIsNotTheEnd) {
    // A socket that hands each write to a read of its own, as a pipe does
    // when its writer pauses: only a read of nothing ends the source. The
    // second part finishes an include line that the first began.
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    unique_fd src(fds[0]), writer(fds[1]);
    for (const std::string part : {"#include \"a.h\"\n#inc", "lude \"b.h\"\n"})
        ASSERT_EQ(write(writer.get(), part.data(), part.size()), static_cast<ssize_t>(part.size()));
    shutdown(writer.get(), SHUT_WR);
    file_ptr out(std::tmpfile());
    incdeps::scan_result result = incdeps::scan_includes(src.get(), out.get());
    EXPECT_EQ(result.read_error, 0);
    EXPECT_EQ(contents(out.get()), " a.h b.h");
}

TEST(ScanIncludes, LongLineAcrossManyBlocks) {
    // One 200 KiB line: hashes land on every piece start, some in the middle.
    std::string source;
    for (int i = 0; i < 400; ++i) {
        std::string piece = i % 3 == 0 ? "#include \"p" + std::to_string(i) + ".h\" " : "x#";
        piece.resize(511, 'z');
        source += piece;
    }
    std::string want = reference(source);
    ASSERT_NE(want, "");
    for (std::size_t block : {std::size_t{100}, std::size_t{4096}, incdeps::largest_block})
        EXPECT_EQ(scan(source, block), want) << "block " << block;
}

}  // namespace
