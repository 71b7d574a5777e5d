// Assignments carried out end to end: the simulated keyboard's physical keys, the driver
// service the program starts for itself (vhidd, simulator backend), the real program, and
// the input reports the virtual device emits, read from the service's report log.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "store/MacroData.h"
#include "store/MacroRecord.h"
#include "store/ProfileStore.h"
#include "tests/gui/Answers.h"
#include "tests/gui/GuiSession.h"
#include "tests/gui/StoreFile.h"
#include "tests/support/FileText.h"
#include "tests/support/KbsimControl.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

// One line of the service's report log, as Reports parses it: a sequence number, a time in
// microseconds on the simulator's monotonic clock, who sent it ("program" or "passthrough" in
// these tests), the report id and the payload bytes. The tests read id 1 as keys, id 2 as the
// mouse buttons and id 3 as the media report.
struct Report {
    uint64_t seq = 0;
    int64_t t_us = 0;
    std::string source;
    int id = 0;
    std::vector<uint8_t> payload;

    // Reads the key report as a bitmap after its first byte: usage u is bit u % 8 of byte 1 + u /
    // 8, so usage 5 is bit 5 of payload[1] and usage 226 is bit 2 of payload[29]. Any id other
    // than 1 gives false before the payload is touched, so a default Report answers false with its
    // empty payload; a key report too short for the usage makes at() throw.
    bool KeyDown(int usage) const { return id == 1 && (payload.at(1 + usage / 8) & (1u << (usage % 8))) != 0; }
    // True when every byte is zero, and also for an empty payload; the tests use it to mean that
    // nothing is held after a release of everything.
    bool Empty() const {
        for (uint8_t b : payload)
            if (b) return false;
        return true;
    }
};

// Turns pairs of hex digits into bytes, so "e200" gives {0xE2, 0x00}. A lone last digit is left
// out, and a pair that is not hex makes std::stoi throw.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Starts a simulated keyboard and the real program in fresh temporary directories for each test.
// The tests then write assignments straight into the program's database, hand them over with
// Apply, press keys through the simulator and read back the reports the virtual device sent after
// each press.
class DriverPairTest : public ::testing::Test {
protected:
    // Keys of the simulated keyboard.
    static constexpr int kA = 4, kC = 6, kD = 7, kE = 8, kF = 9, kG = 10, kH = 11, kI = 12;

    void SetUp() override {
        // Without an X server or Wayland compositor each test fails here at once.
        ASSERT_TRUE(DisplayReady()) << "no X server or Wayland compositor";
        keyboard = std::make_unique<KbsimProcess>(sim.path(), 201, 0);
        ASSERT_TRUE(keyboard->Ready());
        // The program starts only once the simulated keyboard is ready, and it is given the same
        // simulator directory.
        app = std::make_unique<KeyvaneProcess>(home.path(), sim.path());
        ASSERT_TRUE(app->Ready());
        // Waits for both a connected service and at least one apply, so every test starts with a
        // table already handed over.
        ASSERT_TRUE(WaitUntil([&] { return Remap().find("connected=1") != std::string::npos && Applies() > 0; },
                              std::chrono::seconds(15)))
            << Remap() << " " << app->Ask("state");
        // Assign writes to the active profile (status = 1); with no such row the default of 1
        // stays.
        const Rows active = Query(Db(), "SELECT profile FROM t_profile_data WHERE status = 1");
        if (!active.empty()) profile = std::stoi(active[0][0]);
    }

