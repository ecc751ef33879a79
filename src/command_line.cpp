// The command line.
//
// Arguments that begin with "-" are options and have no effect, except "-o",
// whose following argument, whatever it looks like, is the output path; the
// last -o decides, and a -o with nothing after it sets the output back to
// standard output. Every other argument is a source, an empty one included.
#include "command_line.h"

#include <cstring>

namespace incdeps {

command_line classify(std::span<char* const> args) {
    command_line cl;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i][0] != '-')
            cl.sources.push_back(args[i]);
        else if (std::strcmp(args[i], "-o") == 0)
            cl.out_path = i + 1 < args.size() ? args[++i] : nullptr;
    }
    return cl;
}

}  // namespace incdeps
