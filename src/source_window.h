// Reading ahead: while one source is scanned, the next ones are already
// open and the system fetches their bytes, so that a cold checkout is read
// at the disk's pace rather than one file's wait at a time. One thread, a
// fixed window.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "os.h"

namespace incdeps {

class source_window {
public:
    // How many sources are open at once: the one being read and those
    // after it.
    static constexpr std::size_t size = 32;

    explicit source_window(std::span<const char* const> sources) : sources_(sources) {}
    ~source_window();
    source_window(const source_window&) = delete;
    source_window& operator=(const source_window&) = delete;

    // Opens source `i`, the sources being opened in their order, and opens
    // the ones after it, up to the window, early. Returns a descriptor to
    // read it from and close with os::close_source, or -1 with errno set by
    // an open at its turn: whatever happened to its early open, a source
    // that cannot be opened fails then and there with the error of that
    // open, as it would without the window.
    int open(std::size_t i);

    // Reads ahead from the next source on: a source had to wait for its
    // bytes, which the sources after it would too. (Until then every source
    // is opened at its turn: where the files are in memory, reading ahead
    // would cost a system call or two a source and gain nothing.)
    void read_ahead() { ahead_ = os::reads_ahead && !stopped_; }

private:
    void fill(std::size_t i);
    void stop_reading_ahead();

    std::span<const char* const> sources_;
    std::array<os::early_source, size> slots_{};  // source j in slot j % size
    std::size_t next_ = 0;                        // the first source not opened early
    bool ahead_ = false;
    bool stopped_ = false;  // by a limit on open descriptors
};

}  // namespace incdeps
