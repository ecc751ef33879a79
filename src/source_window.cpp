// The window of sources opened ahead.
//
// A source opened early is opened without waiting (a FIFO without a writer
// does not hold the run) and hinted for the system to fetch; at its turn it
// waits for what its open would have waited for (os::ready_source). A
// source whose early open failed is opened again at its turn, so the error
// reported, and the moment, are those of a run without the window. A limit
// on open descriptors that the window meets turns it off for the rest of
// the run: each source is then opened at its turn.
#include "source_window.h"

#include <algorithm>
#include <cerrno>

namespace incdeps {

source_window::~source_window() {
    for (os::early_source& slot : slots_)
        if (slot.fd >= 0) os::close_source(slot.fd);
}

void source_window::stop_reading_ahead() {
    ahead_ = false;
    for (os::early_source& slot : slots_) {
        if (slot.fd >= 0) os::close_source(slot.fd);
        slot = {};
    }
}

void source_window::fill(std::size_t i) {
    const std::size_t end = std::min(sources_.size(), i + size);
    for (; ahead_ && next_ < end; ++next_) {
        const os::early_source early = os::open_source_early(sources_[next_]);
        if (early.fd < 0 && (early.error == EMFILE || early.error == ENFILE)) {
            stop_reading_ahead();
            return;
        }
        slots_[next_ % size] = early;
    }
}

int source_window::open(std::size_t i) {
    fill(i);
    os::early_source slot = {};
    if (i < next_) {
        slot = slots_[i % size];
        slots_[i % size] = {};
    }
    if (slot.fd < 0) return os::open_source(sources_[i]);
    if (int error = os::ready_source(slot)) {
        os::close_source(slot.fd);
        errno = error;
        return -1;
    }
    return slot.fd;
}

}  // namespace incdeps