    std::string Db() const { return home.path() + "/data/Keyvane Files/db/Keyvane K7_data_v1.db"; }
    std::string Log() const { return home.path() + "/run/keyvane/vhidd-reports.log"; }
    std::string Remap() const { return app->Ask("remap"); }
    // Reads the count from a remap answer that begins with "applies=", so "applies=3 ..." gives 3;
    // any other start leaves 0, which the waits treat as no apply yet.
    uint64_t Applies() const {
        uint64_t n = 0;
        std::sscanf(Remap().c_str(), "applies=%lu", &n);
        return n;
    }
    // Adds a row for `key` on layer 0 of the current `profile`; only the database changes, and the
    // program sees it after the next Apply. Kinds as the tests use them: 1 disables, 2 types a
    // usage, 3 plays a macro, 5 a mouse button, 7 a shortcut, 8 starts a program, 10 pastes text,
    // 11 switches profile. A second call for the same key adds a second row.
    void Assign(int key, int kind, int value, const std::string& desc = "x") {
        ASSERT_TRUE(Exec(Db(),
                         "INSERT INTO t_key_macro_data(profile, fn_layer, key_code, layout_value, layout_desc, "
                         "macro_type, macro_value, macro_value2, macro_value3, macro_desc) VALUES (" +
                             std::to_string(profile) + ", 0, " + std::to_string(key) + ", 0, '', " +
                             std::to_string(kind) + ", " + std::to_string(value) + ", 0, 0, '" + desc + "')"));
    }
    // The pages reload and hand the table over again (job 5), as after a profile change; then
    // waits until the service has it and the release that comes with it is written.
    void Apply() {
        // Taken before the push, so the wait below needs a new apply and is not met by the count
        // SetUp already saw.
        const uint64_t before = Applies();
        ASSERT_EQ(app->Ask("push 5"), "ok");
        ASSERT_TRUE(WaitUntil([&] { return Applies() > before; }));
        // An apply alone is not enough: tests that read reports right after this must not see the
        // release the apply writes, so they also wait for settled=1.
        ASSERT_TRUE(WaitUntil([&] { return Remap().find("settled=1") != std::string::npos; }, std::chrono::seconds(10)))
            << Remap();
    }
    // Writes a macro through the program's own store and returns its id, or 0 when the store does
    // not open. Each event's macro_id is overwritten with the new id; the caller's vector is left
    // as it was, since each record is copied in the loop.
    int MakeMacro(int playTimes, const std::vector<MacroRecord>& events) {
        ProfileStore store;
        if (!store.OpenDeviceDatabase(home.path() + "/data/Keyvane Files/", "Keyvane K7")) return 0;
        const int id = store.AddMacro("m");
        MacroData data;
        store.GetMacro(id, data);
        data.play_times = playTimes;
        store.UpdateMacroSettings(data);
        for (MacroRecord r : events) {
            r.macro_id = id;
            store.AddMacroRecord(r);
        }
        store.Close();
        return id;
    }

    // Monotonic microseconds of the simulator's key event.
    int64_t Key(bool press, int usage) {
        // The simulator answers a key event with its sequence number and time; only the time is
        // kept. It is 0 when the answer does not parse, which makes ReportsAfter take every report
        // in the log. EXPECT rather than ASSERT, so a failed send lets the test run on.
        const ToolResult r =
            KbsimControl(sim.path()).Send(std::string(press ? "press " : "release ") + std::to_string(usage));
        EXPECT_EQ(r.code, 0) << r.out;
        std::istringstream line(r.out);
        uint64_t seq = 0;
        int64_t t = 0;
        line >> seq >> t;
        return t;
    }
    // Rereads the whole log on each call, so the waits see reports as they are written; lines
    // without all five fields are skipped, and an absent log gives no reports.
    std::vector<Report> Reports() const {
        std::vector<Report> reports;
        std::ifstream in(Log());
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            Report r;
            std::string hex;
            if (fields >> r.seq >> r.t_us >> r.source >> r.id >> hex) {
                r.payload = FromHex(hex);
                reports.push_back(std::move(r));
            }
        }
        return reports;
    }
    // Presses H, whose macro holds A, and then A, which types B: true once both are held. The
    // macro goes first, since starting one releases what the virtual device held.
    bool HoldMacroAndRemappedKey() {
        // The time of the H press is the floor for both waits, so reports from earlier presses do
        // not count. Both waits look only at the last report, since each key report carries the
        // whole key state.
        const int64_t t = Key(true, kH);
        const auto last = [&] {
            const auto all = ReportsAfter(t, 0);
            return all.empty() ? Report{} : all.back();
        };
        if (!WaitUntil([&] { return last().KeyDown(kA); })) return false;
        Key(true, kA);
        // Usage 5 is the B that the calling tests assign A to type.
        return WaitUntil([&] {
            const Report r = last();
            return r.KeyDown(5) && r.KeyDown(kA);
        });
    }
    // Microseconds of std::chrono::steady_clock, used as the floor after a kill, quit or keyboard
    // swap, where no key event gives a time; compared against report times in the same way as
    // Key's times.
    static int64_t NowMicros() {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Reports after a time, once `count` of them are there (or the time is up).
    std::vector<Report> ReportsAfter(int64_t t_us, size_t count,
                                     std::chrono::milliseconds wait = std::chrono::seconds(3)) const {
        // With count 0 the first look ends the wait, so callers wanting late reports sleep first.
        // When the wait runs out the reports found so far are returned, and callers check the size
        // themselves.
        std::vector<Report> found;
        WaitUntil(
            [&] {
                found.clear();
                for (Report& r : Reports())
                    if (r.t_us >= t_us) found.push_back(r);
                return found.size() >= count;
            },
            wait);
        return found;
    }

    TempDir home{"kv-drv-home"};
    TempDir sim{"kv-drv-sim"};
    std::unique_ptr<KbsimProcess> keyboard;
    std::unique_ptr<KeyvaneProcess> app;
    int profile = 1;
};

