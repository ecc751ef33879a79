// The run, in process, where a test can make memory run out at will: every
// allocation fails while `refuse_memory` is set.
#include "run.h"

#include <gtest/gtest.h>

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

}  // namespace
