// The output guard: an output that is, or would create, one of the sources.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os.h"

namespace incdeps {

// What the guard decides of a run's output: refused, or failed on a source
// that stat fails on (`source`, with its error number), or neither.
struct guard_verdict {
    bool refused = false;
    const char* source = nullptr;
    int error = 0;
    os::path_facts output = {};  // what check_output found the output to be
    // The output's paths along its symbolic links: each link's target, then
    // the final path where the system tells it (check_output).
    std::vector<std::string> link_targets = {};
};

// Whether opening `out_path` for writing would empty or create one of
// `sources`, asking `system` about the paths, before anything is opened. May
// throw std::bad_alloc.
guard_verdict check_output(const char* out_path, std::span<const char* const> sources,
                           const os::paths& system = os::system_paths());

// Whether the output, once open, is one of `sources`: `opened` is what the
// system says of the open file, `opened_path` a path that leads to it where
// the system has one (else nullptr: every source is compared), `out_path`
// the path it was opened by (nullptr for standard output). A source that
// that stat fails on is not the open file: it fails at its turn. May throw
// std::bad_alloc.
guard_verdict check_opened(const os::path_facts& opened, const char* opened_path,
                           const char* out_path, std::span<const char* const> sources,
                           const os::paths& system = os::system_paths());

// The file name a path ends in, after any trailing separators. By Windows'
// rules "\" separates too, and the name is taken after a drive ("C:a.c"),
// without a stream (":s", "::$DATA") and without trailing dots and blanks,
// so "." and ".." give an empty name. Compiled on every platform.
std::string_view file_name(std::string_view path, os::name_rules rules);

}  // namespace incdeps
