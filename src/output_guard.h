// The output guard: an output that is, or would create, one of the sources.
#pragma once

#include <span>
#include <string_view>

#include "make_names.h"
#include "os.h"

namespace incdeps {

// What the guard decides of a run's output: refused, or failed on a source
// that cannot be looked up (`source`, with its error number), or neither.
struct guard_verdict {
    bool refused = false;
    const char* source = nullptr;
    int error = 0;
};

// Whether opening `out_path` for writing would empty or create one of
// `sources`, asking `system` about the paths; `facts` holds what the pass
// over each source's name found (make_names.h), one for each. May throw
// std::bad_alloc.
guard_verdict check_output(const char* out_path, std::span<const char* const> sources,
                           std::span<const source_facts> facts,
                           const os::paths& system = os::system_paths());

// The same, making the facts itself.
guard_verdict check_output(const char* out_path, std::span<const char* const> sources,
                           const os::paths& system = os::system_paths());

// The file name a path ends in, after any trailing separators. By Windows'
// rules "\" separates too, and the name is taken after a drive ("C:a.c"),
// without a stream (":s", "::$DATA") and without trailing dots and blanks,
// so "." and ".." give an empty name. Compiled on every platform.
std::string_view file_name(std::string_view path, os::name_rules rules);

}  // namespace incdeps
