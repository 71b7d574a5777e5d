#include "model/UsageKeyMap.h"

#include <array>

#include "model/KeyCodes.h"

namespace kv {
namespace {

struct Entry {
    int usage;
    int vk;
};

// Runs of consecutive usages and virtual keys.
struct Run {
    int first_usage;
    int last_usage;
    int first_vk;
};

constexpr Run kRuns[] = {
    {0x04, 0x1D, 'A'},           // A..Z
    {0x1E, 0x26, '1'},           // 1..9
    {0x3A, 0x45, vk::kF1},       // F1..F12
    {0x59, 0x61, vk::kNumpad1},  // keypad 1..9
    {0x68, 0x73, vk::kF13},      // F13..F24
};

constexpr Entry kEntries[] = {
    // clang-format off
    {0x27, '0'}, {0x28, vk::kReturn}, {0x29, vk::kEscape}, {0x2A, vk::kBack}, {0x2B, vk::kTab},
    {0x2C, vk::kSpace}, {0x2D, vk::kOemMinus}, {0x2E, vk::kOemPlus}, {0x2F, vk::kOem4}, {0x30, vk::kOem6},
    {0x31, vk::kOem5},
    {0x32, vk::kOem5},  // non-US # and ~: the key the X server gives it is the backslash
    {0x33, vk::kOem1}, {0x34, vk::kOem7}, {0x35, vk::kOem3}, {0x36, vk::kOemComma}, {0x37, vk::kOemPeriod},
    {0x38, vk::kOem2}, {0x39, vk::kCapital},
    {0x46, vk::kSnapshot}, {0x47, vk::kScroll}, {0x48, vk::kPause}, {0x49, vk::kInsert}, {0x4A, vk::kHome},
    {0x4B, vk::kPrior}, {0x4C, vk::kDelete}, {0x4D, vk::kEnd}, {0x4E, vk::kNext}, {0x4F, vk::kRight},
    {0x50, vk::kLeft}, {0x51, vk::kDown}, {0x52, vk::kUp},
    {0x53, vk::kNumLock}, {0x54, vk::kDivide}, {0x55, vk::kMultiply}, {0x56, vk::kSubtract}, {0x57, vk::kAdd},
    {0x58, vk::kSeparator},  // keypad Enter
    {0x62, vk::kNumpad0}, {0x63, vk::kDecimal},
    {0x64, vk::kOem102},     // ISO key beside left Shift
    {0x65, vk::kApps},
    {0x78, 169},             // Stop -> VK_BROWSER_STOP
    {0x7F, vk::kVolumeMute}, {0x80, vk::kVolumeUp}, {0x81, vk::kVolumeDown},
    {0x85, vk::kAbntC2},     // keypad comma (ABNT keypad .)
    {0x87, vk::kAbntC1},     // International1 (ABNT /?)
    {0xE0, vk::kLControl}, {0xE1, vk::kLShift}, {0xE2, vk::kLMenu}, {0xE3, vk::kLWin},
    {0xE4, vk::kRControl}, {0xE5, vk::kRShift}, {0xE6, vk::kRMenu}, {0xE7, vk::kRWin},
    // clang-format on
};

std::array<int, 256> Build() {
    std::array<int, 256> table{};
    for (const Run& r : kRuns)
        for (int u = r.first_usage; u <= r.last_usage; ++u) table[u] = r.first_vk + u - r.first_usage;
    for (const Entry& e : kEntries) table[e.usage] = e.vk;
    return table;
}

}  // namespace

int UsageToVk(int usage) {
    static const std::array<int, 256> table = Build();
    if (usage < 0 || usage > 255) return 0;
    return table[usage];
}

}  // namespace kv
