#pragma once
// Key codes (USB HID keyboard usages plus the program's own Fn and media codes) and their
// conversion from Windows virtual-key codes, which stay the stored unit of macro events.
#include <string>

namespace kv {

// Windows virtual-key codes the tables and the recorder refer to by name.
namespace vk {
constexpr int kBack = 8, kTab = 9, kReturn = 13, kShift = 16, kControl = 17, kMenu = 18, kPause = 19, kCapital = 20,
              kEscape = 27, kSpace = 32, kPrior = 33, kNext = 34, kEnd = 35, kHome = 36, kLeft = 37, kUp = 38,
              kRight = 39, kDown = 40, kSnapshot = 44, kInsert = 45, kDelete = 46, kLWin = 91, kRWin = 92, kApps = 93,
              kNumpad0 = 96, kNumpad1 = 97, kNumpad2 = 98, kNumpad3 = 99, kNumpad4 = 100, kNumpad5 = 101,
              kNumpad6 = 102, kNumpad7 = 103, kNumpad8 = 104, kNumpad9 = 105, kMultiply = 106, kAdd = 107,
              kSeparator = 108, kSubtract = 109, kDecimal = 110, kDivide = 111, kF1 = 112, kF13 = 124, kF24 = 135,
              kNumLock = 144, kScroll = 145, kLShift = 160, kRShift = 161, kLControl = 162, kRControl = 163,
              kLMenu = 164, kRMenu = 165, kBrowserBack = 166, kVolumeMute = 173, kVolumeDown = 174, kVolumeUp = 175,
              kMediaNextTrack = 176, kMediaPrevTrack = 177, kMediaStop = 178, kMediaPlayPause = 179, kLaunchMail = 180,
              kLaunchMediaSelect = 181, kLaunchApp1 = 182, kLaunchApp2 = 183, kOem1 = 186, kOemPlus = 187,
              kOemComma = 188, kOemMinus = 189, kOemPeriod = 190, kOem2 = 191, kOem3 = 192, kAbntC1 = 193,
              kAbntC2 = 194, kOem4 = 219, kOem5 = 220, kOem6 = 221, kOem7 = 222, kOem102 = 226, kOemClear = 254;
}  // namespace vk

// Key codes with a meaning of the program's own.
constexpr int kKeyCodeNone = 0;
constexpr int kKeyCodeFn = 175;
constexpr int kKeyCodeLocked = 255;  // a layout key that cannot be reassigned

// Virtual-key code -> key code; 0 for every code without an entry (also the plain
// VK_SHIFT, VK_CONTROL and VK_MENU: callers pass the left-hand codes).
int VkToKeyCode(int virtualKey);

// Short label of a key code as drawn in event lists and editor titles; empty when none.
std::string KeyCodeLabel(int keyCode);

}  // namespace kv
