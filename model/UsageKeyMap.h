#pragma once
// Keyboard usages (HID page 7, as the driver service reports the keyboard's keys while a macro
// is recorded) to Windows virtual-key codes, the values a macro stores. A key gives the same
// virtual key here as through the X server (X11KeyMap): keypad keys as the digit keys whatever
// Num Lock says, keypad Enter as VK_SEPARATOR, modifiers as their left- or right-hand codes.
namespace kv {

// 0 for usages without a virtual key (Fn never leaves the keyboard).
int UsageToVk(int usage);

}  // namespace kv
