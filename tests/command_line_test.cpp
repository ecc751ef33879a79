// Sorting the arguments into options, the output path and sources.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct classified {
    std::string out_path;  // "(none)" when there is none
    std::vector<std::string> sources;
    bool operator==(const classified&) const = default;
};

classified classify_args(std::vector<std::string> args) {
    args.insert(args.begin(), "incdeps");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    incdeps::command_line cl = incdeps::classify(argv);
    classified result{cl.out_path ? cl.out_path : "(none)", {}};
    for (const char* source : cl.sources) result.sources.push_back(source);
    return result;
}

TEST(Classify, TableOfCommandLines) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        classified want;
    } rows[] = {
        {"options only", {"-c", "-Wall"}, {"(none)", {}}},
        {"sources in order", {"b.c", "-I.", "a.c", "b.c"}, {"(none)", {"b.c", "a.c", "b.c"}}},
        {"-o alone", {"-o", "deps.mk"}, {"deps.mk", {}}},
        {"-o after sources", {"x.c", "-o", "out"}, {"out", {"x.c"}}},
        {"last -o decides", {"-o", "a", "-o", "b", "x.c"}, {"b", {"x.c"}}},
        {"-o takes -o", {"-o", "-o", "x.c"}, {"-o", {"x.c"}}},
        {"-o takes a hyphen", {"-o", "-", "x.c"}, {"-", {"x.c"}}},
        {"trailing -o resets", {"-o", "deps.mk", "x.c", "-o"}, {"(none)", {"x.c"}}},
        {"look-alikes are options",
         {"-ofile", "--o", "-O", "-", "-DX=1", "x.c"},
         {"(none)", {"x.c"}}},
        {"empty argument is a source", {""}, {"(none)", {""}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(classify_args(row.args), row.want);
    }
}

TEST(Classify, HasNoArgumentLimit) {
    std::vector<std::string> args;
    for (int i = 0; i < 5000; ++i) args.push_back("s" + std::to_string(i) + ".c");
    args.push_back("-o");
    args.push_back("deps.mk");
    classified got = classify_args(args);
    ASSERT_EQ(got.sources.size(), 5000u);
    EXPECT_EQ(got.sources.back(), "s4999.c");
    EXPECT_EQ(got.out_path, "deps.mk");
}

}  // namespace
