#include "lighting/XScreenCapture.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstdlib>
#include <map>
#include <mutex>

// LockDisplay, for the exit handler; last, for its min and max macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace kv {

namespace {

constexpr const char* kNoDisplay = "No X display to follow: ";

// Our connections and the handlers that were there before ours. Xlib keeps one error handler
// and one I/O error handler for the whole process; ours answer for our connections and hand
// every other connection to the previous ones.
std::mutex g_mutex;
std::map<Display*, XScreenCapture*> g_ours;
XErrorHandler g_previous_error = nullptr;
XIOErrorHandler g_previous_io_error = nullptr;

// The byte of a 32-bit pixel that holds the channel of `mask`, or -1 when the channel is not
// 8 bits on a byte of its own.
int ChannelByte(unsigned long mask, int byte_order) {
    if (mask == 0 || mask > 0xFFFFFFFFUL) return -1;
    const int shift = std::countr_zero(mask);
    if (shift % 8 != 0 || (mask >> shift) != 0xFF) return -1;
    return byte_order == LSBFirst ? shift / 8 : 3 - shift / 8;
}

}  // namespace

int XScreenCapture::OnError(Display* display, XErrorEvent* event) {
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_ours.find(display);
        if (it != g_ours.end()) {
            it->second->error_ = event->error_code;
            return 0;
        }
        previous = g_previous_error;
    }
    return previous ? previous(display, event) : 0;
}

int XScreenCapture::OnIoError(Display* display) {
    XIOErrorHandler previous = nullptr;
    {
        std::lock_guard lock(g_mutex);
        if (g_ours.count(display)) return 0;  // Xlib then calls OnIoExit
        previous = g_previous_io_error;
    }
    // Xlib's own handler (or Qt's, which calls it) ends the process, as it would without us.
    return previous ? previous(display) : 0;
}

void XScreenCapture::OnIoExit(Display* display, void* self) {
    // Returning makes Xlib return from the call that failed; the connection stays dead and
    // is only closed from here on. _XIOError took the user lock and let go of the display
    // lock its caller holds, as it expects the process to end: both are put back as that
    // caller, which unlocks on its way out, expects them (libX11 1.8; ThreadSanitizer tells
    // in the server-loss test when a libX11 does otherwise).
    static_cast<XScreenCapture*>(self)->lost_ = true;
    XUnlockDisplay(display);
    LockDisplay(display);
}

void XScreenCapture::Install(Display* display, XScreenCapture* owner) {
    std::lock_guard lock(g_mutex);
    // Taken over each time, in case a toolkit set its own since: Qt sets both when its
    // application starts.
    const XErrorHandler error = XSetErrorHandler(OnError);
    if (error != OnError) g_previous_error = error;
    const XIOErrorHandler io_error = XSetIOErrorHandler(OnIoError);
    if (io_error != OnIoError) g_previous_io_error = io_error;
    g_ours[display] = owner;
    XSetIOErrorExitHandler(display, OnIoExit, owner);
}

void XScreenCapture::Remove(Display* display, XScreenCapture* owner) {
    std::lock_guard lock(g_mutex);
    // Another connection may have been given the same address since.
    const auto it = g_ours.find(display);
    if (it != g_ours.end() && it->second == owner) g_ours.erase(it);
}

void XScreenCapture::DestroyImage(XImage* image) {
    if (image) XDestroyImage(image);
}

std::unique_ptr<XScreenCapture> XScreenCapture::Open(const std::string& display, std::string* why) {
    std::string name = display;
    if (name.empty()) {
        const char* env = std::getenv("DISPLAY");
        name = env ? env : "";
    }
    if (name.empty()) {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        *why = std::string(kNoDisplay) + (wayland && *wayland
                                              ? "this Wayland session offers no X server (DISPLAY is not set)"
                                              : "DISPLAY is not set");
        return nullptr;
    }
    Display* connection = XOpenDisplay(name.c_str());
    if (!connection) {
        *why = std::string(kNoDisplay) + "cannot connect to " + name;
        return nullptr;
    }
    std::unique_ptr<XScreenCapture> capture(new XScreenCapture(connection, name));
    *why = capture->CheckScreen();
    if (!why->empty()) return nullptr;
    return capture;
}

XScreenCapture::XScreenCapture(Display* display, std::string name) : display_(display), name_(std::move(name)) {
    Install(display_, this);
}

XScreenCapture::~XScreenCapture() {
    Unfollow();
    // Closing a broken connection only frees it; its handlers are still ours while it closes.
    XCloseDisplay(display_);
    Remove(display_, this);
}

