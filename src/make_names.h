// Names as make reads them: which include names GNU make and BSD make read
// back as exactly that one file name, and which names from the command line
// would let make do more than misread a file name, with the rule they break
// and the byte or word that breaks it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace incdeps {

// Whether both makes read `name`, written as a prerequisite (with "$"
// doubled), back as exactly that one file name and nothing more.
bool reads_back_as_a_name(const char* name, std::size_t length);

// The rules a name from the command line may break, each for what make
// would do with it (the table in make_names.cpp holds each one's message and
// says which is reported when a name breaks several).
enum class make_rule : unsigned char {
    line_break,
    recipe,
    assignment,
    colon,
    expansion,
    order_only,
    comment,
    dependency_operator,
    pattern,
    wildcard,
    brace_expansion,
    grouped_target,
    second_expansion,
    archive_member,
    escape,
    escaped_blank,
    empty_name,
    recipe_line,
    directive,
    target_specific_variable,
    special_target,
    special_source,
    end_target,
    library,
    search_path,
    suffix_rule,
    built_in_rule,
    output_made_from_source,
    source_made_from_output,
    object_made_from_output,
};

// A name from the command line that make would read as more than file
// names: the argument, the rule it breaks, the byte or word that breaks it,
// and, when that is in a source's target, the target.
struct refusal {
    const char* name = nullptr;  // none refused
    make_rule rule = make_rule::line_break;
    std::string found;
    std::string target;  // empty: found in the name itself
};

// The first name make would read as more than file names: each source
// through its target at the start of its own rule and, when the run writes
// a last rule (`out_path` is not null), as a prerequisite there; then the
// output, as that rule's target. With `drive_letters` (Windows), the colon
// of a drive letter at the start ("C:\" or "C:/") is part of the name.
// `same_folder` says whether two folders, as spelled ("" the working
// folder), are one, as the file system finds them; without it, or where it
// cannot tell, their spellings are compared. A source's or the output's own
// folder that is missing is taken for the other's: the run fails on that
// name, and run() ends on it at once.
// `out_targets` are the output's paths along its symbolic links (each
// link's target, then the final path), whose names make finds the file by
// too: a source made from them, or they from a source, is refused as for
// the output's own. May throw std::bad_alloc.
enum class folder_match { one, two, missing, unknown };
using same_folder_test = folder_match (*)(const std::string& a, const std::string& b);
refusal first_refusal(std::span<const char* const> sources, const char* out_path,
                      bool drive_letters, same_folder_test same_folder = nullptr,
                      std::span<const std::string> out_targets = {});

// What make would do, in one line: `in the target "x.o", make would read
// '#' as the start of a comment`.
std::string refusal_message(const refusal& r);

// The message of each rule, with %s where the byte or word found goes.
const char* rule_message(make_rule rule);

// Whether `c` ends a line for either make (LF, CR): a name or a program name
// shown on one line has "?" in its place.
constexpr bool ends_a_line(char c) { return c == '\n' || c == '\r'; }

// `name` shown on one line: LF and CR as "?".
std::string one_line(std::string_view name);

}  // namespace incdeps
