#include "platform/KeyRepeat.h"

#include <QGuiApplication>

// Xlib after Qt: its macros (None, Status, ...) break Qt's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace kv {

bool KeyRepeat::MakeDetectable() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return false;
    Bool supported = False;
    // The flag belongs to this client's connection: it must be Qt's own, not a new one.
    const bool set = XkbSetDetectableAutoRepeat(display, True, &supported);
    XFlush(display);
    return set && supported;
}

}  // namespace kv
