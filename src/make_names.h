// Names as make reads them: which include names GNU make and BSD make read
// back as exactly that one file name, and which names from the command line
// would let make do more than name a file.
#pragma once

#include <cstddef>
#include <string_view>

namespace incdeps {

// Whether both makes read `name`, written as a prerequisite (with "$"
// doubled), back as exactly that one file name and nothing more.
bool reads_back_as_a_name(const char* name, std::size_t length);

// What make would make of a name from the command line, beyond a file name.
enum class name_hazard {
    none,
    line_break,    // LF or CR: the rest is a new line of make
    syntax,        // ";", "=", ":", "%", "(", "$(", "${"; "!" or a last "&" in a target
    leading_tab,   // a line that begins with a tab is a recipe line
    directive,     // a directive of either make
    special_name,  // a special target or source of either make
    suffix_rule,   // ".c.o", ".o": a suffix rule of either make
};

// The hazard of `name` written as a prerequisite: a source in the last rule
// of the output. With `drive_letters` (Windows), the colon of a drive letter
// at the start ("C:\" or "C:/") is part of the name.
name_hazard prerequisite_hazard(std::string_view name, bool drive_letters);

// The hazard of `name` written as the target of a rule, at the start of a
// line: the object name of a source, or the output.
name_hazard target_hazard(std::string_view name, bool drive_letters);

// Whether `c` ends a line for either make (LF, CR): a name or a program name
// shown on one line has "?" in its place.
constexpr bool ends_a_line(char c) { return c == '\n' || c == '\r'; }

}  // namespace incdeps
