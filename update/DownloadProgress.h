#pragma once
// The progress of a package download as the values the window is told: 0 when a new download
// starts after an earlier one left another value, 2 once the connection is set up, 8 once the
// server answered, 10 once the file is created, then up to 99 by the bytes received when the
// server said how many come, and 100 at the end. A value is told only when it differs from
// the last one told, and the last one is kept from one download to the next.
// Pure: the caller reports the steps, a sink receives the values.
#include <cstdint>
#include <functional>

namespace kv {

class DownloadProgress {
public:
    using Sink = std::function<void(int)>;
    explicit DownloadProgress(Sink sink) : sink_(std::move(sink)) {}

    void Begin();
    void Connected() { Tell(2); }
    void Answered() { Tell(8); }
    // The file is there; length is the announced size, 0 when the server gave none.
    void FileCreated(uint64_t length);
    // The bytes received so far.
    void Received(uint64_t bytes);
    void Done() { Tell(100); }
    int Last() const { return last_; }

private:
    void Tell(int value);

    Sink sink_;
    int last_ = 0;
    uint64_t length_ = 0;
};

}  // namespace kv