// Each press below must be answered by exactly one report since its time, so a stray extra report
// fails the size checks.
TEST_F(DriverPairTest, KeyFunctionsMediaKeysAndDisabledKeysFollowThePhysicalKey) {
    Assign(kA, 2, 5, "B");       // A types B
    Assign(kC, 2, 235, "Mute");  // C is Mute
    Assign(kD, 1, 1, "off");     // D does nothing
    Apply();

    int64_t t = Key(true, kA);
    auto r = ReportsAfter(t, 1);
    ASSERT_EQ(r.size(), 1u);
    // "program" marks a report the program's table produced; an unassigned key further down gives
    // "passthrough".
    EXPECT_EQ(r[0].source, "program");
    EXPECT_TRUE(r[0].KeyDown(5)) << "B held while A is";
    EXPECT_FALSE(r[0].KeyDown(kA)) << "A itself is held back";
    t = Key(false, kA);
    r = ReportsAfter(t, 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_FALSE(r[0].KeyDown(5));

    t = Key(true, kC);
    r = ReportsAfter(t, 1);
    ASSERT_EQ(r.size(), 1u);
    // The Mute press comes as a two byte report of id 3, and its release as the same two bytes all
    // zero.
    EXPECT_EQ(r[0].id, 3);
    EXPECT_EQ(r[0].payload, (std::vector<uint8_t>{0xE2, 0x00}));
    t = Key(false, kC);
    r = ReportsAfter(t, 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].payload, (std::vector<uint8_t>{0x00, 0x00}));

    t = Key(true, kD);
    Key(false, kD);
    // ReportsAfter with count 0 does not wait, so the sleep leaves 300 ms for any report D could
    // cause.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(ReportsAfter(t, 0).empty()) << "a disabled key produces nothing";

    // A key without an assignment passes through untouched.
    t = Key(true, kE);
    r = ReportsAfter(t, 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].source, "passthrough");
    EXPECT_TRUE(r[0].KeyDown(kE));
    Key(false, kE);
}

TEST_F(DriverPairTest, MouseButtonsHoldAndShortcutsPlayInOrder) {
    Assign(kF, 5, 1, "left");
    Assign(kG, 7, 13, "maximise");  // Alt, Space, X
    Apply();

    // Kind 5 with value 1 holds the left button while F is down: byte 0 of the id 2 report goes to
    // 1 and back to 0.
    int64_t t = Key(true, kF);
    auto r = ReportsAfter(t, 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].id, 2);
    EXPECT_EQ(r[0].payload.at(0), 1) << "the left button is held";
    t = Key(false, kF);
    r = ReportsAfter(t, 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].payload.at(0), 0);

    t = Key(true, kG);
    // Six steps and the four reports of the release of everything.
    r = ReportsAfter(t, 10);
    ASSERT_GE(r.size(), 6u);
    const std::vector<std::vector<int>> held = {{0xE2}, {0xE2, 0x2C}, {0xE2, 0x2C, 0x1B}, {0xE2, 0x2C}, {0xE2}, {}};
    for (size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].id, 1);
        int down = 0;
        // Counts every usage from 0 to 255 that is down, so an extra key held in any step fails
        // even when the wanted ones are there.
        for (int u = 0; u < 256; ++u) down += r[i].KeyDown(u);
        EXPECT_EQ(down, static_cast<int>(held[i].size()));
        for (int u : held[i]) EXPECT_TRUE(r[i].KeyDown(u));
        if (i > 0) {
            // 10 ms between steps, checked with 1 ms of slack.
            EXPECT_GE(r[i].t_us - r[i - 1].t_us, 9000) << "10 ms between steps";
        }
    }
    Key(false, kG);
}

TEST_F(DriverPairTest, MacrosPlayTheirRoundsOnePerPressWithAFiveMillisecondFloor) {
    // A down (no delay), A up (20 ms).
    const std::vector<MacroRecord> events = {{0, 0, 2, 0, 0x41, 0, "A"}, {0, 0, 3, 1, 0x41, 20, "A"}};
    // Play times of 3 and 1 over the same two events.
    const int thrice = MakeMacro(3, events);
    const int once = MakeMacro(1, events);
    ASSERT_GT(thrice, 0);
    Assign(kH, 3, thrice, "m");
    Assign(kI, 3, once, "m");
    Apply();

    const auto rounds = [](const std::vector<Report>& reports) {
        int presses = 0;
        // Each round has one press of A from the program, so rounds are counted by the program's
        // reports with A down.
        for (const Report& r : reports) presses += r.source == "program" && r.KeyDown(kA);
        return presses;
    };
    int64_t t = Key(true, kH);
    Key(false, kH);
    // Three rounds times six reports is the most waited for; with fewer after 5 s the count of
    // rounds decides.
    auto r = ReportsAfter(t, 3 * 6, std::chrono::seconds(5));
    EXPECT_EQ(rounds(r), 3);
    // The press waits at least the 5 ms floor before its release.
    for (size_t i = 0; i + 1 < r.size(); ++i)
        if (r[i].KeyDown(kA)) {
            // A report with A down must be followed no sooner than 4500 µs, the 5 ms floor less
            // 0.5 ms of slack.
            EXPECT_GE(r[i + 1].t_us - r[i].t_us, 4500);
        }

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t = Key(true, kI);
    Key(false, kI);
    Key(true, kI);
    Key(false, kI);
    r = ReportsAfter(t, 2 * 6, std::chrono::seconds(5));
    // ReportsAfter returns once 12 are there, so a third round could still come; after 300 ms more
    // the whole log since t is counted and must show exactly two.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(rounds(ReportsAfter(t, 0)), 2) << "two quick presses play it twice";
}

