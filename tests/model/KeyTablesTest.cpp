/*
 * Pins the key translation tables with literal expectations: virtual key to keyboard key code, key
 * code to label, typed and Windows key names, and raw input events. It also covers the recording
 * hook's normalisation of Windows and X11 events and the X11 key code map in both directions. The
 * hook tests feed their steps in order through one RecorderHook, because it keeps a held-key set
 * between calls and so reads a repeated press differently from the first. Tables are walked under
 * SCOPED_TRACE so a failing entry names its input.
 */
#include <gtest/gtest.h>

#include <set>

#include "model/KeyCodes.h"
#include "model/KeyNames.h"
#include "model/RecorderHook.h"
#include "model/X11KeyMap.h"

namespace kv {
namespace {

TEST(KeyCodes, VirtualKeyToKeyCode) {
    // Pairs are (virtual key, key code). The second block must map to 0, including -1 and 91 +
    // 256, which must not land on 91's value 227.
    const std::pair<int, int> cases[] = {
        // clang-format off
        {65, 4},    {90, 29},   {49, 30},   {57, 38},   {48, 39},   {13, 40},   {27, 41},   {8, 42},
        {9, 43},    {32, 44},   {189, 45},  {187, 46},  {219, 47},  {221, 48},  {220, 49},  {666, 50},
        {186, 51},  {222, 52},  {192, 53},  {188, 54},  {190, 55},  {191, 56},  {20, 57},   {112, 58},
        {123, 69},  {124, 104}, {135, 115}, {44, 70},   {145, 71},  {19, 72},   {45, 73},   {36, 74},
        {33, 75},   {46, 76},   {35, 77},   {34, 78},   {39, 79},   {37, 80},   {40, 81},   {38, 82},
        {144, 83},  {111, 84},  {106, 85},  {109, 86},  {107, 87},  {108, 88},  {97, 89},   {105, 97},
        {96, 98},   {110, 99},  {162, 224}, {160, 225}, {164, 226}, {91, 227},  {163, 228}, {161, 229},
        {165, 230}, {92, 231},  {93, 101},  {254, 175}, {226, 100}, {193, 135}, {136, 136}, {139, 139},
        {181, 232}, {174, 233}, {175, 234}, {173, 235}, {178, 236}, {177, 237}, {179, 238}, {176, 239},
        {180, 240}, {172, 241}, {183, 242}, {166, 243}, {167, 244}, {169, 245}, {168, 246}, {170, 247},
        {171, 248}, {182, 249},
        // Not in the table.
        {16, 0},    {17, 0},    {18, 0},    {0, 0},     {1, 0},     {64, 0},    {91 + 256, 0}, {-1, 0},
        {140, 0},   {194, 0},   {255, 0},   {47, 0},
        // clang-format on
    };
    for (const auto& [vkCode, keyCode] : cases) {
        SCOPED_TRACE(vkCode);
        EXPECT_EQ(VkToKeyCode(vkCode), keyCode);
    }
}

TEST(KeyCodes, Labels) {
    // Pairs are (key code, label). Two digit ranges share labels, e.g. 89 and 30 both read "1".
    // The second block must give "", including codes that VkToKeyCode does produce, such as 50,
    // 100 and 104.
    const std::pair<int, const char*> cases[] = {
        // clang-format off
        {4, "A"},       {29, "Z"},      {30, "1"},      {38, "9"},       {39, "0"},      {89, "1"},    {97, "9"},
        {98, "0"},      {40, "ENTER"},  {41, "ESC"},    {42, "backspace"}, {43, "TAB"},  {44, "SPACE"},
        {45, "-_"},     {46, "+="},     {47, "[{"},     {48, "]}"},      {49, "\\"},     {51, ";:"},   {52, "'"},
        {53, "~`"},     {54, "<,"},     {55, ">."},     {56, "/?"},      {57, "CAPS"},   {58, "F1"},   {69, "F12"},
        {70, "PRTSC"},  {71, "SCRLK"},  {72, "PASE"},   {73, "INS"},     {74, "HOME"},   {75, "PG UP"},
        {76, "DEL"},    {77, "END"},    {78, "PG DN"},  {79, "RIGHT"},   {80, "LEFT"},   {81, "DOWN"}, {82, "UP"},
        {83, "NumLock"}, {84, "/"},     {85, "*"},      {86, "-"},       {87, "+"},      {88, "Enter"}, {99, "."},
        {101, "MENU"},  {175, "FN"},    {224, "CTRL"},  {225, "SHIFT"},  {226, "ALT"},   {227, "WIN"},
        {228, "RCTRL"}, {229, "RSHIFT"}, {230, "RALT"},
        // No label.
        {0, ""},        {3, ""},        {50, ""},       {100, ""},       {104, ""},      {115, ""},    {231, ""},
        {232, ""},      {249, ""},      {255, ""},      {256, ""},       {-4, ""},
        // clang-format on
    };
    for (const auto& [code, label] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(KeyCodeLabel(code), label);
    }
    // A recorded keypad 1 reads like the main-row 1.
    EXPECT_EQ(KeyCodeLabel(VkToKeyCode(vk::kNumpad1)), KeyCodeLabel(VkToKeyCode('1')));
}

TEST(KeyNames, TypedKeyNamesUseTheRawInputOverrides) {
    // TypedKeyName spells keys differently from the label table, e.g. "Shift" here against "SHIFT"
    // as the label of code 225. A key with no typed name, like volume up, gives "".
    const std::pair<int, const char*> cases[] = {
        // clang-format off
        {vk::kPause, "Pause"},         {vk::kSnapshot, "Print Screen"}, {vk::kLWin, "Windows"},
        {vk::kRWin, "RWindows"},       {vk::kApps, "Application"},      {vk::kNumLock, "Num Lock"},
        {vk::kLShift, "Shift"},        {vk::kRShift, "RShift"},         {vk::kLControl, "Ctrl"},
        {vk::kRControl, "RCtrl"},      {vk::kLMenu, "Alt"},             {vk::kRMenu, "RAlt"},
        {'A', "A"},                    {vk::kPrior, "Page Up"},         {vk::kNumpad7, "Num 7"},
        {vk::kF1 + 12, "F13"},         {vk::kReturn, "Enter"},          {vk::kVolumeUp, ""},
        // clang-format on
    };
    for (const auto& [code, name] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(TypedKeyName(code), name);
    }
    // WindowsKeyName spells the same key differently from TypedKeyName's "Print Screen", and an
    // unknown code such as 300 gives "".
    EXPECT_EQ(WindowsKeyName(vk::kSnapshot), "Prnt Scrn");
    EXPECT_EQ(WindowsKeyName(300), "");
}

TEST(KeyNames, RawInputEvents) {
    // Generic modifier codes come back as their left-hand codes, and the plain and system message
    // variants give the same event. The second field is true only for the up messages.
    EXPECT_EQ(RawKeyboardEvent(kMsgKeyDown, vk::kShift), (KeyEvent{2, false, vk::kLShift, "Shift"}));
    EXPECT_EQ(RawKeyboardEvent(kMsgSysKeyUp, vk::kMenu), (KeyEvent{2, true, vk::kLMenu, "Alt"}));
    EXPECT_EQ(RawKeyboardEvent(kMsgSysKeyDown, vk::kControl), (KeyEvent{2, false, vk::kLControl, "Ctrl"}));
    EXPECT_EQ(RawKeyboardEvent(kMsgKeyUp, 'Q'), (KeyEvent{2, true, 'Q', "Q"}));
    // 258 is not a key message, so it gives no event. RawMouseEvent names buttons 3 and 5 but
    // gives nothing for button 6.
    EXPECT_FALSE(RawKeyboardEvent(258 /* WM_CHAR */, 'Q'));
    EXPECT_EQ(RawMouseEvent(3, false), (KeyEvent{1, false, 0, "mouse_right"}));
    EXPECT_EQ(RawMouseEvent(5, true)->text, "mouse_button5");
    EXPECT_FALSE(RawMouseEvent(6, false));
}

TEST(RecorderHook, NormalisesLikeTheWindowsHook) {
    struct Step {
        int message, vk, scan, flags;
        std::optional<KeyEvent> expected;
    };
    // All steps share one hook and run in order, so each release follows its press, and the Alt
    // rows depend on the held state left by the rows above them. Each release row carries its
    // press flags plus 128, and flag 1 separates the extended Home and Enter from the keypad ones.
    // Texts such as "ALT" and "HOME" follow the key-code labels, unlike RawKeyboardEvent's "Alt".
    const Step steps[] = {
        // Keypad 7 with Num Lock off reports VK_HOME; it is recorded as the digit.
        {256, vk::kHome, 71, 0, KeyEvent{2, false, vk::kNumpad7, "7"}},
        {257, vk::kHome, 71, 128, KeyEvent{2, true, vk::kNumpad7, "7"}},
        // The Home key of the navigation block is extended and stays Home.
        {256, vk::kHome, 71, 1, KeyEvent{2, false, vk::kHome, "HOME"}},
        {257, vk::kHome, 71, 129, KeyEvent{2, true, vk::kHome, "HOME"}},
        {256, vk::kDelete, 83, 0, KeyEvent{2, false, vk::kDecimal, "."}},
        {257, vk::kDelete, 83, 128, KeyEvent{2, true, vk::kDecimal, "."}},
        // Keypad Enter is the extended Enter.
        {256, vk::kReturn, 28, 1, KeyEvent{2, false, vk::kSeparator, "Enter"}},
        {257, vk::kReturn, 28, 129, KeyEvent{2, true, vk::kSeparator, "Enter"}},
        {256, vk::kReturn, 28, 0, KeyEvent{2, false, vk::kReturn, "ENTER"}},
        {257, vk::kReturn, 28, 128, KeyEvent{2, true, vk::kReturn, "ENTER"}},
        // Generic modifiers, auto-repeat and the held set.
        {260, vk::kMenu, 56, 32, KeyEvent{2, false, vk::kLMenu, "ALT"}},
        {260, vk::kMenu, 56, 32, KeyEvent{0, false, vk::kLMenu, "ALT"}},
        {261, vk::kMenu, 56, 160, KeyEvent{2, true, vk::kLMenu, "ALT"}},
        {260, vk::kMenu, 56, 32, KeyEvent{2, false, vk::kLMenu, "ALT"}},
        {261, vk::kMenu, 56, 160, KeyEvent{2, true, vk::kLMenu, "ALT"}},
        // Media keys produce nothing; F13 has a code but no label.
        {256, vk::kVolumeUp, 0x30, 1, std::nullopt},
        {257, vk::kVolumeUp, 0x30, 129, std::nullopt},
        {256, vk::kLaunchApp2, 0, 1, std::nullopt},
        {256, vk::kF13, 100, 0, KeyEvent{2, false, vk::kF13, ""}},
        {257, vk::kF13, 100, 128, KeyEvent{2, true, vk::kF13, ""}},
        // Other messages do not count.
        {258, 'A', 30, 0, std::nullopt},
        {0x200, 0, 0, 0, std::nullopt},
    };
    RecorderHook hook;
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(index++);
        EXPECT_EQ(hook.Process(s.message, s.vk, s.scan, s.flags), s.expected);
    }
    // These pin the codes behind the rows above. F13 lands on 104, which has no label, hence the
    // empty text. Keypad 7 lands on 95, inside the keypad digit range 89 to 98 of the label table.
    EXPECT_EQ(VkToKeyCode(vk::kF13), 104);
    EXPECT_EQ(VkToKeyCode(vk::kNumpad7), 95);
}

TEST(RecorderHook, HeldKeysRepeatUntilReleasedOrReset) {
    RecorderHook hook;
    // The first press is a keyboard event and marks 'A' as held, so the identical second press is
    // reported as ignored until Reset clears the held set.
    EXPECT_EQ(hook.Process(256, 'A', 30, 0)->kind, kEventKeyboard);
    EXPECT_EQ(hook.Process(256, 'A', 30, 0)->kind, kEventIgnored);
    EXPECT_TRUE(hook.IsHeld('A'));
    hook.Reset();
    EXPECT_EQ(hook.Process(256, 'A', 30, 0)->kind, kEventKeyboard);
    // Out-of-range codes still give events but are not tracked.
    EXPECT_EQ(hook.Process(256, 1000, 0, 0)->kind, kEventKeyboard);
    // The repeated press of 1000 is still a keyboard event rather than ignored, because that code
    // never enters the held set.
    EXPECT_EQ(hook.Process(256, 1000, 0, 0)->kind, kEventKeyboard);
}

TEST(RecorderHook, X11EventsRecordLikeWindowsOnes) {
    // One hook carries the held state across these steps, so the second press of 79 is read as the
    // repeat and its kind drops from 2 to 0.
    RecorderHook hook;
    struct Step {
        bool press;
        int x11;
        std::optional<KeyEvent> expected;
    } steps[] = {
        {true, 79, KeyEvent{2, false, vk::kNumpad7, "7"}},  // keypad 7, whatever Num Lock says
        {true, 79, KeyEvent{0, false, vk::kNumpad7, "7"}},  // auto-repeat
        {false, 79, KeyEvent{2, true, vk::kNumpad7, "7"}},
        {true, 110, KeyEvent{2, false, vk::kHome, "HOME"}},  // Home of the navigation block
        {true, 104, KeyEvent{2, false, vk::kSeparator, "Enter"}},
        {true, 50, KeyEvent{2, false, vk::kLShift, "SHIFT"}},
        {true, 123, std::nullopt},  // volume up: a media key
        {true, 92, std::nullopt},   // no virtual key
        {false, 8, std::nullopt},
    };
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(index++);
        // ProcessX11 takes the press flag and an X11 key code. A release of 8 gives no event.
        EXPECT_EQ(hook.ProcessX11(s.press, s.x11), s.expected);
    }
}

