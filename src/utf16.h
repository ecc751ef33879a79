// UTF-16, as Windows hands a program its arguments, into UTF-8, the bytes
// the tool works with. Plain functions, compiled on every platform.
#pragma once

#include <string>
#include <string_view>

namespace incdeps {

// Appends `text` to `out` in UTF-8. Returns false when `text` is not
// well-formed UTF-16 (a surrogate without its pair), whose place then holds
// U+FFFD, so that the text can still be shown. May throw std::bad_alloc.
bool utf8_from_utf16(std::u16string_view text, std::string& out);

}  // namespace incdeps
