// The output guard: an output that is, or would create, one of the sources.
#pragma once

#include <span>

namespace incdeps {

// Whether opening `out_path` for writing would empty or create one of
// `sources`. May throw std::bad_alloc.
bool output_is_source(const char* out_path, std::span<const char* const> sources);

}  // namespace incdeps
