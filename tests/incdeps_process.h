// A fixture that runs the built incdeps in a fresh temporary directory and
// captures standard output, standard error and the exit status.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct outcome {
    int status = -1;
    std::string out, err;
};

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The binary under test: $INCDEPS_EXE, or the one this build made.
inline const char* incdeps_exe() {
    const char* exe = std::getenv("INCDEPS_EXE");
    return exe != nullptr && exe[0] != '\0' ? exe : INCDEPS_EXE;
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "incdeps-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    void file(const std::string& name, const std::string& bytes) { write_file(dir / name, bytes); }
    std::string file(const std::string& name) { return read_file(dir / name); }

    // Runs incdeps in `dir` with argv[0] "incdeps" and then `args`; standard
    // output goes to `stdout_path` when one is given.
    outcome run(const std::vector<std::string>& args, const char* stdout_path = nullptr) {
        const fs::path out_file = dir / ".stdout", err_file = dir / ".stderr";
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            int out = open(stdout_path ? stdout_path : out_file.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0) _exit(126);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> argv{const_cast<char*>("incdeps")};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(incdeps_exe(), argv.data());
            _exit(127);
        }
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        outcome result;
        result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        if (!stdout_path) result.out = read_file(out_file);
        result.err = read_file(err_file);
        fs::remove(out_file);
        fs::remove(err_file);
        return result;
    }

    fs::path dir;
};
