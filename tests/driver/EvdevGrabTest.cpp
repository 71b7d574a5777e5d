// When the real keyboard is grabbed, and what is released around it.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/EvdevGrab.h"

namespace kv::vhid {
namespace {

using Phase = EvdevGrab::Phase;
using Route = EvdevGrab::Route;
using Steps = EvdevGrab::Steps;
using Kind = EvdevUsage::Kind;

// kUsageShift is shared by both shift keys, to test one usage held by two keys.
constexpr EvdevUsage kUsageA{Kind::kKeyboard, 0x04};
constexpr EvdevUsage kUsageShift{Kind::kKeyboard, 0xE1};
constexpr EvdevUsage kLeftButton{Kind::kMouseButton, 0};

// One step of a case: the call to make, its key and route, and the Steps it must return. Route
// defaults to Drop and expect to no steps.
struct Op {
    enum What { kRequest, kPress, kRepeat, kRelease, kEnd, kGrabFailed } what;
    uint16_t key = 0;
    Route route = Route::Drop();
    Steps expect = {};
};

Op Request(Steps expect = Steps()) { return {Op::kRequest, 0, Route::Drop(), expect}; }
Op Press(uint16_t key, Route route, Steps expect = Steps()) { return {Op::kPress, key, route, expect}; }
// A repeat carries Route::Report, so the cases show a repeat returns nothing even for a reported
// key.
Op Repeat(uint16_t key) { return {Op::kRepeat, key, Route::Report(), Steps()}; }
// The route given with a release is what the table says now; it must not matter.
Op Release(uint16_t key, Steps expect = Steps(), Route now = Route::Drop()) { return {Op::kRelease, key, now, expect}; }
Op End(Steps expect = Steps()) { return {Op::kEnd, 0, Route::Drop(), expect}; }
Op GrabFailed() { return {Op::kGrabFailed, 0, Route::Drop(), Steps()}; }

// Each builder fills one field of Steps. The loop compares every field separately.
Steps Grab() {
    Steps s;
    s.grab = true;
    return s;
}
Steps PassPress(EvdevUsage u) {
    Steps s;
    s.pass_press = {u};
    return s;
}
Steps PassRelease(EvdevUsage u) {
    Steps s;
    s.pass_release = {u};
    return s;
}
Steps ReportPress(uint16_t key) {
    Steps s;
    s.report_press = {key};
    return s;
}
Steps ReportRelease(uint16_t key) {
    Steps s;
    s.report_release = {key};
    return s;
}
// The ungrab, with what it releases.
Steps Ungrab(std::vector<EvdevUsage> passed, std::vector<uint16_t> reported = {}) {
    Steps s;
    s.ungrab = true;
    s.pass_release = std::move(passed);
    s.report_release = std::move(reported);
    return s;
}

// down_at_open goes to the constructor as keys already down. phase_after is checked once all ops
// have run.
struct Case {
    const char* name;
    std::set<uint16_t> down_at_open;
    std::vector<Op> ops;
    Phase phase_after;
};

// Taken together: a grab waits until no key is down, a release follows the route its press took,
// and the end releases only what was passed or reported.
const Case kCases[] = {
    {"grabs at once when no key is down", {}, {Request(Grab())}, Phase::kGrabbed},
    {"asking twice grabs once", {}, {Request(Grab()), Request()}, Phase::kGrabbed},
    {"a key down at open delays the grab to its release",
     {KEY_A},
     {Request(), Release(KEY_A, Grab())},
     Phase::kGrabbed},
    {"keys pressed while waiting are waited for too",
     {KEY_A},
     {Request(), Press(KEY_B, Route::Report()), Release(KEY_A), Repeat(KEY_B), Release(KEY_B, Grab())},
     Phase::kGrabbed},
    {"keys before a request only count as state",
     {},
     {Press(KEY_A, Route::Report()), Release(KEY_A), Request(Grab())},
     Phase::kGrabbed},
    {"a passed key is pressed and released on the virtual device, repeats do nothing",
     {},
     {Request(Grab()), Press(KEY_A, Route::Pass(kUsageA), PassPress(kUsageA)), Repeat(KEY_A),
      Release(KEY_A, PassRelease(kUsageA))},
     Phase::kGrabbed},
    {"a reported key goes to the program both ways",
     {},
     {Request(Grab()), Press(KEY_F1, Route::Report(), ReportPress(KEY_F1)), Repeat(KEY_F1),
      Release(KEY_F1, ReportRelease(KEY_F1))},
     Phase::kGrabbed},
    {"a release follows its press when the table changed to intercept the key",
     {},
     {Request(Grab()), Press(KEY_A, Route::Pass(kUsageA), PassPress(kUsageA)),
      Release(KEY_A, PassRelease(kUsageA), Route::Report())},
     Phase::kGrabbed},
    {"a release follows its press when the table stopped intercepting the key",
     {},
     {Request(Grab()), Press(KEY_A, Route::Report(), ReportPress(KEY_A)),
      Release(KEY_A, ReportRelease(KEY_A), Route::Pass(kUsageA))},
     Phase::kGrabbed},
    {"a dropped key does nothing on either side",
     {},
     {Request(Grab()), Press(KEY_FN, Route::Drop()), Release(KEY_FN)},
     Phase::kGrabbed},
    {"two keys on one usage hold it until both are up",
     {},
     {Request(Grab()), Press(KEY_LEFTSHIFT, Route::Pass(kUsageShift), PassPress(kUsageShift)),
      Press(KEY_RIGHTSHIFT, Route::Pass(kUsageShift)), Release(KEY_LEFTSHIFT),
      Release(KEY_RIGHTSHIFT, PassRelease(kUsageShift))},
     Phase::kGrabbed},
    {"a second press without a release keeps the first route",
     {},
     {Request(Grab()), Press(KEY_A, Route::Pass(kUsageA), PassPress(kUsageA)), Press(KEY_A, Route::Report()),
      Release(KEY_A, PassRelease(kUsageA))},
     Phase::kGrabbed},
    {"a release of a key pressed before the grab does nothing", {}, {Request(Grab()), Release(KEY_Q)}, Phase::kGrabbed},
    {"the end releases what was passed and reports what was intercepted",
     {},
     {Request(Grab()), Press(KEY_A, Route::Pass(kUsageA), PassPress(kUsageA)),
      Press(BTN_LEFT, Route::Pass(kLeftButton), PassPress(kLeftButton)),
      Press(KEY_F1, Route::Report(), ReportPress(KEY_F1)), Press(KEY_FN, Route::Drop()),
      End(Ungrab({kUsageA, kLeftButton}, {KEY_F1}))},
     Phase::kFree},
    {"a shared usage is released once at the end",
     {},
     {Request(Grab()), Press(KEY_LEFTSHIFT, Route::Pass(kUsageShift), PassPress(kUsageShift)),
      Press(KEY_RIGHTSHIFT, Route::Pass(kUsageShift)), End(Ungrab({kUsageShift}))},
     Phase::kFree},
    {"after the end the keys' releases belong to the desktop",
     {},
     {Request(Grab()), Press(KEY_A, Route::Pass(kUsageA), PassPress(kUsageA)), End(Ungrab({kUsageA})), Release(KEY_A)},
     Phase::kFree},
    {"a new grab waits for keys held over the end",
     {},
     {Request(Grab()), Press(KEY_A, Route::Pass(kUsageA), PassPress(kUsageA)), End(Ungrab({kUsageA})), Request(),
      Release(KEY_A, Grab())},
     Phase::kGrabbed},
    {"ending while waiting cancels the grab", {KEY_A}, {Request(), End(), Release(KEY_A)}, Phase::kFree},
    {"ending when free does nothing", {}, {End()}, Phase::kFree},
    {"a failed grab can be asked for again", {}, {Request(Grab()), GrabFailed(), Request(Grab())}, Phase::kGrabbed},
};

// Each case runs on a fresh EvdevGrab. Key values follow evdev: 1 press, 2 repeat, 0 release.
TEST(EvdevGrabTest, Cases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EvdevGrab grab(c.down_at_open);
        for (size_t i = 0; i < c.ops.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            const Op& op = c.ops[i];
            Steps got;
            switch (op.what) {
                case Op::kRequest: got = grab.Request(); break;
                case Op::kPress: got = grab.Key(op.key, 1, op.route); break;
                case Op::kRepeat: got = grab.Key(op.key, 2, op.route); break;
                case Op::kRelease: got = grab.Key(op.key, 0, op.route); break;
                case Op::kEnd: got = grab.End(); break;
                // GrabFailed returns nothing, so got stays default and must match the op's empty
                // expect.
                case Op::kGrabFailed: grab.GrabFailed(); break;
            }
            EXPECT_EQ(got.grab, op.expect.grab);
            EXPECT_EQ(got.ungrab, op.expect.ungrab);
            EXPECT_EQ(got.pass_press, op.expect.pass_press);
            EXPECT_EQ(got.pass_release, op.expect.pass_release);
            EXPECT_EQ(got.report_press, op.expect.report_press);
            EXPECT_EQ(got.report_release, op.expect.report_release);
        }
        EXPECT_EQ(grab.phase(), c.phase_after);
    }
}

// Over any run of presses and releases that ends with every key up, what went down on either
// side came up again, and a grab is never taken with a key down.
TEST(EvdevGrabTest, NothingStaysDown) {
    const uint16_t keys[] = {KEY_A, KEY_B, KEY_LEFTSHIFT, KEY_RIGHTSHIFT, KEY_F1};
    // F1 is always reported, and B is reported on odd turns and passed on even ones. The shifts
    // share kUsageShift, and A and even-turn B share kUsageA, so usages are often shared.
    auto route_of = [](uint16_t key, int turn) {
        if (key == KEY_F1 || (key == KEY_B && turn % 2)) return Route::Report();
        if (key == KEY_LEFTSHIFT || key == KEY_RIGHTSHIFT) return Route::Pass(kUsageShift);
        return Route::Pass(kUsageA);
    };
    // Each seed gives a fixed pseudo-random sequence, so a failure can be replayed from the traced
    // seed.
    for (int seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        uint32_t rng = seed * 2654435761u;
        auto next = [&] { return rng = rng * 1664525u + 1013904223u, rng >> 16; };
        EvdevGrab grab;
        std::set<uint16_t> down;
        // virt counts holds per usage and reported per key. A shared usage must therefore be
        // pressed once and released once, whichever keys hold it.
        std::map<EvdevUsage, int> virt;
        std::map<uint16_t, int> reported;
        auto apply = [&](const Steps& s) {
            if (s.grab) {
                EXPECT_TRUE(down.empty()) << "grabbed with a key down";
            }
            for (auto u : s.pass_press) EXPECT_EQ(++virt[u], 1);
            for (auto u : s.pass_release) EXPECT_EQ(--virt[u], 0);
            for (auto k : s.report_press) EXPECT_EQ(++reported[k], 1);
            for (auto k : s.report_release) EXPECT_EQ(--reported[k], 0);
        };
        for (int turn = 0; turn < 60; ++turn) {
            // One turn in eight requests a grab, one ends it, and six toggle a key. A key is drawn
            // on every turn, so each turn uses two draws.
            const unsigned pick = next() % 8;
            const uint16_t key = keys[next() % std::size(keys)];
            if (pick == 0) {
                apply(grab.Request());
            } else if (pick == 1) {
                apply(grab.End());
            } else {
                // Press or release follows the test's own down set, so a key is never released
                // while up.
                const bool press = !down.count(key);
                press ? (void)down.insert(key) : (void)down.erase(key);
                apply(grab.Key(key, press ? 1 : 0, route_of(key, turn)));
            }
        }
        // A copy of down is walked because keys are erased from it. Releasing with Route::Drop
        // shows the route at release does not matter.
        for (uint16_t key : std::set<uint16_t>(down)) {
            down.erase(key);
            apply(grab.Key(key, 0, Route::Drop()));
        }
        // Ending only half the time checks that the counts balance both with the grab kept and
        // with it ended.
        if (next() % 2) apply(grab.End());
        for (const auto& [usage, n] : virt) EXPECT_EQ(n, 0);
        for (const auto& [key, n] : reported) EXPECT_EQ(n, 0);
    }
}

}  // namespace
}  // namespace kv::vhid