std::string XScreenCapture::CheckScreen() {
    int opcode = 0, event = 0, error = 0;
    // XWayland's root window holds only X programs' windows, never the Wayland desktop.
    if (XQueryExtension(display_, "XWAYLAND", &opcode, &event, &error))
        return std::string(kNoDisplay) + name_ + " is XWayland, which cannot show the Wayland desktop";
    const int screen = DefaultScreen(display_);
    root_ = RootWindow(display_, screen);
    visual_ = DefaultVisual(display_, screen);
    depth_ = DefaultDepth(display_, screen);
    int formats = 0;
    int bits = 0;
    if (XPixmapFormatValues* list = XListPixmapFormats(display_, &formats)) {
        for (int i = 0; i < formats; ++i)
            if (list[i].depth == depth_) bits = list[i].bits_per_pixel;
        XFree(list);
    }
    const int order = ImageByteOrder(display_);
    picture_.red_byte = ChannelByte(visual_->red_mask, order);
    picture_.green_byte = ChannelByte(visual_->green_mask, order);
    picture_.blue_byte = ChannelByte(visual_->blue_mask, order);
    if (bits != 32 || picture_.red_byte < 0 || picture_.green_byte < 0 || picture_.blue_byte < 0)
        return std::string(kNoDisplay) + "the screen's colours (depth " + std::to_string(depth_) + ", " +
               std::to_string(bits) + " bits a pixel) are not 8 bits a channel";
    use_shm_ = XShmQueryExtension(display_);
    int damage_error = 0;
    damage_extension_ = XDamageQueryExtension(display_, &damage_event_, &damage_error);
    if (damage_extension_) {
        int major = 1, minor = 1;
        damage_extension_ = XDamageQueryVersion(display_, &major, &minor) && major >= 1;
    }
    return lost_ ? std::string(kNoDisplay) + "the connection to " + name_ + " broke" : std::string();
}

std::string XScreenCapture::LostReason() const {
    return std::string(kNoDisplay) + "the connection to " + name_ + " was lost";
}

bool XScreenCapture::Synced() {
    XSync(display_, False);
    const bool ok = error_ == 0 && !lost_;
    error_ = 0;
    return ok;
}

bool XScreenCapture::Follow() {
    if (lost_) return false;
    if (following_) return true;
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display_, root_, &root, &x, &y, &width, &height, &border, &depth)) return false;
    // The root's own ConfigureNotify tells of a new screen size.
    XSelectInput(display_, root_, StructureNotifyMask);
    if (!CreateImage(static_cast<int>(width), static_cast<int>(height))) return false;
    if (damage_extension_) {
        damage_ = XDamageCreate(display_, root_, XDamageReportNonEmpty);
        if (!Synced()) damage_ = 0;
    }
    following_ = !lost_;
    return following_;
}

void XScreenCapture::Unfollow() {
    if (!following_) return;
    following_ = false;
    if (!lost_) {
        if (damage_) XDamageDestroy(display_, damage_);
        XSelectInput(display_, root_, NoEventMask);
    }
    damage_ = 0;
    ReleaseImage();
    if (!lost_) XFlush(display_);
}

bool XScreenCapture::CreateImage(int width, int height) {
    width_ = width;
    height_ = height;
    if (use_shm_ && !AttachShared(width, height)) {
        // The server cannot reach our memory (another machine, another IPC namespace).
        ReleaseImage();
        use_shm_ = false;
    }
    return !lost_;
}

bool XScreenCapture::AttachShared(int width, int height) {
    shm_image_ = XShmCreateImage(display_, visual_, depth_, ZPixmap, nullptr, &shm_, width, height);
    if (!shm_image_) return false;
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(shm_image_->bytes_per_line) * height, IPC_CREAT | 0600);
    if (shm_.shmid < 0) return false;
    void* address = shmat(shm_.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        shm_.shmid = -1;
        return false;
    }
    shm_.shmaddr = shm_image_->data = static_cast<char*>(address);
    shm_.readOnly = False;
    shm_attached_ = XShmAttach(display_, &shm_) && Synced();
    // Gone with the last detach, even if this process dies.
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    return shm_attached_;
}

void XScreenCapture::ReleaseImage() {
    plain_image_.reset();
    if (shm_image_) {
        if (shm_attached_ && !lost_) XShmDetach(display_, &shm_);
        shm_image_->data = nullptr;  // the segment is not XDestroyImage's to free
        XDestroyImage(shm_image_);
        shm_image_ = nullptr;
    }
    if (shm_.shmaddr) shmdt(shm_.shmaddr);
    shm_ = XShmSegmentInfo{};
    shm_attached_ = false;
    picture_.pixels = nullptr;
}

bool XScreenCapture::Changed() {
    if (lost_ || !following_) return false;
    bool changed = damage_ == 0;
    while (!lost_ && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == damage_event_ + XDamageNotify) {
            changed = true;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == root_ &&
                   (event.xconfigure.width != width_ || event.xconfigure.height != height_)) {
            ReleaseImage();
            CreateImage(event.xconfigure.width, event.xconfigure.height);
            changed = true;
        }
    }
    // Emptied before the capture, so drawing during it reports again.
    if (changed && damage_ && !lost_) XDamageSubtract(display_, damage_, None, None);
    return changed && !lost_;
}

const ScreenImage* XScreenCapture::Capture() {
    if (lost_ || !following_) return nullptr;
    XImage* image = nullptr;
    if (use_shm_) {
        if (!XShmGetImage(display_, root_, shm_image_, 0, 0, AllPlanes)) return nullptr;
        image = shm_image_;
    } else {
        plain_image_.reset(XGetImage(display_, root_, 0, 0, width_, height_, AllPlanes, ZPixmap));
        image = plain_image_.get();
    }
    error_ = 0;
    if (!image || lost_ || image->bits_per_pixel != 32) return nullptr;
    picture_.pixels = reinterpret_cast<const uint8_t*>(image->data);
    picture_.width = image->width;
    picture_.height = image->height;
    picture_.stride = image->bytes_per_line;
    return &picture_;
}

}  // namespace kv
