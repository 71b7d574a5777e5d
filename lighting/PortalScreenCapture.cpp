/*
 * Captures the screen on Wayland by running the desktop portal handshake through PortalSession and
 * then reading frames through PipeWireCapture. Follow only creates the session. Each Changed or
 * Capture call drives Advance, which waits while the session is asking, records the session's
 * failure, or, once ready, opens and follows the stream on the descriptor and node the session
 * hands over. Failures of the session or of opening the stream are kept in lost_; a running stream
 * reports its own loss.
 */
#include "lighting/PortalScreenCapture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "lighting/PipeWireCapture.h"

namespace kv {

// True if WAYLAND_DISPLAY is non-empty or XDG_SESSION_TYPE is exactly "wayland".
bool PortalScreenCapture::WaylandSession() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (display && *display) || (type && std::strcmp(type, "wayland") == 0);
}

// Only checks that a bus seems to exist, either by a set address or by a bus socket under the
// runtime dir; no portal is contacted until Follow.
std::unique_ptr<PortalScreenCapture> PortalScreenCapture::Open(PortalSession::TokenStore tokens, std::string* why) {
    // Where sd-bus looks for the session bus; asking it costs a connection, this costs nothing.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    const bool bus =
        (address && *address) || (runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0);
    if (!bus) {
        *why = "No screen to follow: this Wayland session has no D-Bus session bus for the desktop portal";
        return nullptr;
    }
    return std::unique_ptr<PortalScreenCapture>(new PortalScreenCapture(std::move(tokens)));
}

PortalScreenCapture::PortalScreenCapture(PortalSession::TokenStore tokens) : tokens_(std::move(tokens)) {}

PortalScreenCapture::~PortalScreenCapture() { Unfollow(); }

// A new session is made only when not already following, so repeated calls keep the handshake in
// progress. Unfollow does not clear lost_, so once it is set this object refuses Follow for good.
bool PortalScreenCapture::Follow() {
    if (Lost()) return false;
    if (!following_) session_ = std::make_unique<PortalSession>(tokens_);
    following_ = true;
    return true;
}

// Dropping both the stream and the session means a later Follow starts a new handshake from the
// beginning.
void PortalScreenCapture::Unfollow() {
    following_ = false;
    stream_.reset();
    session_.reset();
}

// Does nothing once a stream exists, without a session, or after a loss, so the stream is opened
// at most once per session. TakeRemote hands the descriptor to Open, which owns it from then on,
// even on failure.
void PortalScreenCapture::Advance() {
    if (stream_ || !session_ || !lost_.empty()) return;
    switch (session_->GetState()) {
        case PortalSession::State::kAsking: return;
        case PortalSession::State::kFailed: lost_ = session_->Why(); return;
        case PortalSession::State::kReady: {
            std::string why;
            stream_ = PipeWireCapture::Open(session_->TakeRemote(), session_->Node(), &why);
            if (!stream_) {
                lost_ = why;
            } else if (!stream_->Follow()) {
                lost_ = stream_->LostReason();
            }
            return;
        }
    }
}

bool PortalScreenCapture::Changed() {
    if (!following_) return false;
    Advance();
    return stream_ && stream_->Changed();
}

const ScreenImage* PortalScreenCapture::Capture() {
    if (!following_) return nullptr;
    Advance();
    return stream_ ? stream_->Capture() : nullptr;
}

// A loss comes either from lost_ or from the open stream; while the handshake is still asking,
// neither applies.
bool PortalScreenCapture::Lost() const { return !lost_.empty() || (stream_ && stream_->Lost()); }

std::string PortalScreenCapture::LostReason() const {
    if (!lost_.empty()) return lost_;
    return stream_ ? stream_->LostReason() : std::string();
}

}  // namespace kv
