#pragma once
// The device job queue as the pages use it.
namespace kv {

class IJobQueue {
public:
    virtual ~IJobQueue() = default;
    // Appends a device job; the worker runs it when the keyboard is there.
    virtual void Push(int job) = 0;
    // Appends it and shows the wait dialog until the worker has run it (or dropped it).
    virtual void PushAndWait(int job) = 0;
    // Appends it unless the same job still waits (which will read the store when it runs).
    virtual void PushUnlessQueued(int job) = 0;
    // Nothing waits in the queue.
    virtual bool QueueEmpty() const = 0;
};

}  // namespace kv
