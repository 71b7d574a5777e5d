// The assignment engine on a virtual clock: scenarios of presses, releases, table switches and
// cancels at given milliseconds, and the reports and actions that come out, with their times.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <sstream>

#include "execution/AssignmentEngine.h"
#include "store/AssignmentKind.h"

namespace kv {
namespace {

using std::chrono::milliseconds;
using TimePoint = AssignmentEngine::TimePoint;

// One table line: the key code, what kind of assignment it has, and that kind's value.
struct Row {
    int key;
    AssignmentKind kind;
    int value;
};

// Builds the engine's map keyed by key code; a repeated key keeps its last row.
AssignmentEngine::KeyMap Table(const std::vector<Row>& rows) {
    AssignmentEngine::KeyMap map;
    for (const Row& r : rows) {
        KeyMacroData d;
        d.key_code = r.key;
        d.macro_type = static_cast<int>(r.kind);
        d.macro_value = r.value;
        map[r.key] = d;
    }
    return map;
}

// Macro 1: A down, 20 ms, A up, 0 ms (the floor: 5), twice. Macro 2: mute down and up.
// Macro 3: one A press held 30 s. Macro 4: no events.
std::optional<MacroScript> Macros(int id) {
    switch (id) {
        case 1: return MacroScript{2, {{0, 1, 2, 0, 0x41, 20, "A"}, {0, 1, 3, 1, 0x41, 0, "A"}}};
        case 2: return MacroScript{1, {{0, 2, 2, 0, 0xAD, 5, ""}, {0, 2, 3, 1, 0xAD, 5, ""}}};
        case 3: return MacroScript{1, {{0, 3, 2, 0, 0x41, 30000, "A"}, {0, 3, 3, 1, 0x41, 0, "A"}}};
        case 4: return MacroScript{3, {}};
        // Any other id, such as 99 in the scenarios, stands for a macro that no longer exists.
        default: return std::nullopt;
    }
}

std::string Token(const EngineOutput& o) {
    std::ostringstream s;
    // Tokens: R is release all, S and D carry the value, and usages print as page letter (k for
    // page 7, m for 5, c otherwise), + or -, and the usage in hex; page 7 usage 0xE0 pressed
    // prints k+e0.
    switch (o.type) {
        case EngineOutput::Type::kReleaseAll: return "R";
        case EngineOutput::Type::kStoredAction: s << "S" << o.value; return s.str();
        case EngineOutput::Type::kDesktopShortcut: s << "D" << o.value; return s.str();
        case EngineOutput::Type::kUsage:
            s << (o.page == 7 ? "k" : o.page == 5 ? "m" : "c") << (o.pressed ? "+" : "-") << std::hex << o.usage;
            return s.str();
    }
    // Reached only when the type is none of the listed ones.
    return "?";
}

// Inputs: "<ms> +<key>" press, "<ms> -<key>" release, "<ms> cancel", "<ms> table2" (switch to
// the second table), "<ms> chord<value>" (the desktop could not: play the chord). Runs the
// clock until nothing is due and prints "<ms>:<token>" for everything that came out.
std::string Play(const std::vector<Row>& rows, const std::string& inputs, const std::vector<Row>& second = {},
                 std::set<int> desktop = {}) {
    // The desktop predicate says whether the desktop performs a shortcut value itself; those come
    // out as D tokens instead of a played chord.
    AssignmentEngine engine(Macros, [desktop](int v) { return desktop.count(v) > 0; });
    const TimePoint t0{};
    std::ostringstream log;
    // Times print as milliseconds since t0, separated by single spaces.
    const auto print = [&](TimePoint t, const AssignmentEngine::Outputs& outs) {
        for (const EngineOutput& o : outs)
            log << (log.tellp() > 0 ? " " : "") << std::chrono::duration_cast<milliseconds>(t - t0).count() << ":"
                << Token(o);
    };
    engine.SetTable(Table(rows));
    TimePoint now = t0;
    const auto advance = [&](TimePoint until) {
        for (int guard = 0; guard < 100000; ++guard) {
            const auto due = engine.NextDue();
            if (!due || *due > until) return;
            // A step that fell due before the clock's current time runs now, so the clock never
            // goes back.
            const TimePoint t = std::max(*due, now);
            const auto outs = engine.Advance(t);
            print(t, outs);
            // Reporting each write as finished at its own time is what later pauses count from.
            engine.Delivered(t);
            now = t;
        }
        // 100000 steps without running out means the engine keeps scheduling forever.
        ADD_FAILURE() << "the timeline never ends";
    };
    std::istringstream in(inputs);
    int ms;
    std::string what;
    while (in >> ms >> what) {
        const TimePoint t = t0 + milliseconds(ms);
        // Steps due up to this input's time are printed first, with their own times, before the
        // input acts.
        advance(t);
        now = t;
        if (what == "cancel") {
            print(t, engine.Cancel());
        } else if (what == "table2") {
            print(t, engine.SetTable(Table(second)));
        } else if (what.rfind("chord", 0) == 0) {
            // QueueChord prints nothing itself; the chord's steps appear through the advance that
            // follows.
            engine.QueueChord(std::stoi(what.substr(5)));
        } else {
            print(t, engine.OnKey(std::stoi(what.substr(1)), what[0] == '+', t));
        }
        // Flushes what the input made due at once, for example 0:R followed by 0:k+4 for a macro.
        advance(t);
    }
    // Runs the clock to the end, so long macros and chords finish in the log.
    advance(TimePoint::max());
    return log.str();
}

using K = AssignmentKind;

TEST(AssignmentEngineTest, Scenarios) {
    struct Case {
        const char* name;
        std::vector<Row> rows;
        const char* inputs;
        const char* expected;
        std::vector<Row> second = {};
        std::set<int> desktop = {};
    };
    // The expected log of macro 1: R at 0, A down at 0, up 20 ms later, a floored 5 ms pause to
    // 25, R after the round, round two from 25, up at 45, last R at 50.
    const Case cases[] = {
        {"a key not in the table gives nothing", {{4, K::KeyFunction, 5}}, "0 +9 3 -9", ""},
        {"disabled and unknown kinds hold the key back and give nothing",
         {{4, K::Disabled, 0}, {5, K::Multimedia, 3}, {6, K::ExtendedFunction, 1}},
         "0 +4 1 -4 2 +5 3 -5 4 +6 5 -6",
         ""},
        {"a key function is held exactly as long as the key", {{4, K::KeyFunction, 5}}, "0 +4 30 -4", "0:k+5 30:k-5"},
        {"a media code sends its consumer usage, then nothing",
         {{4, K::KeyFunction, 235}},
         "0 +4 8 -4",
         "0:c+e2 8:c-e2"},
        {"firmware-only function codes send nothing", {{4, K::KeyFunction, 300}}, "0 +4 8 -4", ""},
        {"mouse buttons by their table; an unknown value gives nothing",
         {{4, K::MouseButton, 3}, {5, K::MouseButton, 4}},
         "0 +4 5 -4 6 +5 7 -5",
         "0:m+1 5:m-1"},
        {"a repeat of a held key is not a new press",
         {{4, K::KeyFunction, 5}, {5, K::TypeText, 7}},
         "0 +4 30 +4 60 +4 90 -4 100 +5 130 +5 160 -5",
         "0:k+5 90:k-5 100:S7"},
        {"a shortcut chord steps every 10 ms and ends released",
         {{4, K::WindowsFunction, 2}},
         "0 +4 50 -4",
         "0:k+e0 10:k+6 20:k-6 30:k-e0 30:R"},
        {"maximise presses three keys",
         {{4, K::WindowsFunction, 13}},
         "0 +4",
         "0:k+e2 10:k+2c 20:k+1b 30:k-1b 40:k-2c 50:k-e2 50:R"},
        {"a shortcut value without a chord does nothing", {{4, K::WindowsFunction, 16}}, "0 +4 5 -4", ""},
        {"a shortcut the desktop performs is handed over; the chord plays when it cannot",
         {{4, K::WindowsFunction, 9}},
         "0 +4 1 -4 5 chord9",
         "0:D9 5:k+e3 15:k+7 25:k-7 35:k-e3 35:R",
         {},
         {9}},
        {"program, web address, text and profile switch run their other data on press",
         {{4, K::LaunchProgram, 11}, {5, K::OpenWebsite, 12}, {6, K::TypeText, 13}, {7, K::SwitchProfile, 14}},
         "0 +4 1 -4 2 +5 3 -5 4 +6 5 -6 6 +7 7 -7",
         "0:S11 2:S12 4:S13 6:S14"},
        {"a macro plays its rounds with its delays, at least 5 ms, released after each round",
         {{4, K::Macro, 1}},
         "0 +4 1 -4",
         "0:R 0:k+4 20:k-4 25:R 25:k+4 45:k-4 50:R"},
        {"macro events of media keys use the consumer page", {{4, K::Macro, 2}}, "0 +4", "0:R 0:c+e2 5:c-e2 10:R"},
        {"two quick presses play twice, one after the other",
         {{4, K::Macro, 1}},
         "0 +4 1 -4 2 +4 3 -4",
         "0:R 0:k+4 20:k-4 25:R 25:k+4 45:k-4 50:R 50:R 50:k+4 70:k-4 75:R 75:k+4 95:k-4 100:R"},
        {"a macro that is gone or empty plays nothing",
         {{4, K::Macro, 99}, {5, K::Macro, 4}},
         "0 +4 1 -4 2 +5 3 -5",
         ""},
        {"a cancel during a macro ends it released", {{4, K::Macro, 3}}, "0 +4 1 -4 100 cancel", "0:R 0:k+4 100:R"},
        {"a cancel before a queued macro starts cancels it too",
         {{4, K::Macro, 3}, {5, K::Macro, 1}},
         "0 +4 1 -4 2 +5 3 -5 100 cancel 200 +5",
         "0:R 0:k+4 100:R 200:R 200:k+4 220:k-4 225:R 225:k+4 245:k-4 250:R"},
        {"a shortcut waits for the macro before it",
         {{4, K::Macro, 2}, {5, K::WindowsFunction, 1}},
         "0 +4 1 +5",
         "0:R 0:c+e2 5:c-e2 10:R 10:k+e0 20:k+4 30:k-4 40:k-e0 40:R"},
        {"a profile switch mid-press releases the key and its release gives nothing",
         {{4, K::KeyFunction, 5}},
         "0 +4 10 table2 20 -4 30 +4 40 -4",
         "0:k+5 10:R 30:k+6 40:k-6",
         {{4, K::KeyFunction, 6}}},
        {"a profile switch stops a macro and what waits",
         {{4, K::Macro, 3}, {5, K::Macro, 1}},
         "0 +4 1 +5 50 table2 60 -4 61 -5",
         "0:R 0:k+4 50:R",
         {{4, K::Disabled, 0}}},
        {"a profile-switch key switches without a stuck key",
         {{4, K::SwitchProfile, 2}, {5, K::KeyFunction, 9}},
         "0 +5 5 +4 6 table2 20 -4 21 -5",
         "0:k+9 5:S2 6:R",
         {{4, K::KeyFunction, 7}}},
    };
    // The case name is printed on a mismatch, since all cases share one test.
    for (const Case& c : cases) EXPECT_EQ(Play(c.rows, c.inputs, c.second, c.desktop), c.expected) << c.name;
}

// Holds the key's macro for 30 s, so the first play keeps every later press waiting in the queue.
TEST(AssignmentEngineTest, AFloodOfPressesIsBoundedAndTheRestDropped) {
    AssignmentEngine engine(Macros);
    engine.SetTable(Table({{4, K::Macro, 3}}));
    const TimePoint t0{};
    engine.OnKey(4, true, t0);
    // Press and release at the same instant; only the press starts a play.
    engine.OnKey(4, false, t0);
    int plays = 0;
    const auto count = [&](const AssignmentEngine::Outputs& outs) {
        for (const EngineOutput& o : outs) plays += o == EngineOutput::Usage(7, 4, true);
    };
    count(engine.Advance(t0));  // the first one plays
    for (int i = 1; i < 1000; ++i) {
        // 999 more presses arrive while the first macro still runs.
        engine.OnKey(4, true, t0);
        engine.OnKey(4, false, t0);
    }
    // Up to kMaxPending of the 999 are queued; the remaining 999 - kMaxPending are dropped and
    // counted.
    EXPECT_EQ(engine.Dropped(), 1000 - 1 - AssignmentEngine::kMaxPending);
    // Runs the clock to the end; max keeps t from moving back when a due time is already past.
    for (TimePoint t = t0; engine.NextDue(); t = std::max(*engine.NextDue(), t)) count(engine.Advance(t));
    // The first play plus every queued one; dropped presses never play.
    EXPECT_EQ(plays, 1 + static_cast<int>(AssignmentEngine::kMaxPending));
}

// After A up at 20 ms the pause is the floored 5 ms, so the next press is due at 25.
TEST(AssignmentEngineTest, TheFloorCountsFromTheWriteNotFromTheSchedule) {
    AssignmentEngine engine(Macros);
    engine.SetTable(Table({{4, K::Macro, 1}}));
    const TimePoint t0{};
    engine.OnKey(4, true, t0);
    engine.Advance(t0);                       // the release before the macro
    engine.Advance(t0);                       // A down; A up due at 20 ms
    engine.Advance(t0 + milliseconds(20));    // A up; the next press due at 25 ms
    engine.Delivered(t0 + milliseconds(24));  // a write that took 4 ms
    // A write that ended at 24 moves the due time to 24 + 5 = 29.
    EXPECT_EQ(engine.NextDue(), t0 + milliseconds(29)) << "still 5 ms after the write";
    engine.Delivered(t0 + milliseconds(22));
    // An earlier finish of 22 would give 27, but a due time is never pulled earlier.
    EXPECT_EQ(engine.NextDue(), t0 + milliseconds(29)) << "never earlier";
}

TEST(AssignmentEngineTest, ARoundsPausesCountFromItsFirstWriteNotFromTheReleaseBeforeIt) {
    AssignmentEngine engine(Macros);
    engine.SetTable(Table({{4, K::Macro, 1}}));
    const TimePoint t0{};
    engine.OnKey(4, true, t0);
    EXPECT_EQ(engine.Advance(t0), AssignmentEngine::Outputs{EngineOutput::ReleaseAll()});
    // Writing the four released channels took 3 ms: A is held its full 20 ms from its own write.
    EXPECT_EQ(engine.Advance(t0 + milliseconds(3)), AssignmentEngine::Outputs{EngineOutput::Usage(7, 4, true)});
    // 3 + 20 = 23, not the 20 that counting from t0 would give.
    EXPECT_EQ(engine.NextDue(), t0 + milliseconds(23));
}

TEST(AssignmentEngineTest, ClampedImportedBoundsEndInTime) {
    // The largest macro an import can store: 99 rounds of events 31000 ms apart.
    AssignmentEngine engine([](int) {
        return std::optional<MacroScript>(
            MacroScript{99, {{0, 1, 2, 0, 0x41, 31000, ""}, {0, 1, 3, 1, 0x41, 31000, ""}}});
    });
    engine.SetTable(Table({{4, K::Macro, 1}}));
    const TimePoint t0{};
    engine.OnKey(4, true, t0);
    TimePoint t = t0;
    std::set<int> held;
    // Stops only once nothing is due, that is, after the last round and its release.
    while (const auto due = engine.NextDue()) {
        t = std::max(*due, t);
        for (const EngineOutput& o : engine.Advance(t)) {
            // R clears everything, so the set tracks only usages still held since the last
            // release.
            if (o.type == EngineOutput::Type::kReleaseAll) held.clear();
            if (o.type == EngineOutput::Type::kUsage)
                o.pressed ? void(held.insert(o.usage)) : void(held.erase(o.usage));
        }
    }
    // Each round takes 2 × 31000 = 62000 ms, so 99 rounds end at 6138000 ms.
    EXPECT_EQ(t - t0, milliseconds(99 * 2 * 31000));
    EXPECT_TRUE(held.empty());
}

}  // namespace
}  // namespace kv