// evdev key code -> key code of the keyboard, for the 104 keys of a full-size ANSI keyboard.
constexpr std::pair<int, int> kAnsi104[] = {
    {1, 41},   {59, 58},  {60, 59},   {61, 60},  {62, 61},  {63, 62},   {64, 63},   {65, 64},   {66, 65},  {67, 66},
    {68, 67},  {87, 68},  {88, 69},   {99, 70},  {70, 71},  {119, 72},  {41, 53},   {2, 30},    {3, 31},   {4, 32},
    {5, 33},   {6, 34},   {7, 35},    {8, 36},   {9, 37},   {10, 38},   {11, 39},   {12, 45},   {13, 46},  {14, 42},
    {110, 73}, {102, 74}, {104, 75},  {69, 83},  {98, 84},  {55, 85},   {74, 86},   {15, 43},   {16, 20},  {17, 26},
    {18, 8},   {19, 21},  {20, 23},   {21, 28},  {22, 24},  {23, 12},   {24, 18},   {25, 19},   {26, 47},  {27, 48},
    {43, 49},  {111, 76}, {107, 77},  {109, 78}, {71, 95},  {72, 96},   {73, 97},   {78, 87},   {58, 57},  {30, 4},
    {31, 22},  {32, 7},   {33, 9},    {34, 10},  {35, 11},  {36, 13},   {37, 14},   {38, 15},   {39, 51},  {40, 52},
    {28, 40},  {75, 92},  {76, 93},   {77, 94},  {42, 225}, {44, 29},   {45, 27},   {46, 6},    {47, 25},  {48, 5},
    {49, 17},  {50, 16},  {51, 54},   {52, 55},  {53, 56},  {54, 229},  {103, 82},  {79, 89},   {80, 90},  {81, 91},
    {96, 88},  {29, 224}, {125, 227}, {56, 226}, {57, 44},  {100, 230}, {126, 231}, {127, 101}, {97, 228}, {105, 80},
    {108, 81}, {106, 79}, {82, 98},   {83, 99},
};

