/*
 * Turns hook messages, X key codes and keyboard usages into the recorder's KeyEvents. ProcessX11
 * and ProcessUsage first translate to a virtual key, then feed Process. Process classifies the
 * message, remaps keypad and modifier keys, and drops media keys. It uses held_, which persists
 * between calls until Reset, to tell first presses from auto-repeat.
 */
#include "model/RecorderHook.h"

#include "model/KeyCodes.h"
#include "model/UsageKeyMap.h"
#include "model/X11KeyMap.h"

namespace kv {
namespace {

// Scan codes of the keypad block and the digit keys they stand for with Num Lock off.
int KeypadFromScanCode(int scanCode) {
    // 0 means the scan code is no keypad digit, and the caller then keeps its virtual key.
    switch (scanCode) {
        case 71: return vk::kNumpad7;
        case 72: return vk::kNumpad8;
        case 73: return vk::kNumpad9;
        case 75: return vk::kNumpad4;
        case 76: return vk::kNumpad5;
        case 77: return vk::kNumpad6;
        case 79: return vk::kNumpad1;
        case 80: return vk::kNumpad2;
        case 81: return vk::kNumpad3;
        case 82: return vk::kNumpad0;
        case 83: return vk::kDecimal;
        default: return 0;
    }
}

}  // namespace

RecorderHook::RecorderHook() {
    for (int k = vk::kBrowserBack; k <= vk::kLaunchApp2; ++k) media_.set(k);
}

std::optional<KeyEvent> RecorderHook::Process(int message, int virtualKey, int scanCode, int flags) {
    bool release = false;
    if (message == kMsgKeyUp || message == kMsgSysKeyUp) {
        release = true;
    } else if (message != kMsgKeyDown && message != kMsgSysKeyDown) {
        return std::nullopt;
    }

    int key = virtualKey;
    // Only non-extended events are remapped. The navigation block shares these scan codes but
    // arrives with the extended flag, so Home stays Home while keypad 7 becomes VK_NUMPAD7.
    if (flags == 0 || flags == kFlagReleased) {
        if (int keypad = KeypadFromScanCode(scanCode)) key = keypad;
    } else if ((flags == kFlagExtended || flags == (kFlagExtended | kFlagReleased)) && scanCode == 28) {
        key = vk::kSeparator;
    }
    if (key == vk::kShift) key = vk::kLShift;
    if (key == vk::kControl) key = vk::kLControl;
    if (key == vk::kMenu) key = vk::kLMenu;

    // Codes outside 0..255 skip the bitsets, whose test would throw for them, and are never marked
    // as repeats.
    const bool inTable = key >= 0 && key < 256;
    if (inTable && media_.test(key)) return std::nullopt;

    KeyEvent event{kEventKeyboard, release, key, RecordedEventText(key)};
    // Pressing A twice and then releasing it gives kind 2, kind 0, then a kind-2 release. A
    // release of a key never seen down is still reported.
    if (release) {
        if (inTable) held_.reset(key);
    } else if (inTable && held_.test(key)) {
        event.kind = kEventIgnored;
    } else if (inTable) {
        held_.set(key);
    }
    return event;
}

std::optional<KeyEvent> RecorderHook::ProcessX11(bool press, int x11KeyCode) {
    const int key = X11KeyCodeToVk(x11KeyCode);
    if (key == 0) return std::nullopt;
    // Scan code 0: the X key code already tells keypad keys from the navigation block.
    return Process(press ? kMsgKeyDown : kMsgKeyUp, key, 0, press ? 0 : kFlagReleased);
}

std::optional<KeyEvent> RecorderHook::ProcessUsage(bool press, int usage) {
    const int key = UsageToVk(usage);
    if (key == 0) return std::nullopt;
    // Like an X key code, the usage already tells keypad keys from the navigation block.
    return Process(press ? kMsgKeyDown : kMsgKeyUp, key, 0, press ? 0 : kFlagReleased);
}

std::string RecordedEventText(int virtualKey) { return KeyCodeLabel(VkToKeyCode(virtualKey)); }

}  // namespace kv