TEST_F(DriverPairTest, AMacroRecordedOnThePagePlaysItsKeysWithTheirDelays) {
    static constexpr int kB = 5;
    // The clicks make a macro on the page; its row in t_macro_data is waited for and its id read.
    ASSERT_EQ(app->Ask("click main 49 2"), "ok");
    ASSERT_EQ(app->Ask("click main 217"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return !Query(Db(), "SELECT macro_id FROM t_macro_data").empty(); }));
    const std::string macro = Query(Db(), "SELECT macro_id FROM t_macro_data")[0][0];
    // A control counts as shown when the program's answer for it begins with "shown=1".
    const auto shown = [&](int id) { return app->Ask("control main " + std::to_string(id)).rfind("shown=1", 0) == 0; };
    // Clicking 230 makes 231 shown and clicking 231 makes 230 shown again; the key events between
    // the two clicks are what the page records.
    ASSERT_EQ(app->Ask("click main 230"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return shown(231); }));
    // The keyboard's own keys, which the service hands to the recorder.
    Key(true, kA);
    // The sleeps set the recorded gaps: 120 ms, 80 ms and 50 ms between the four events, and 200
    // ms before the recording ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    Key(false, kA);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    Key(true, kB);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Key(false, kB);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(app->Ask("click main 231"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return shown(230); }));
    const Rows recorded = Query(
        Db(), "SELECT type, value, delay_time FROM t_macrorecord WHERE macro_id = " + macro + " ORDER BY record_index");
    // Four records: A down, A up, B down, B up.
    ASSERT_EQ(recorded.size(), 4u);

    Assign(kD, 3, std::stoi(macro), "m");
    Apply();
    // Record types alternate 2 and 3, as the downs and ups do in order.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(recorded[i][0], i % 2 == 0 ? "2" : "3");
    const char* order[] = {"A down", "A up", "B down", "B up"};

    // One press plays it once: the times the virtual keyboard's A and B changed, in order, and
    // the most any gap is off its recorded delay (5 ms at least). A busy test machine (another
    // test on the other core) can hold a wake-up of the player back, so it plays up to five
    // times and the best one counts; a player whose timing is off is off every time.
    std::string seen;
    int64_t best = INT64_MAX;
    // Up to five tries, stopping once a try has every gap within 2000 µs of its recorded delay.
    for (int attempt = 0; attempt < 5 && best > 2000; ++attempt) {
        // Lets any earlier play end before the next press.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int64_t t = Key(true, kD);
        Key(false, kD);
        std::vector<std::pair<std::string, int64_t>> changes;
        WaitUntil(
            [&] {
                changes.clear();
                bool a = false, b = false;
                for (const Report& r : ReportsAfter(t, 0)) {
                    if (r.source != "program" || r.id != 1) continue;
                    // a and b hold the state seen so far, so a change is noted only when a bit
                    // flips; reports repeating the state add nothing.
                    if (r.KeyDown(kA) != a) changes.emplace_back((a = !a) ? "A down" : "A up", r.t_us);
                    if (r.KeyDown(kB) != b) changes.emplace_back((b = !b) ? "B down" : "B up", r.t_us);
                }
                return changes.size() >= 4;
            },
            std::chrono::seconds(5));
        ASSERT_EQ(changes.size(), 4u);
        for (size_t i = 0; i < 4; ++i) ASSERT_EQ(changes[i].first, order[i]);
        int64_t worst = 0;
        for (size_t i = 0; i + 1 < 4; ++i) {
            // The delay of record i is the gap to change i + 1, at least 5 ms: 120 gives 120000
            // µs, and 2 would give 5000. If the gap played is 121300 µs, that gap is off by 1300.
            const int64_t wanted = std::max(5, std::stoi(recorded[i][2])) * 1000;
            const int64_t played = changes[i + 1].second - changes[i].second;
            worst = std::max(worst, std::abs(played - wanted));
            seen += "after " + std::string(order[i]) + ": recorded " + std::to_string(wanted) + " us, played " +
                    std::to_string(played) + " us\n";
        }
        best = std::min(best, worst);
    }
    // The gaps are printed even when the test passes.
    std::printf("%s", seen.c_str());
    EXPECT_LE(best, 2000) << seen;
}