TEST(X11KeyMap, FullSizeKeyboardRecordsTheWindowsValues) {
    // The static_assert keeps the table at 104 entries, which is the count the final check of
    // distinct virtual keys expects.
    static_assert(std::size(kAnsi104) == 104);
    std::set<int> seen;
    for (const auto& [evdev, keyCode] : kAnsi104) {
        SCOPED_TRACE(evdev);
        // X11 key codes are evdev codes plus kX11KeyCodeOffset, so each table entry is shifted
        // before the lookup.
        const int x11 = evdev + kX11KeyCodeOffset;
        const int vkCode = X11KeyCodeToVk(x11);
        EXPECT_EQ(VkToKeyCode(vkCode), keyCode);
        EXPECT_EQ(VkToX11KeyCode(vkCode), x11);  // and back, for playback
        // Collecting the virtual keys checks that no two physical keys fold onto one virtual key.
        // 104 distinct values means the map is one-to-one on this keyboard.
        seen.insert(vkCode);
    }
    EXPECT_EQ(seen.size(), 104u);
}

TEST(X11KeyMap, MediaAndExtraKeys) {
    // Pairs are (evdev code, virtual key). Some keys map to plain numbers, such as 172 to 172, and
    // 0, 84 and 240 have no virtual key.
    const std::pair<int, int> cases[] = {
        // clang-format off
        {113, vk::kVolumeMute}, {114, vk::kVolumeDown}, {115, vk::kVolumeUp}, {163, vk::kMediaNextTrack},
        {164, vk::kMediaPlayPause}, {165, vk::kMediaPrevTrack}, {166, vk::kMediaStop}, {155, vk::kLaunchMail},
        {172, 172}, {140, vk::kLaunchApp2}, {158, vk::kBrowserBack}, {159, 167}, {128, 169}, {173, 168},
        {217, 170}, {156, 171}, {157, vk::kLaunchApp1}, {226, vk::kLaunchMediaSelect}, {183, vk::kF13},
        {194, vk::kF24}, {86, vk::kOem102}, {89, vk::kAbntC1},
        {0, 0}, {84, 0}, {240, 0},
        // clang-format on
    };
    for (const auto& [evdev, vkCode] : cases) {
        SCOPED_TRACE(evdev);
        EXPECT_EQ(X11KeyCodeToVk(evdev + kX11KeyCodeOffset), vkCode);
    }
    // Every media key the map produces is one the recorder leaves out.
    RecorderHook hook;
    // Each listed evdev code is one of the media keys above. The hook must give no event for any
    // of them, even with a zero scan code.
    for (int evdev : {113, 114, 115, 163, 164, 165, 166, 155, 172, 140}) {
        EXPECT_FALSE(hook.Process(kMsgKeyDown, X11KeyCodeToVk(evdev + kX11KeyCodeOffset), 0, 0)) << evdev;
    }
    // X11 codes below zero or at 256 give 0.
    EXPECT_EQ(X11KeyCodeToVk(-1), 0);
    EXPECT_EQ(X11KeyCodeToVk(256), 0);
    // The reverse map sends the generic Shift and Alt to evdev 42 and 56. kAnsi104 maps these same
    // codes to left Shift (225) and left Alt (226). An unknown virtual key such as 666 gives 0.
    EXPECT_EQ(VkToX11KeyCode(vk::kShift), 42 + kX11KeyCodeOffset);
    EXPECT_EQ(VkToX11KeyCode(vk::kMenu), 56 + kX11KeyCodeOffset);
    EXPECT_EQ(VkToX11KeyCode(666), 0);
}

}  // namespace
}  // namespace kv
