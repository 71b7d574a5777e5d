// The keyboard usages the driver service reports while recording, turned into virtual keys:
// for every usage the same virtual key the X server's key code gives (the service's own
// usage-to-key table is the kernel's mapping), and back to the same key code for playback.
#include <gtest/gtest.h>

#include "driver/EvdevUsageMap.h"
#include "model/KeyCodes.h"
#include "model/UsageKeyMap.h"
#include "model/X11KeyMap.h"

namespace kv {
namespace {

TEST(UsageKeyMap, EveryUsageGivesTheVirtualKeyOfItsX11KeyCode) {
    int mapped = 0;
    for (int usage = 0; usage < 256; ++usage) {
        SCOPED_TRACE(usage);
        const auto key = vhid::EvdevUsageMap::KeyboardUsageToKey(static_cast<uint16_t>(usage));
        const int viaX11 = key ? X11KeyCodeToVk(*key + kX11KeyCodeOffset) : 0;
        EXPECT_EQ(UsageToVk(usage), viaX11);
        if (viaX11) ++mapped;
    }
    // The full-size keyboard, the ISO and ABNT keys, F13..F24 and the three volume keys.
    EXPECT_GE(mapped, 120);
}

TEST(UsageKeyMap, RecordedKeysPlayBackAsTheSameKeyCode) {
    // Playback turns the stored virtual key into a key code (a usage) again. Only the non-US #
    // key has none of its own: the X server, like the keyboard page, gives it the backslash key.
    for (int usage = 0x04; usage <= 0xE7; ++usage) {
        const int vk = UsageToVk(usage);
        if (vk == 0 || KeyCodeLabel(usage).empty()) continue;
        EXPECT_EQ(VkToKeyCode(vk), usage == 0x32 ? 0x31 : usage) << usage;
    }
    const std::pair<int, int> cases[] = {
        // clang-format off
        {0x04, 'A'}, {0x27, '0'}, {0x58, vk::kSeparator}, {0x62, vk::kNumpad0}, {0x5F, vk::kNumpad7},
        {0x4A, vk::kHome}, {0xE0, vk::kLControl}, {0xE6, vk::kRMenu}, {0x64, vk::kOem102},
        {0x00, 0}, {0x01, 0}, {0xFF, 0}, {-1, 0}, {256, 0}, {0x1004, 0},
        // clang-format on
    };
    for (const auto& [usage, vk] : cases) EXPECT_EQ(UsageToVk(usage), vk) << usage;
}

}  // namespace
}  // namespace kv
