// The dependency file for the sources on the command line, with the names
// found by the plain model of the rules in the tests instead of incdeps'
// block scanner. The benchmark compares both outputs over a whole corpus.
// Options are not handled: every argument is a source, the output goes to
// standard output.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "dependency_file.h"
#include "plain_rules.h"

int main(int argc, char** argv) {
    incdeps::write_header(stdout, argv[0]);
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::perror(argv[i]);
            return 1;
        }
        std::ostringstream bytes;
        bytes << in.rdbuf();
        std::string names = plain::prerequisites(plain::includes(bytes.str()));
        incdeps::begin_rule(stdout, incdeps::object_target(argv[i]));
        std::fwrite(names.data(), 1, names.size(), stdout);
        incdeps::end_rule(stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