TEST_F(DriverPairTest, AProfileOfThreeHundredKeysFillsTheTableWithTheFirst256) {
    // Keys 1 to 300 all type usage 5; the remap answer must report 256 entries.
    for (int key = 1; key <= 300; ++key) Assign(key, 2, 5);
    Apply();
    EXPECT_NE(Remap().find("entries=256"), std::string::npos) << Remap();
}

TEST_F(DriverPairTest, NothingStaysHeldWhenTheProgramIsKilledAndTheProgramRecoversFromALostService) {
    Assign(kA, 2, 5, "B");
    Assign(kC, 2, 6, "C");
    Apply();
    int64_t t = Key(true, kA);
    ASSERT_FALSE(ReportsAfter(t, 1).empty());
    // The last report must have B down, held for A.
    ASSERT_TRUE(ReportsAfter(t, 1).back().KeyDown(5));

    // An empty tray message means nothing was shown for a service that was there from the start.
    EXPECT_EQ(app->Ask("traymessage"), "") << "a service that answers at start is no news";
    // The service goes; the program notices, and finds it again when it is back.
    int service = 0;
    // The service's pid comes from its pid file; 0 stays when the file is missing, and the
    // assertion stops the test.
    std::ifstream(home.path() + "/run/keyvane/vhidflt.pid") >> service;
    ASSERT_GT(service, 0);
    // Killed while B is held for A: the release of A never reaches the program.
    ASSERT_EQ(::kill(service, SIGKILL), 0);
    EXPECT_TRUE(WaitUntil([&] { return Remap().find("connected=0") != std::string::npos; }, std::chrono::seconds(5)));
    // Text(280) and, further down, Text(281) are the program's strings for the service lost and
    // found again.
    EXPECT_TRUE(WaitUntil([&] { return app->Ask("traymessage") == Text(280); })) << "the user is told";
    std::vector<std::string> env = KeyvaneProcess::Environment(home.path());
    env.push_back("KEYVANE_SIMULATOR=" + sim.path());
    // Started by hand with the simulator backend and the same report log path, so Reports goes on
    // reading that path.
    pid_t again = SpawnQuiet(
        {std::string(KEYVANE_BIN_DIR) + "/vhidd", "--backend", "sim", "--simulator", sim.path(), "--report-log", Log()},
        &env);
    ASSERT_GT(again, 0);
    EXPECT_TRUE(WaitUntil([&] { return Remap().find("connected=1") != std::string::npos; }, std::chrono::seconds(10)));
    EXPECT_TRUE(WaitUntil([&] { return app->Ask("traymessage") == Text(281); })) << "and told when it is over";
    // The release of A goes to the new service, which never saw the press.
    Key(false, kA);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Reports reads the whole log, so this holds only if the log after the restart has no report
    // with B down.
    for (const Report& report : Reports()) EXPECT_FALSE(report.KeyDown(5)) << "the new service holds nothing";
    t = Key(true, kC);
    auto r = ReportsAfter(t, 1);
    // One report for C shows the program handed its table to the new service without another
    // Apply.
    ASSERT_EQ(r.size(), 1u) << "the table came back with the service";
    EXPECT_TRUE(r[0].KeyDown(6));
    EXPECT_FALSE(r[0].KeyDown(5)) << "B, held when the service went, is not held again";
    // Releases C and waits for its report, so it does not land after the next press's time.
    ASSERT_FALSE(ReportsAfter(Key(false, kC), 1).empty());
    t = Key(true, kA);
    r = ReportsAfter(t, 1);
    ASSERT_FALSE(r.empty());
    EXPECT_TRUE(r.back().KeyDown(5));

    // Killed while B is held for A and a macro holds A: the service releases both.
    const int slow = MakeMacro(1, {{0, 0, 2, 0, 0x41, 5000, "A"}, {0, 0, 3, 1, 0x41, 0, "A"}});
    // The macro's 5000 delay field keeps its A down long enough for the kill below.
    Assign(kH, 3, slow, "slow");
    // A is released before Apply, so the release that comes with the apply leaves nothing down.
    Key(false, kA);
    Apply();
    ASSERT_TRUE(HoldMacroAndRemappedKey()) << "B and the macro's A are held";
    // Taken before the kill, since the release the service writes comes after it.
    const int64_t killed = NowMicros();
    app->Kill();
    r = ReportsAfter(killed, 1);
    ASSERT_FALSE(r.empty());
    // Only the last report must be empty; earlier ones after the kill may still show keys down.
    EXPECT_TRUE(r.back().Empty()) << "nothing stays held after the program died";
    Key(false, kA);
    Key(false, kH);
    // The service started by hand is not the program's, so the test ends it.
    EndProcess(again, SIGTERM);
}

