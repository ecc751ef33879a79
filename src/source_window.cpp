// The window of sources fetched ahead.
//
// It opens only once a source has had to wait for its bytes (the first read
// of each source asks without waiting, os::first_read): a run over files in
// memory opens each source once, at its turn, as it would without the
// window. Past that, each regular file among the next sources is opened,
// hinted for the system to fetch and closed again (os::fetch_ahead), and
// every source is still opened at its turn, so the error reported, the
// moment and the file read are those of a run without the window, and the
// window holds no descriptor. A limit on open descriptors that it meets
// turns it off for the rest of the run.
#include "source_window.h"

#include <algorithm>
#include <cerrno>

namespace incdeps {

int source_window::open(std::size_t i) {
    if (ahead_) {
        next_ = std::max(next_, i + 1);  // the window may open only now
        for (const std::size_t end = std::min(sources_.size(), i + size); next_ < end; ++next_) {
            const int error = os::fetch_ahead(sources_[next_]);
            if (error == EMFILE || error == ENFILE) {
                ahead_ = false;
                stopped_ = true;
                break;
            }
        }
    }
    return os::open_source(sources_[i]);
}

}  // namespace incdeps
