#include "app/DispatchTable.h"

namespace kv {

namespace {

constexpr unsigned kAny = ControlRoute::kAny;
constexpr unsigned kClick = 2;
constexpr unsigned kSelChange = 1;
constexpr unsigned kPalette = 27;
constexpr unsigned kEditEnd = 29;
constexpr unsigned kMenuCommand = 1825;

using R = Route;
using A = WindowAction;

constexpr ControlRoute Row(unsigned first, unsigned last, unsigned event, Route route, int fallback = 0) {
    return {first, last, event, route, A::None, fallback};
}
constexpr ControlRoute Win(unsigned id, unsigned event, WindowAction action) {
    return {id, id, event, R::Window, action, 0};
}

// First the rows that answer for other events than the click, then the click rows by id.
// Anything else returns 0.
constexpr ControlRoute kControlRoutes[] = {
    Win(49, kClick, A::SelectTab),
    Win(56, kSelChange, A::ChooseDevice),
    Row(66, 66, kAny, R::KeysPage),      // profile list
    Row(67, 67, kAny, R::KeysPage),      // keyboard picture of the key-assignment page
    Row(72, 72, kAny, R::LightingPage),  // keyboard picture of the lighting page
    Row(116, 116, kPalette, R::LightingPage),
    // Sliders tell every position (event 26), fields every edit.
    Row(75, 75, kAny, R::LightingPage),
    Row(77, 77, kAny, R::LightingPage),
    Row(120, 125, kAny, R::LightingPage),        // red, green, blue sliders and fields
    Row(207, 207, kAny, R::MacrosPage),          // macro list
    Row(69, 69, kAny, R::KeysPage),              // function list
    Row(kAny, kAny, kMenuCommand, R::KeysPage),  // function chosen
    Row(71, 71, kAny, R::LightingPage),          // lighting mode list
    Row(213, 213, kAny, R::MacrosPage),
    Row(223, 223, kAny, R::MacrosPage, 1),  // delay field: answers 1 for every event
    Row(228, 228, kAny, R::MacrosPage, 1),  // fixed delay: saved when its edit ends
    // Event list: an ended edit with nothing selected answers 0, everything else 1.
    Row(242, 242, kEditEnd, R::MacrosPage, 0),
    Row(242, 242, kAny, R::MacrosPage, 1),

    Win(41, kClick, A::CloseButton),
    Win(42, kClick, A::Minimise),
    Win(44, kClick, A::OpenWebsite),
    Row(43, 43, kClick, R::Nothing, 1),
    Row(111, 111, kClick, R::LightingPage, 1),  // apply: sends the painted keys again
    Row(216, 216, kClick, R::MacrosPage, 1),    // insert an event
    Row(234, 234, kClick, R::MacrosPage, 1),    // edit the selected event's delay
    Row(60, 64, kClick, R::KeysPage),           // profile add, delete, rename, import, export
    // Lighting page.
    Row(79, 82, kClick, R::LightingPage),
    Row(84, 91, kClick, R::LightingPage),
    Row(93, 100, kClick, R::LightingPage),
    Row(102, 110, kClick, R::LightingPage),
    Row(113, 113, kClick, R::LightingPage),
    Row(126, 134, kClick, R::LightingPage),
    Row(136, 136, kClick, R::LightingPage),
    Row(138, 138, kAny, R::LightingPage),  // sliders tell every position
    Row(140, 140, kClick, R::LightingPage),
    Row(142, 142, kAny, R::LightingPage),
    Row(158, 204, kClick, R::LightingPage),
    // Music lighting parameters.
    Row(144, 144, kClick, R::LightingPage),
    Row(146, 146, kAny, R::LightingPage),
    Row(148, 148, kClick, R::LightingPage),
    Row(150, 156, kClick, R::LightingPage),
    // Macro page, its import and export, and the edit field switches.
    Row(210, 212, kClick, R::MacrosPage),
    Row(217, 219, kClick, R::MacrosPage),
    Row(222, 222, kClick, R::MacrosPage),
    Row(230, 231, kClick, R::MacrosPage),
    Row(235, 237, kClick, R::MacrosPage),
    Row(243, 243, kClick, R::MacrosPage),
    Row(220, 221, kClick, R::MacrosPage),
    Row(225, 227, kClick, R::MacrosPage),
    // Settings page.
    Row(246, 251, kClick, R::SettingsPage),
};

constexpr int64_t kKeyPassesOn = 0;

constexpr MessageRoute kMessageRoutes[] = {
    {0x00FF, R::MacrosPage, A::None, true, 0},              // raw input: the recorder
    {0x0676, R::MacrosPage, A::None, false, kKeyPassesOn},  // keyboard hook: the recorder
    {0x0219, R::Window, A::DeviceChange, false, 0},         // device arrival and removal
    {0x069A, R::Window, A::NotifyIcon, false, 0},           // the tray icon
    {0x069B, R::Window, A::QuitRequest, false, 0},          // quit request from outside
    {0x0444, R::KeysPage, A::None, false, 1},               // run a stored assignment
    {0x0721, R::KeysPage, A::None, false, 0},               // key menu command
    {0x0722, R::KeysPage, A::None, false, 0},               // profile list commands
    {0x0723, R::MacrosPage, A::None, false, 0},             // macro list command
    {0x0724, R::KeysPage, A::None, false, 0},               // assignments changed by the macro page
    {0x0725, R::MacrosPage, A::None, false, 0},             // macros added by a profile import
    {0x0726, R::LightingPage, A::None, false, 0},           // reset or restore: the first custom set
    {0x07E6, R::Window, A::ApplyLanguage, true, 0},         // texts of the current language
    {0x0111, R::Window, A::TrayMenu, true, 0},              // the tray menu
    // The window manager's close (title bar, Alt+F4, task bar) is the close button's.
    {0x0010, R::Window, A::CloseButton, false, 0},
};

}  // namespace

std::span<const ControlRoute> DispatchTable::ControlRoutes() { return kControlRoutes; }
std::span<const MessageRoute> DispatchTable::MessageRoutes() { return kMessageRoutes; }

const ControlRoute* DispatchTable::FindControl(unsigned id, unsigned event) {
    for (const ControlRoute& row : kControlRoutes)
        if (row.Matches(id, event)) return &row;
    return nullptr;
}

const MessageRoute* DispatchTable::FindMessage(unsigned message) {
    for (const MessageRoute& row : kMessageRoutes)
        if (row.message == message) return &row;
    return nullptr;
}

}  // namespace kv