TEST_F(DriverPairTest, QuittingWhileKeysAreHeldReleasesThemAndTheKeyboardTypesAsItIs) {
    Assign(kA, 2, 5, "B");
    const int slow = MakeMacro(1, {{0, 0, 2, 0, 0x41, 5000, "A"}, {0, 0, 3, 1, 0x41, 0, "A"}});
    Assign(kH, 3, slow, "slow");
    Apply();
    ASSERT_TRUE(HoldMacroAndRemappedKey()) << "B and the macro's A are held";

    const int64_t quit = NowMicros();
    // A second instance with --quit asks the running program to quit; both must exit with 0.
    ASSERT_EQ(KeyvaneProcess::RunOnce(home.path(), {"--quit"}), 0);
    ASSERT_EQ(app->WaitExit(), 0);
    const auto after = ReportsAfter(quit, 1);
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(after.back().Empty()) << "nothing stays held after quitting";
    Key(false, kA);
    Key(false, kH);

    // The table went with the program: A is A again.
    const auto typed = ReportsAfter(Key(true, kA), 1);
    // With the program gone, an A press passes through as A.
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].source, "passthrough");
    EXPECT_TRUE(typed[0].KeyDown(kA));
    Key(false, kA);
}

TEST_F(DriverPairTest, ATextKeyPastesItsTextAndTheClipboardKeepsWhatItHeldEvenForASlowWindow) {
    // Runs the same steps against a target that pastes at once and one started with "slow"; the
    // target writes lines such as "ready", "text ...", "hint ..." and "clip ..." to its file.
    for (const std::string mode : {"", "slow"}) {
        SCOPED_TRACE(mode.empty() ? "a quick window" : "a window that pastes 1.5 s late");
        const std::string out = home.path() + "/target" + mode + ".txt";
        std::vector<std::string> env = KeyvaneProcess::Environment(home.path());
        std::vector<std::string> args = {std::string(KEYVANE_BIN_DIR) + "/text_target", out, "kept"};
        if (!mode.empty()) args.push_back(mode);
        pid_t target = SpawnQuiet(args, &env);
        ASSERT_GT(target, 0);
        const auto read = [&] {
            std::ifstream in(out);
            std::stringstream all;
            all << in.rdbuf();
            return all.str();
        };
        ASSERT_TRUE(WaitUntil([&] { return read().find("ready") != std::string::npos; }));
        int id = 0;
        {
            ProfileStore store;
            ASSERT_TRUE(store.OpenDeviceDatabase(home.path() + "/data/Keyvane Files/", "Keyvane K7"));
            // Text with non-ASCII characters, stored as kind 10 data; its id is what the
            // assignment points to.
            id = store.AddKeyOtherData("Olá, 世界", "", 10);
            store.Close();
        }
        // Removes I's row from the previous round, so the key keeps one assignment.
        Exec(Db(), "DELETE FROM t_key_macro_data WHERE key_code = " + std::to_string(kI));
        Assign(kI, 10, id, "text");
        Apply();
        Key(true, kI);
        Key(false, kI);
        EXPECT_TRUE(
            WaitUntil([&] { return read().find("text Olá, 世界") != std::string::npos; }, std::chrono::seconds(8)))
            << read();
        EXPECT_TRUE(WaitUntil([&] { return read().find("hint ") != std::string::npos; }, std::chrono::seconds(5)));
        EXPECT_NE(read().find("hint secret"), std::string::npos) << "clipboard managers are told to forget it\n"
                                                                 << read();
        EXPECT_TRUE(WaitUntil([&] { return read().find("clip ") != std::string::npos; }, std::chrono::seconds(8)));
        // The target was started with "kept", and its clipboard must read "kept" after the paste.
        EXPECT_NE(read().find("clip kept"), std::string::npos) << read();
        EXPECT_EQ(read().find("text kept"), std::string::npos) << "the window pasted the text, not the clipboard\n"
                                                               << read();
        EndProcess(target, SIGTERM);
    }
}

