#pragma once
// The screen sampler's own connection to the X server: the default screen's root window
// captured through XShm (XGetImage where the server cannot share memory with us), and
// whether it changed since the last look, from an XDamage record on the root window.
//
// One thread at a time uses an object. Xlib ends the process on a broken connection (its
// I/O error handler and then its exit handler both call exit) and on a protocol error. For
// this connection both are caught (see Install in the source): a protocol error fails only
// the call that met it, and a broken connection ends only the connection: Lost() turns true
// and the object waits to be destroyed. Every other connection keeps the handlers it had
// (Qt's, or Xlib's own).
//
// Includes Xlib; include it from sources only.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>

#include <memory>
#include <string>

#include "lighting/ScreenCapture.h"

namespace kv {

class XScreenCapture : public ScreenCapture {
public:
    // Connects to `display` (empty: $DISPLAY) and checks that its screen can be read. Null,
    // with a short reason a page can show in `why`, when it cannot.
    static std::unique_ptr<XScreenCapture> Open(const std::string& display, std::string* why);
    ~XScreenCapture() override;
    XScreenCapture(const XScreenCapture&) = delete;
    XScreenCapture& operator=(const XScreenCapture&) = delete;

    // The picture buffer and the damage record exist only while following, so a page that
    // shows another mode costs the X server nothing. False when the connection broke.
    bool Follow() override;
    void Unfollow() override;
    bool Following() const override { return following_; }

    // Takes, without waiting, what the server sent since the last call: true when the screen
    // was drawn on or resized since (always true without XDamage); the damage record is
    // emptied then, so the next drawing reports again.
    bool Changed() override;
    // The whole screen now; null on failure. Valid until the next Capture or Unfollow.
    const ScreenImage* Capture() override;

    bool Lost() const override { return lost_; }
    std::string LostReason() const override;
    const std::string& Name() const { return name_; }
    bool UsesSharedMemory() const { return use_shm_; }
    bool UsesDamage() const { return damage_extension_; }

private:
    XScreenCapture(Display* display, std::string name);
    static int OnError(Display* display, XErrorEvent* event);
    static int OnIoError(Display* display);
    static void OnIoExit(Display* display, void* self);
    static void Install(Display* display, XScreenCapture* owner);
    static void Remove(Display* display, XScreenCapture* owner);

    std::string CheckScreen();
    bool CreateImage(int width, int height);
    bool AttachShared(int width, int height);
    void ReleaseImage();
    // True when the requests since the last call went through without an error.
    bool Synced();

    Display* display_ = nullptr;
    std::string name_;
    Window root_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    ScreenImage picture_;  // byte places of the channels, then the last capture
    bool use_shm_ = false;
    int damage_event_ = 0;
    bool damage_extension_ = false;
    bool following_ = false;

    XImage* shm_image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool shm_attached_ = false;
    static void DestroyImage(XImage* image);
    std::unique_ptr<XImage, void (*)(XImage*)> plain_image_{nullptr, DestroyImage};  // XGetImage's, one per capture
    int width_ = 0;
    int height_ = 0;
    ::Damage damage_ = 0;

    // Set by the handlers, on the thread that made the Xlib call.
    int error_ = 0;
    bool lost_ = false;
};

}  // namespace kv
