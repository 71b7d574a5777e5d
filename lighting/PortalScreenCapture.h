#pragma once
// The screen of a Wayland session: the desktop portal's screen cast (PortalSession), then its
// PipeWire stream (PipeWireCapture). Following starts the handshake and returns at once;
// until the desktop answered (it may ask the user) nothing changes and nothing is captured.
// A cancelled or failed handshake loses the capture with the portal's reason. Unfollowing
// closes the session and the stream, so the desktop stops sharing the screen while the page
// shows another mode; the remembered restore token spares the user the question next time.
//
// One thread at a time uses an object (the sampler's).
#include <memory>
#include <string>

#include "lighting/PortalSession.h"
#include "lighting/ScreenCapture.h"

namespace kv {

class PipeWireCapture;

class PortalScreenCapture : public ScreenCapture {
public:
    // Whether this session is a Wayland one (WAYLAND_DISPLAY set or XDG_SESSION_TYPE=wayland).
    static bool WaylandSession();
    // Null, with a short reason in `why`, when there is no session bus to find the portal on.
    static std::unique_ptr<PortalScreenCapture> Open(PortalSession::TokenStore tokens, std::string* why);
    ~PortalScreenCapture() override;

    bool Follow() override;
    void Unfollow() override;
    bool Following() const override { return following_; }
    bool Changed() override;
    const ScreenImage* Capture() override;
    bool Lost() const override;
    std::string LostReason() const override;

private:
    explicit PortalScreenCapture(PortalSession::TokenStore tokens);
    // Takes the portal's answer once it came: the stream, or the reason it failed.
    void Advance();

    PortalSession::TokenStore tokens_;
    bool following_ = false;
    std::unique_ptr<PortalSession> session_;
    std::unique_ptr<PipeWireCapture> stream_;
    std::string lost_;  // empty while not lost
};

}  // namespace kv