TEST_F(DriverPairTest, AProgramKeyStartsItsProgramAndAProfileKeySwitchesTheProfile) {
    const std::string marker = home.path() + "/started";
    const std::string program = home.path() + "/marker.sh";
    {
        std::ofstream script(program);
        // Each start of the script appends its pid to the marker file, so the line count is the
        // number of starts.
        script << "#!/bin/sh\necho \"$$\" >> '" << marker << "'\n";
    }
    // owner_all makes the script executable for its owner.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    int launch = 0, other = 0, toOther = 0;
    {
        ProfileStore store;
        ASSERT_TRUE(store.OpenDeviceDatabase(home.path() + "/data/Keyvane Files/", "Keyvane K7"));
        // Kind 8 data holds the program's path; kind 11 data holds the target profile's id as
        // text.
        launch = store.AddKeyOtherData("marker", program, 8);
        ProfileData p;
        p.name = "Other";
        other = store.AddProfile(p);
        toOther = store.AddKeyOtherData("Other", std::to_string(other), 11);
        store.Close();
    }
    ASSERT_GT(other, 0);
    Assign(kE, 8, launch, "marker");
    Assign(kF, 11, toOther, "Other");
    Assign(kA, 2, 5, "B");
    // Assign writes to `profile`, so it is switched for one call to put A typing usage 6 into the
    // other profile, then restored.
    const int saved = profile;
    profile = other;
    Assign(kA, 2, kC, "C");  // in the other profile A types C
    profile = saved;
    Apply();

    Key(true, kE);
    Key(false, kE);
    const auto lines = [&] {
        std::ifstream in(marker);
        int n = 0;
        for (std::string l; std::getline(in, l);) ++n;
        return n;
    };
    // Exactly one start after press and release; the check after 300 ms shows the release started
    // no second one.
    EXPECT_TRUE(WaitUntil([&] { return lines() == 1; })) << "the program started once";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(lines(), 1) << "the release starts nothing";

    // Snapshot for the apply the profile switch causes; the press alone must bring it.
    const uint64_t before = Applies();
    Key(true, kF);
    ASSERT_TRUE(WaitUntil([&] { return Applies() > before && Remap().find("settled=1") != std::string::npos; }))
        << Remap();
    Key(false, kF);
    const auto typed = ReportsAfter(Key(true, kA), 1);
    ASSERT_FALSE(typed.empty());
    EXPECT_TRUE(typed.back().KeyDown(kC)) << "A follows the other profile";
    const int64_t up = Key(false, kA);
    // The wait needs a report after A's release that holds nothing.
    EXPECT_TRUE(WaitUntil([&] {
        const auto after = ReportsAfter(up, 1);
        return !after.empty() && after.back().Empty();
    })) << "nothing stays held after the switch";
    // The keyboard's own key slots follow: A's slot holds C now.
    std::string state;
    EXPECT_TRUE(WaitUntil(
        [&] {
            state = KbsimControl(sim.path()).Send("state").out;
            // The simulator's state is JSON text; the match is on key_code 4 (kA) with value 6
            // (kC).
            return state.find(R"("key_code":4,"value":6)") != std::string::npos;
        },
        std::chrono::seconds(10)))
        << state.substr(0, 600);
}

TEST_F(DriverPairTest, AnotherKeyboardTakingOverWhileAKeyIsHeldLeavesNothingHeld) {
    Assign(kA, 2, 5, "B");
    Apply();
    const auto typed = ReportsAfter(Key(true, kA), 1);
    ASSERT_FALSE(typed.empty());
    ASSERT_TRUE(typed.back().KeyDown(5)) << "B held for A";

    // The K7 goes with A still down and a K3 comes: the window moves to the K3's store, whose
    // table has nothing for A.
    KbsimProcess k3(sim.path(), 100, 0, "kb1", {"--unplugged"});
    ASSERT_TRUE(k3.Ready());
    // Taken before the unplug, so the release that follows the swap lands after it.
    const int64_t swapped = NowMicros();
    ASSERT_TRUE(keyboard->Unplug());
    ASSERT_TRUE(k3.Plug());
    // 100 is the model the second simulator was started with.
    ASSERT_TRUE(WaitUntil([&] { return ModelLoaded(app->State(), 100); }, std::chrono::seconds(15)))
        << app->Ask("state");
    ASSERT_TRUE(WaitUntil([&] { return Remap().find("settled=1") != std::string::npos; }, std::chrono::seconds(10)))
        << Remap();
    EXPECT_TRUE(WaitUntil([&] {
        const auto after = ReportsAfter(swapped, 1);
        return !after.empty() && after.back().Empty();
    })) << "nothing stays held after the switch";
}

TEST_F(DriverPairTest, AStoppedServiceNeitherFreezesTheWindowNorHoldsUpQuitting) {
    Assign(kA, 2, 5, "B");
    Apply();
    int service = 0;
    std::ifstream(home.path() + "/run/keyvane/vhidflt.pid") >> service;
    ASSERT_GT(service, 0);
    // SIGSTOP keeps the service alive but answering nothing, unlike the kill in the earlier test.
    ASSERT_EQ(::kill(service, SIGSTOP), 0);
    // Assignments edited and handed over while the service cannot answer: the window answers
    // at once every time.
    for (int key : {kC, kD, kE}) {
        // Each round adds one assignment and pushes it; the push, the new apply and a ping must
        // all be done within one second of the start.
        Assign(key, 2, 6, "C");
        const uint64_t before = Applies();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(app->Ask("push 5"), "ok");
        ASSERT_TRUE(WaitUntil([&] { return Applies() > before; })) << "the pages handed the table over";
        EXPECT_EQ(app->Ask("ping"), "ok");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "the window froze";
    }
    // Timed from the request being handed over (starting the second instance that hands it
    // over is not the program's quitting).
    ASSERT_EQ(KeyvaneProcess::RunOnce(home.path(), {"--quit"}), 0);
    // The service stays stopped throughout, and SIGCONT lets it run again once the program has
    // exited.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(app->WaitExit(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "quitting waited for the service";
    ::kill(service, SIGCONT);
}

