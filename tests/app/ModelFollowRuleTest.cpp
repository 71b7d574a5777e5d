#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/ModelFollowRule.h"

namespace kv {
namespace {

constexpr int kK7 = 201;
constexpr int kK3 = 100;

// One refresh: the current model, what was found, and the model the window should move to.
struct Refresh {
    int current;
    std::vector<int> present;
    int expected;
};

struct Scenario {
    std::string name;
    std::vector<Refresh> refreshes;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class ModelFollowRuleTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(ModelFollowRuleTest, FollowsOnlyTheOneKeyboardPluggedInAndOnlyWhenPresenceChanged) {
    ModelFollowRule rule;
    int step = 0;
    for (const Refresh& r : GetParam().refreshes) {
        EXPECT_EQ(rule.Next(r.current, r.present), r.expected) << "refresh " << step;
        ++step;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refreshes, ModelFollowRuleTest,
    ::testing::Values(Scenario{"StartWithOnlyAK3", {{kK7, {}, 0}, {kK7, {kK3}, kK3}}},
                      Scenario{"FirstRefreshFindsTheK3", {{kK7, {kK3}, kK3}}},
                      Scenario{"TheCurrentModelIsThere", {{kK7, {kK7}, 0}, {kK7, {kK7, kK7}, 0}}},
                      // Both plugged in and the user chose the K3: nothing moves, even as the K7 comes and goes.
                      Scenario{"UsersChoiceStaysWhileItsKeyboardIsThere",
                               {{kK7, {kK7, kK3}, 0}, {kK3, {kK7, kK3}, 0}, {kK3, {kK3}, 0}, {kK3, {kK3, kK7}, 0}}},
                      // Several present and the current one absent: the home page lets the user choose.
                      Scenario{"SeveralAndTheCurrentAbsent", {{300, {kK7, kK3}, 0}}},
                      // The K3 unplugged and a K7 plugged in.
                      Scenario{"OneKeyboardSwappedForAnother", {{kK7, {kK3}, kK3}, {kK3, {}, 0}, {kK3, {kK7}, kK7}}},
                      // A model chosen by hand while its keyboard is away stays until something is plugged.
                      Scenario{"HandChoiceOfAnAbsentModelStays",
                               {{kK7, {kK7}, 0}, {kK3, {kK7}, 0}, {kK3, {kK7}, 0}, {kK3, {}, 0}, {kK3, {kK7}, kK7}}},
                      Scenario{"OrderAndRepeatsDoNotCountAsAChange",
                               {{kK7, {kK7, kK3}, 0}, {kK3, {kK3, kK7, kK3}, 0}}}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

}  // namespace
}  // namespace kv
