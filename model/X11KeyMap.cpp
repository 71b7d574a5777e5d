#include "model/X11KeyMap.h"

#include <array>

#include "model/KeyCodes.h"

namespace kv {
namespace {

struct Entry {
    int evdev;  // Linux input key code (KEY_*)
    int vk;
};

// The full-size ANSI block, the ISO/ABNT extra keys, the keypad, F13-F24 and the media,
// browser and launch keys. Comments name the KEY_ constant.
constexpr Entry kEntries[] = {
    // clang-format off
    {1, vk::kEscape},                                       // ESC
    {2, '1'}, {3, '2'}, {4, '3'}, {5, '4'}, {6, '5'},       // 1..5
    {7, '6'}, {8, '7'}, {9, '8'}, {10, '9'}, {11, '0'},     // 6..0
    {12, vk::kOemMinus}, {13, vk::kOemPlus}, {14, vk::kBack}, {15, vk::kTab},
    {16, 'Q'}, {17, 'W'}, {18, 'E'}, {19, 'R'}, {20, 'T'}, {21, 'Y'}, {22, 'U'}, {23, 'I'}, {24, 'O'}, {25, 'P'},
    {26, vk::kOem4}, {27, vk::kOem6}, {28, vk::kReturn}, {29, vk::kLControl},
    {30, 'A'}, {31, 'S'}, {32, 'D'}, {33, 'F'}, {34, 'G'}, {35, 'H'}, {36, 'J'}, {37, 'K'}, {38, 'L'},
    {39, vk::kOem1}, {40, vk::kOem7}, {41, vk::kOem3}, {42, vk::kLShift}, {43, vk::kOem5},
    {44, 'Z'}, {45, 'X'}, {46, 'C'}, {47, 'V'}, {48, 'B'}, {49, 'N'}, {50, 'M'},
    {51, vk::kOemComma}, {52, vk::kOemPeriod}, {53, vk::kOem2}, {54, vk::kRShift},
    {55, vk::kMultiply},                                    // KPASTERISK
    {56, vk::kLMenu}, {57, vk::kSpace}, {58, vk::kCapital},
    {59, 112}, {60, 113}, {61, 114}, {62, 115}, {63, 116}, {64, 117}, {65, 118}, {66, 119}, {67, 120}, {68, 121},
    {69, vk::kNumLock}, {70, vk::kScroll},
    {71, vk::kNumpad7}, {72, vk::kNumpad8}, {73, vk::kNumpad9}, {74, vk::kSubtract},
    {75, vk::kNumpad4}, {76, vk::kNumpad5}, {77, vk::kNumpad6}, {78, vk::kAdd},
    {79, vk::kNumpad1}, {80, vk::kNumpad2}, {81, vk::kNumpad3}, {82, vk::kNumpad0}, {83, vk::kDecimal},
    {86, vk::kOem102},                                      // 102ND (ISO key beside left Shift)
    {87, 122}, {88, 123},                                   // F11, F12
    {89, vk::kAbntC1},                                      // RO (ABNT /? key)
    {96, vk::kSeparator},                                   // KPENTER
    {97, vk::kRControl}, {98, vk::kDivide}, {99, vk::kSnapshot}, {100, vk::kRMenu},
    {102, vk::kHome}, {103, vk::kUp}, {104, vk::kPrior}, {105, vk::kLeft}, {106, vk::kRight},
    {107, vk::kEnd}, {108, vk::kDown}, {109, vk::kNext}, {110, vk::kInsert}, {111, vk::kDelete},
    {113, vk::kVolumeMute}, {114, vk::kVolumeDown}, {115, vk::kVolumeUp},
    // clang-format on
    {119, vk::kPause},
    // clang-format off
    {121, vk::kAbntC2},                                     // KPCOMMA (ABNT keypad .)
    {125, vk::kLWin}, {126, vk::kRWin}, {127, vk::kApps},   // LEFTMETA, RIGHTMETA, COMPOSE
    {128, 169},                                             // STOP -> VK_BROWSER_STOP
    {140, vk::kLaunchApp2},                                 // CALC
    {155, vk::kLaunchMail},                                 // MAIL
    {156, 171},                                             // BOOKMARKS -> VK_BROWSER_FAVORITES
    {157, vk::kLaunchApp1},                                 // COMPUTER
    {158, vk::kBrowserBack}, {159, 167},                    // BACK, FORWARD
    {163, vk::kMediaNextTrack}, {164, vk::kMediaPlayPause}, {165, vk::kMediaPrevTrack}, {166, vk::kMediaStop},
    {171, vk::kLaunchMediaSelect},                          // CONFIG (consumer control configuration)
    {172, 172},                                             // HOMEPAGE -> VK_BROWSER_HOME
    {173, 168},                                             // REFRESH -> VK_BROWSER_REFRESH
    {183, 124}, {184, 125}, {185, 126}, {186, 127}, {187, 128}, {188, 129},   // F13..F18
    {189, 130}, {190, 131}, {191, 132}, {192, 133}, {193, 134}, {194, 135},   // F19..F24
    {217, 170},                                             // SEARCH -> VK_BROWSER_SEARCH
    {226, vk::kLaunchMediaSelect},                          // MEDIA
    // clang-format on
};

struct Tables {
    std::array<int, 256> to_vk{};
    std::array<int, 256> to_x11{};
};

Tables Build() {
    Tables t;
    for (const Entry& e : kEntries) {
        const int x11 = e.evdev + kX11KeyCodeOffset;
        t.to_vk[x11] = e.vk;
        if (t.to_x11[e.vk] == 0) t.to_x11[e.vk] = x11;  // the first entry is the usual key
    }
    t.to_x11[vk::kShift] = t.to_x11[vk::kLShift];
    t.to_x11[vk::kControl] = t.to_x11[vk::kLControl];
    t.to_x11[vk::kMenu] = t.to_x11[vk::kLMenu];
    return t;
}

const Tables& GetTables() {
    static const Tables tables = Build();
    return tables;
}

}  // namespace

int X11KeyCodeToVk(int x11KeyCode) {
    if (x11KeyCode < 0 || x11KeyCode > 255) return 0;
    return GetTables().to_vk[x11KeyCode];
}

int VkToX11KeyCode(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    return GetTables().to_x11[virtualKey];
}

}  // namespace kv