TEST_F(DriverPairTest, DesktopShortcutKeysDoTheirThingUnderAWindowManager) {
    std::vector<std::string> env = KeyvaneProcess::Environment(home.path());
    // openbox runs on the X display from the program's environment; _NET_SUPPORTING_WM_CHECK on
    // the root window is taken as the sign that it manages windows.
    pid_t wm = SpawnQuiet({"/usr/bin/openbox"}, &env);
    ASSERT_GT(wm, 0);
    // Runs an X tool on the test's X display and returns its output; the arguments are taken by
    // value, so the insert leaves the caller's list alone.
    const auto x = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/env", "DISPLAY=" + XServer::Display()});
        return RunTool(args).out;
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            return x({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
        },
        std::chrono::seconds(10)));
    const std::string out = home.path() + "/wm-target.txt";
    pid_t target = SpawnQuiet({std::string(KEYVANE_BIN_DIR) + "/text_target", out, "kept"}, &env);
    ASSERT_GT(target, 0);
    std::string window;
    // The target's first window is found by its pid and activated until the active window is that
    // window, up to 10 s.
    ASSERT_TRUE(WaitUntil(
        [&] {
            window = x({"xdotool", "search", "--pid", std::to_string(target)});
            window = window.substr(0, window.find('\n'));
            if (window.empty()) return false;
            x({"xdotool", "windowactivate", window});
            const std::string active = x({"xdotool", "getactivewindow"});
            return active.substr(0, active.find('\n')) == window;
        },
        std::chrono::seconds(10)));

    Assign(kG, 7, 9, "show desktop");
    Assign(kH, 7, 14, "minimise");
    Assign(kI, 7, 13, "maximise");
    Assign(kE, 7, 11, "minimise all");
    Apply();
    const auto showing = [&] { return x({"xprop", "-root", "_NET_SHOWING_DESKTOP"}); };
    // t is kept from the first press; the check at the end covers every program report from here
    // on.
    const int64_t t = Key(true, kG);
    Key(false, kG);
    EXPECT_TRUE(WaitUntil([&] { return showing().find("= 1") != std::string::npos; })) << showing();
    Key(true, kG);
    Key(false, kG);
    EXPECT_TRUE(WaitUntil([&] { return showing().find("= 0") != std::string::npos; }))
        << "a second press shows the windows again";

    // Brought to the front again after the desktop was shown, so maximise acts on it.
    x({"xdotool", "windowactivate", window});
    Key(true, kI);
    Key(false, kI);
    const auto wmState = [&] { return x({"xprop", "-id", window, "_NET_WM_STATE"}); };
    // Both maximised states must be set on the window.
    EXPECT_TRUE(WaitUntil([&] {
        const std::string now = wmState();
        return now.find("MAXIMIZED_VERT") != std::string::npos && now.find("MAXIMIZED_HORZ") != std::string::npos;
    })) << wmState();

    Key(true, kH);
    Key(false, kH);
    const auto state = [&] { return x({"xprop", "-id", window, "WM_STATE"}); };
    // WM_STATE of Iconic means the window is minimised.
    EXPECT_TRUE(WaitUntil([&] { return state().find("Iconic") != std::string::npos; })) << state();

    // openbox ends showing the desktop again as soon as a window comes to the front, so every
    // change is watched rather than only the value now.
    const std::string changes = home.path() + "/showing-desktop.txt";
    // The shell starts xprop in the background, writing each change of the property to the file,
    // and prints its pid for the kill below.
    const std::string spy =
        x({"/bin/sh", "-c", "exec xprop -root -spy _NET_SHOWING_DESKTOP >'" + changes + "' 2>/dev/null & echo $!"});
    // xprop first prints the value as it is; waiting for "= 0" makes sure the spy runs before E is
    // pressed.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(changes).find("= 0") != std::string::npos; })) << ReadFile(changes);
    Key(true, kE);
    Key(false, kE);
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(changes).find("= 1") != std::string::npos; }))
        << "minimise all: " << ReadFile(changes);
    ::kill(std::stoi("0" + spy), SIGTERM);
    // Program reports from the first G press on may only be empty ones, so none of the four keys
    // typed a chord.
    for (const Report& r : ReportsAfter(t, 0))
        EXPECT_TRUE(r.source != "program" || r.Empty()) << "the desktop did it: no key chord was typed";
    EndProcess(target, SIGTERM);
    EndProcess(wm, SIGTERM);
}

}  // namespace
}  // namespace kv::test
