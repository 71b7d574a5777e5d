#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "lighting/CapabilityTable.h"

namespace kv {
namespace {

std::set<int> Range(int first, int last) {
    std::set<int> ids;
    for (int id = first; id <= last; ++id) ids.insert(id);
    return ids;
}

std::set<int> Join(std::set<int> a, const std::set<int>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

constexpr int kLegacyType = 100;
constexpr int kCurrentType = 201;

struct BitCase {
    uint32_t bits;
    int device_type;
    std::set<int> shown;
};

TEST(CapabilityTable, EachBitShowsExactlyItsControls) {
    const std::set<int> editor = Range(114, 134);
    const BitCase cases[] = {
        {0x0000, kLegacyType, {}},
        {0x0001, kLegacyType, {74, 75}},
        {0x0002, kLegacyType, {76, 77}},
        {0x0004, kLegacyType, {78, 79, 80}},
        {0x0008, kLegacyType, {78, 81, 82}},
        {0x0010, kLegacyType, editor},
        {0x0020, kLegacyType, {112, 113}},
        {0x0040, kLegacyType, Range(83, 91)},
        {0x0080, kLegacyType, Range(92, 100)},
        {0x1000, kLegacyType, Range(101, 109)},
        // Painting brings the brush colour along: button 112 and the editor.
        {0x0100, kLegacyType, Join({110, 111, 112}, editor)},
        {0x0200, kLegacyType, Range(135, 142)},
        {0x0200, kCurrentType, Range(143, 156)},
        {0x0200, 200, Range(143, 156)},
        {0x0200, 299, Range(143, 156)},
        {0x0200, 300, Range(135, 142)},
        {0x0400, kLegacyType, {}},
        {0x0800, kLegacyType, Range(157, 204)},
        // Combinations.
        {0x0003, kLegacyType, {74, 75, 76, 77}},
        {0x000C, kLegacyType, {78, 79, 80}},  // left/right wins over top/bottom
        {0x004B, kCurrentType, Join({74, 75, 76, 77, 78, 81, 82}, Range(83, 91))},
        {0x0031, kLegacyType, Join({74, 75, 112, 113}, editor)},
        {0x2000, kLegacyType, {}},  // bits nobody defined show nothing
    };
    for (const BitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "bits 0x" << c.bits << std::dec << " type " << c.device_type);
        EXPECT_EQ(CapabilityTable::ShownControls(c.bits, c.device_type), c.shown);
    }
}

// The page hides every mode control that is not shown, so each shown id must be among them.
TEST(CapabilityTable, ModeControlsCoverEverythingAnyBitShows) {
    const auto& all = CapabilityTable::ModeControls();
    for (int type : {kLegacyType, kCurrentType}) {
        for (int id : CapabilityTable::ShownControls(0x1FFF, type))
            EXPECT_NE(std::find(all.begin(), all.end(), id), all.end()) << id;
    }
    // The mode list and the picture stay whatever the mode.
    EXPECT_EQ(std::find(all.begin(), all.end(), 71), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), 72), all.end());
}

}  // namespace
}  // namespace kv
