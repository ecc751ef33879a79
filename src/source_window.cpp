// The window of sources opened ahead.
//
// It opens only once a source has had to wait for its bytes (the first read
// of each source asks without waiting, os::first_read): a run over files in
// memory opens each at its turn, as it would without the window. A source
// opened early is a regular file, opened without waiting and hinted for the
// system to fetch; at its turn it waits for what its open would have waited
// for (os::ready_source). A source that was not opened early, whose early
// open failed, or whose name no longer leads to the file opened early, is
// opened at its turn, so the error reported, and the moment, are those of a
// run without the window. A limit on open descriptors that
// the window meets turns it off for the rest of the run.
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
    stopped_ = true;
    for (os::early_source& slot : slots_) {
        if (slot.fd >= 0) os::close_source(slot.fd);
        slot = {};
    }
}

void source_window::fill(std::size_t i) {
    next_ = std::max(next_, i);  // the window may open only now
    for (const std::size_t end = std::min(sources_.size(), i + size); next_ < end; ++next_) {
        const os::early_source early = os::open_source_early(sources_[next_]);
        if (early.fd < 0 && (early.error == EMFILE || early.error == ENFILE)) {
            stop_reading_ahead();
            return;
        }
        slots_[next_ % size] = early;
    }
}

int source_window::open(std::size_t i) {
    if (ahead_) fill(i);
    os::early_source& slot = slots_[i % size];
    if (i >= next_ || slot.fd < 0) return os::open_source(sources_[i]);
    const os::early_source early = slot;
    slot.fd = -1;
    if (!os::still_leads_to(sources_[i], early)) {
        os::close_source(early.fd);
        return os::open_source(sources_[i]);
    }
    if (early.pipe) {
        if (int error = os::ready_source(early)) {
            os::close_source(early.fd);
            errno = error;
            return -1;
        }
    }
    return early.fd;
}

}  // namespace incdeps
