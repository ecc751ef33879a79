// What differs between operating systems: reading sources, opening the
// output, the output's line end, the standard descriptors, and what the
// system says of a path. One implementation per platform, chosen by the
// build: os_posix.cpp, os_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace incdeps::os {

// Opens a source for reading, in binary: no byte is translated and none ends
// the source early. Returns a descriptor, or -1 with errno set.
int open_source(const char* path);

// Reads at most `size` bytes of an open source into `buf`. Returns how many
// were read, 0 at the end of the source, or -1 with errno set.
long read_source(int source, char* buf, std::size_t size);

void close_source(int source);

// Creates or empties the output file and opens it for writing, in binary.
// Returns the stream, or nullptr with errno set.
std::FILE* open_output(const char* path);

// What ends a line of the output: "\n", or "\r\n" on Windows; and what ends
// a rule: a line end and an empty line. The output streams are binary, so
// these are the bytes written.
extern const std::string_view line_end, rule_end;

// Whether a path may begin with a drive letter ("C:\", "C:/"), whose colon
// is then part of the name (make_names.h).
extern const bool drive_letters;

// Makes sure that descriptors 0, 1 and 2 are open before the run opens any
// file, so that no file the run opens takes the place of one, and that
// standard output writes bytes as they are given. Returns 0, or the error
// number of a failure to do so.
int prepare_standard_streams();

// What the system says of paths, as the output guard (output_guard.h) asks
// it. The platform's answers come from system_paths(); a test may answer in
// its place.

// How a path names a file: by POSIX rules, or by Windows' (drives, streams,
// trailing dots and blanks, case folded, short names).
enum class name_rules { posix, windows };

// Which file a path leads to: its volume, and its number there.
struct file_id {
    unsigned long long volume = 0, index = 0;
    bool operator==(const file_id&) const = default;
};

// One look-up of a path.
struct path_facts {
    int error = 0;         // 0 when the path names something, else why it does not
    bool is_link = false;  // a symbolic link, seen as such when links are not followed
    bool is_folder = false;
    bool has_id = false;  // found, and told apart by its file number (a Windows device is not)
    file_id id = {};
    unsigned long long links = 0;  // its number of hard links, 0 when not found
};

class paths {
public:
    virtual ~paths() = default;
    virtual name_rules rules() const = 0;
    // Looks up what `path` names, following symbolic links or not. Opens
    // nothing that could block: a FIFO is looked up, never opened.
    virtual path_facts look_up(const char* path, bool follow_links) const = 0;
    // Where the symbolic link `path` points, as it is stored. Returns 0, or
    // the error number when it cannot be read.
    virtual int read_link(const char* path, std::string& target)
        const = 0;  // The path by which the system reaches the file that `path` leads to,
    // every link followed, where the system tells it (Windows' final path,
    // which names the file a Linux symbolic link leads to under Wine, though
    // Wine does not show the link). Returns 0, or the error number: ENOSYS
    // where the guard reads the links itself.
    virtual int final_path(const char* path, std::string& final) const = 0;
};

// The running system's answers.
const paths& system_paths();

}  // namespace incdeps::os
