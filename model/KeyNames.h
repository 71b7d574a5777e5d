#pragma once
// Names of keys the user presses in the editors, and the key events of the raw-input path.
#include <optional>
#include <string>

namespace kv {

// Window-message numbers of key events.
constexpr int kMsgKeyDown = 256;
constexpr int kMsgKeyUp = 257;
constexpr int kMsgSysKeyDown = 260;
constexpr int kMsgSysKeyUp = 261;

// Event kinds: 0 ignored (auto-repeat), 1 mouse, 2 keyboard.
constexpr int kEventIgnored = 0;
constexpr int kEventMouse = 1;
constexpr int kEventKeyboard = 2;

struct KeyEvent {
    int kind = kEventKeyboard;
    bool release = false;
    int virtual_key = 0;
    std::string text;
    bool operator==(const KeyEvent&) const = default;
};

// The name the system gives a key on a US keyboard layout ("Page Up", "Num 7", "F13").
// Empty for keys without a name.
std::string WindowsKeyName(int virtualKey);

// The name shown for a key typed in the macro editor's single-key capture: the overrides
// of the raw-input path ("Pause", "Windows", "RCtrl", ...), else WindowsKeyName.
std::string TypedKeyName(int virtualKey);

// A raw keyboard message as a key event; nullopt for messages other than key down / up.
// VK_SHIFT, VK_CONTROL and VK_MENU become their left-hand codes.
std::optional<KeyEvent> RawKeyboardEvent(int message, int virtualKey);

// A raw mouse button (1 left, 2 middle, 3 right, 4 and 5 the side buttons) as a kind-1
// event; nullopt for other buttons.
std::optional<KeyEvent> RawMouseEvent(int button, bool release);

}  // namespace kv
