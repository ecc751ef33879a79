// Reading ahead: while one source is scanned, the system is already
// fetching the next ones, so that a cold checkout is read at the disk's pace
// rather than one file's wait at a time. One thread, a fixed window.
#pragma once

#include <cstddef>
#include <span>

#include "os.h"

namespace incdeps {

class source_window {
public:
    // How far ahead the system is asked to fetch: the source being read and
    // the ones after it.
    static constexpr std::size_t size = 32;

    explicit source_window(std::span<const char* const> sources) : sources_(sources) {}

    // Opens source `i` at its turn, the sources being opened in their order,
    // having first asked for the ones after it, up to the window, to be
    // fetched (os::fetch_ahead). Returns a descriptor to read it from and
    // close with os::close_source, or -1 with errno set: the open is the one
    // a run without the window makes, at the same moment.
    int open(std::size_t i);

    // Reads ahead from the next source on: a source had to wait for its
    // bytes, which the sources after it would too. (Until then nothing is
    // fetched ahead: where the files are in memory, it would cost system
    // calls and gain nothing.)
    void read_ahead() { ahead_ = os::reads_ahead && !stopped_; }

private:
    std::span<const char* const> sources_;
    std::size_t next_ = 0;  // the first source not fetched ahead
    bool ahead_ = false;
    bool stopped_ = false;  // by a limit on open descriptors
};

}  // namespace incdeps
