#pragma once
// The main window's two dispatch tables as data: control notifications by id and event, and
// window messages by number. Rows stand in the order of the window's documentation and the
// first matching row wins. A row routes to the window's own handler or to a page; a page that
// does not exist yet answers with the row's fallback result.
#include <cstdint>
#include <limits>
#include <span>

namespace kv {

enum class Route : uint8_t { Window, KeysPage, MacrosPage, LightingPage, SettingsPage, Nothing };

// The window's own handlers.
enum class WindowAction : uint8_t {
    None,
    SelectTab,
    ChooseDevice,
    CloseButton,
    Minimise,
    OpenWebsite,
    DeviceChange,
    NotifyIcon,
    QuitRequest,
    ApplyLanguage,
    TrayMenu,
};

struct ControlRoute {
    static constexpr unsigned kAny = std::numeric_limits<unsigned>::max();
    unsigned first_id;  // kAny: every id
    unsigned last_id;
    unsigned event;  // kAny: every event
    Route route;
    WindowAction action;
    int fallback;  // the answer of a page that does not exist yet, and of Route::Nothing

    bool Matches(unsigned id, unsigned event_) const {
        return (first_id == kAny || (id >= first_id && id <= last_id)) && (event == kAny || event == event_);
    }
};

struct MessageRoute {
    unsigned message;
    Route route;
    WindowAction action;
    bool then_default;  // the toolkit's default handling runs after the handler
    int64_t fallback;   // the answer when the page does not exist yet
};

class DispatchTable {
public:
    static std::span<const ControlRoute> ControlRoutes();
    static std::span<const MessageRoute> MessageRoutes();
    // The first row that matches; null when none does (the notification returns 0, the
    // message goes to the default handling).
    static const ControlRoute* FindControl(unsigned id, unsigned event);
    static const MessageRoute* FindMessage(unsigned message);
};

}  // namespace kv
