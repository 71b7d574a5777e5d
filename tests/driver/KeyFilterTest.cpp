/*
 * Checks KeyFilter, which sorts table entries into the keys it intercepts and then sends each key
 * event either to the program as a report or on to the device as pass-through. It covers which
 * entries count, a scripted run of table changes and keys in which a release follows its press,
 * and the letting go of every held key at once.
 */
#include "driver/KeyFilter.h"

#include <gtest/gtest.h>

namespace kv::vhid {
namespace {

using A = FilterAction;
constexpr auto R = FilterAction::kReport;
constexpr auto P = FilterAction::kPassThrough;

std::vector<TableEntry> Keys(std::initializer_list<uint16_t> keys) {
    std::vector<TableEntry> out;
    // Each key becomes usage k on page 7 with flags 2, the form the first test shows is counted as
    // intercepting.
    for (auto k : keys) out.push_back({k, 7, 2});
    return out;
}

TEST(KeyFilter, OnlyInterceptingKeyboardEntriesCount) {
    KeyFilter f;
    // Of these six entries only usages 4 and 7 count. Usage 0 is left out, and the second {4, 7,
    // 2} adds nothing, so TableSize is 2.
    const std::vector<TableEntry> table{{4, 7, 2}, {5, 12, 2}, {6, 7, 0}, {7, 7, 3}, {0, 7, 2}, {4, 7, 2}};
    f.SetTable(table);
    EXPECT_TRUE(f.Intercepts(4));
    EXPECT_FALSE(f.Intercepts(5));  // consumer page
    EXPECT_FALSE(f.Intercepts(6));  // no intercept flag
    EXPECT_TRUE(f.Intercepts(7));   // other flag bits do not matter
    EXPECT_EQ(f.TableSize(), 2u);
}

// One step of the script: an optional table change, then an optional key, and every action both of
// them give, in order.
struct Step {
    const char* what;
    std::vector<uint16_t> table;  // applied before the key when `set` is true
    bool set;
    uint16_t usage;  // 0: no key this step
    bool pressed;
    std::vector<A> expected;
};

TEST(KeyFilter, EventsGoWhereTheirPressWent) {
    const std::vector<Step> steps{
        {"table key press is reported", {4}, true, 4, true, {{R, 4, true}}},
        {"other key passes through", {}, false, 5, true, {{P, 5, true}}},
        {"table key release is reported", {}, false, 4, false, {{R, 4, false}}},
        {"held pass-through key joining the table is let go first", {4, 5}, true, 0, false, {{P, 5, false}}},
        {"its physical release is then dropped", {}, false, 5, false, {}},
        {"its next press is reported", {}, false, 5, true, {{R, 5, true}}},
        {"clearing reports the release of a held table key", {}, true, 0, false, {{R, 5, false}}},
        {"whose physical release is then dropped", {}, false, 5, false, {}},
        {"a release of a key never pressed is dropped", {}, false, 9, false, {}},
        {"after clearing the former table key passes", {}, false, 4, true, {{P, 4, true}}},
        {"a table set while it is down keeps its release on the device side", {6}, true, 4, false, {{P, 4, false}}},
    };
    KeyFilter f;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        std::vector<A> got;
        // Actions from SetTable come before those from the key, because got is filled first and
        // the key's actions are appended after it.
        if (s.set) {
            std::vector<TableEntry> entries;
            for (auto k : s.table) entries.push_back({k, 7, 2});
            got = f.SetTable(entries);
        }
        if (s.usage) {
            auto more = f.OnKey(s.usage, s.pressed);
            got.insert(got.end(), more.begin(), more.end());
        }
        EXPECT_EQ(got, s.expected);
    }
}

TEST(KeyFilter, LosingTheSourceLetsEveryHeldKeyGo) {
    KeyFilter f;
    f.SetTable(Keys({4}));
    f.OnKey(4, true);
    f.OnKey(0xE1, true);
    const auto got = f.ReleaseAllHeld();
    // Key 4 was held as a table key and comes back as a report, while 0xE1 comes back as a
    // pass-through. After that the physical release of 4 is dropped, and a second ReleaseAllHeld
    // has nothing left to release.
    EXPECT_EQ(got, (std::vector<A>{{R, 4, false}, {P, 0xE1, false}}));
    EXPECT_TRUE(f.OnKey(4, false).empty());
    EXPECT_TRUE(f.ReleaseAllHeld().empty());
}

}  // namespace
}  // namespace kv::vhid
