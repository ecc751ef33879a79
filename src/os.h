// What differs between operating systems: reading sources (and reading them
// ahead), opening the output, the output's line end, the standard
// descriptors, and what the system says of a path or of an open file. One
// implementation per platform, chosen by the build: os_posix.cpp,
// os_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace incdeps::os {

// Opens a source for reading, in binary: no byte is translated and none ends
// the source early. Returns a descriptor, or -1 with errno set.
int open_source(const char* path);

// Reads at most `size` bytes of an open source into `buf`, waiting for them
// where the source was opened early (below). Returns how many were read, 0
// at the end of the source, or -1 with errno set.
long read_source(int source, char* buf, std::size_t size);

// The first read of a source, as read_source; `waited` says whether its
// bytes had to be fetched first (or the system cannot tell): then reading
// ahead pays (source_window.h).
long first_read(int source, char* buf, std::size_t size, bool& waited);

void close_source(int source);

// Which file a path leads to: its volume, and its number there.
struct file_id {
    unsigned long long volume = 0, index = 0;
    bool operator==(const file_id&) const = default;
};

// Whether sources may be opened ahead of their turn, so that the system
// fetches them while an earlier one is scanned (source_window.h): not where
// the platform has no such hint (Windows).
extern const bool reads_ahead;

// Asks the system to fetch a source's bytes before its turn, if it is a
// regular file: opens it without waiting and without taking a terminal as
// the controlling one, gives the hint, and closes it again, so that its
// turn opens it as a run without the window would (the mode, the name and
// the file as they are then) and no descriptor is held meanwhile. Anything
// else (a FIFO, whose writer an open would wake; a device) is not opened,
// and one found in a regular file's place once opened is closed at once.
// Returns 0, or the error number of the open.
int fetch_ahead(const char* path);

// Opens the output for writing, in binary, without emptying it, creating it
// if it is missing (`created` then says so): the file actually opened is
// judged (check_opened in output_guard.h) before anything of it is lost.
// Returns a descriptor, or -1 with errno set.
int open_output(const char* path, bool& created);

// Empties the output open on `fd` and hands it a stream, which owns the
// descriptor from then on. Returns nullptr with errno set on failure.
std::FILE* empty_output(int fd);

// The descriptor a stream writes to, or -1 when it has none (a stream in
// memory).
int file_descriptor(std::FILE* stream);

// Closes the output open on `fd`, refused, and removes the file if the run
// created it and `path` still leads to it.
void remove_output(int fd, const char* path, bool created);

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

// What stat says of a path, or fstat of an open file.
struct path_facts {
    int error = 0;         // 0 when the path names something, else why it does not
    bool is_link = false;  // a symbolic link, seen as such when links are not followed
    bool is_directory = false;
    bool is_regular = false;  // a regular file, which an output may overwrite
    bool has_id = false;      // found, and told apart by its inode number (a Windows device is not)
    file_id id = {};
    unsigned long long links = 0;  // its number of hard links, 0 when not found
};

// What the system says of the file open on descriptor `fd` (fstat; on
// Windows the handle's file information).
path_facts describe_open_file(int fd);

// A path that leads to the file open on `fd`, for the output guard to
// follow: Linux's /proc/self/fd/N, whose link names the file; Windows' final
// path of the handle. Returns 0, or the error number (ENOSYS where the
// system has none).
int path_to_open_file(int fd, std::string& path);

class paths {
public:
    virtual ~paths() = default;
    virtual name_rules rules() const = 0;
    // What `path` names: stat, following symbolic links, or lstat. Opens
    // nothing that could block: a FIFO is resolved, never opened.
    virtual path_facts stat(const char* path, bool follow_links) const = 0;
    // Where the symbolic link `path` points, as it is stored. Returns 0, or
    // the error number when it cannot be read.
    virtual int read_link(const char* path, std::string& target) const = 0;
    // The path by which the system reaches the file that `path` leads to,
    // every link followed, where the system tells it (Windows' final path,
    // which names the file a Linux symbolic link leads to under Wine, though
    // Wine does not show the link). Returns 0, or the error number: ENOSYS
    // where the guard reads the links itself.
    virtual int final_path(const char* path, std::string& final) const = 0;
};

// The running system's answers.
const paths& system_paths();

}  // namespace incdeps::os
