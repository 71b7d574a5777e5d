#pragma once
// X11 key codes (Linux input key code + 8, as X and Qt's nativeScanCode report them) to
// Windows virtual-key codes and back, so a macro recorded on Linux stores the same values a
// Windows recording stores: keypad keys as the digit keys whatever Num Lock says, keypad
// Enter as VK_SEPARATOR, modifiers as their left- or right-hand codes.
namespace kv {

// 0 for key codes without a virtual key (including Fn, which never reaches X).
int X11KeyCodeToVk(int x11KeyCode);

// The X11 key code that produces a virtual key; generic modifiers give the left-hand key.
// 0 when no key produces it.
int VkToX11KeyCode(int virtualKey);

// Linux input key codes sit this far below X11 key codes.
constexpr int kX11KeyCodeOffset = 8;

}  // namespace kv
