#pragma once
// What the screen sampler reads the screen through: the X root window on an X session, the
// desktop portal's PipeWire stream on a Wayland one. ScreenLight picks one when it connects;
// the rest of its work is the same for both.
//
// One thread at a time uses an object (the sampler's). None of the calls waits for the
// screen: a capture that has nothing new answers at once.
#include <string>

#include "lighting/ScreenGrid.h"

namespace kv {

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // Starts following the screen: buffers and change records exist only while following, so
    // a page that shows another mode costs nothing. False when the capture is lost.
    virtual bool Follow() = 0;
    virtual void Unfollow() = 0;
    virtual bool Following() const = 0;

    // Without waiting: true when the screen changed since the last call.
    virtual bool Changed() = 0;
    // The whole screen now; null when there is none to give. Valid until the next Capture or
    // Unfollow.
    virtual const ScreenImage* Capture() = 0;

    // True once the capture can no longer give anything; the object waits to be destroyed.
    virtual bool Lost() const = 0;
    // Why it was lost, in a short line a page can show.
    virtual std::string LostReason() const = 0;
};

}  // namespace kv
