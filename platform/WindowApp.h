#pragma once
// The application of a window, as the desktop names it.
#include <QMetaType>
#include <string>

namespace kv {

struct WindowApp {
    std::string executable;  // file name of /proc/PID/exe (or its comm), empty when unknown
    std::string wm_class;    // X11: WM_CLASS class; Wayland: the toplevel's app_id
    std::string wm_instance;
};

}  // namespace kv

Q_DECLARE_METATYPE(kv::WindowApp)
