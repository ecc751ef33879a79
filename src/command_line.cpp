// The command line.
//
// Arguments that begin with "-" are options and have no effect, except "-o",
// whose following argument, whatever it looks like, is the output path; the
// last -o decides, and a -o with nothing after it sets the output back to
// standard output. Every other argument is a source, an empty one included,
// and so is every argument after the first "--" that is not the value of a
// -o: a file whose name begins with "-" is named after it.
#include "command_line.h"

#include <cstring>

namespace incdeps {

command_line classify(std::span<char* const> args) {
    command_line cl;
    cl.sources.reserve(args.size());  // a pointer a source, and no more
    std::size_t i = 1;
    for (; i < args.size(); ++i) {
        if (args[i][0] != '-')
            cl.sources.push_back(args[i]);
        else if (std::strcmp(args[i], "-o") == 0)
            cl.out_path = i + 1 < args.size() ? args[++i] : nullptr;
        else if (std::strcmp(args[i], "--") == 0)
            break;
    }
    for (++i; i < args.size(); ++i) cl.sources.push_back(args[i]);
    return cl;
}

}  // namespace incdeps
