#include "update/DownloadProgress.h"

namespace kv {

void DownloadProgress::Begin() {
    length_ = 0;
    if (last_ != 0) Tell(0);
}

void DownloadProgress::FileCreated(uint64_t length) {
    length_ = length;
    Tell(10);
}

void DownloadProgress::Received(uint64_t bytes) {
    if (length_ == 0) return;
    // By bytes, not by reads: short reads must not push the value past 100 before the end,
    // and 100 is said only once the file is complete.
    const uint64_t share = bytes >= length_ ? 89 : bytes * 89 / length_;
    Tell(10 + static_cast<int>(share));
}

void DownloadProgress::Tell(int value) {
    if (value == last_) return;
    last_ = value;
    if (sink_) sink_(value);
}

}  // namespace kv
