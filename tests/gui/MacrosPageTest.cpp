// The macro page as a user works it: recording from the keyboard (the simulator's physical keys,
// which the driver service hands to the real program under Xvfb; typed with xdotool through
// the X server when the service is gone), the options, copies, deleting, and the macro and
// profile files.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui/Answers.h"
#include "tests/gui/GuiSession.h"
#include "tests/gui/StoreFile.h"
#include "tests/support/KbsimControl.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/TempDir.h"
#include "ui/NameRules.h"
#include "ui/TextIds.h"

namespace kv::test {
namespace {

constexpr int kVkA = 0x41, kVkB = 0x42;
constexpr int kEmptyHint = 850;  // the hint over an empty event list

struct Event {
    std::string desc;
    int type = 0;
    int value = 0;
    int delay = 0;
};

struct EventsView {
    int cur = -2;
    std::vector<Event> events;
};

EventsView ParseEvents(const std::string& answer) {
    EventsView view;
    const auto parts = Split(answer, '|');
    if (parts.empty() || parts[0].rfind("cur=", 0) != 0) return view;
    view.cur = std::stoi(parts[0].substr(4));
    for (size_t i = 1; i < parts.size(); ++i) {
        const auto f = Split(parts[i], '/');
        if (f.size() == 4) view.events.push_back({f[0], std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3])});
    }
    return view;
}

class MacrosPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DisplayReady()) << "no X server or Wayland compositor";
        keyboard = std::make_unique<KbsimProcess>(sim.path(), 201, 0);
        ASSERT_TRUE(keyboard->Ready());
        app = std::make_unique<KeyvaneProcess>(home.path(), sim.path());
        ASSERT_TRUE(app->Ready());
        ASSERT_TRUE(WaitUntil([&] { return app->State()["tab"] == "1"; }, std::chrono::seconds(15)));
        // Recording takes the keys from the driver service the program starts after its first
        // paint: wait until it answers.
        ASSERT_TRUE(WaitUntil([&] { return app->Ask("remap").find("connected=1") != std::string::npos; },
                              std::chrono::seconds(15)))
            << app->Ask("remap");
        ASSERT_EQ(app->Ask("click main 49 2"), "ok");
        ASSERT_TRUE(WaitUntil([&] { return app->State()["tab"] == "2"; }));
    }

    std::string Db() const { return home.path() + "/data/Keyvane Files/db/Keyvane K7_data_v1.db"; }
    std::string Q1(const std::string& sql) const {
        const Rows rows = Query(Db(), sql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }
    ListView Macros() const { return ParseList(app->Ask("list main 207")); }
    EventsView Events() const { return ParseEvents(app->Ask("events main 242")); }
    bool Shown(int id) const { return app->Ask("control main " + std::to_string(id)).find("shown=1") == 0; }

    // Adds a macro and waits until it is the shown one; its id.
    int AddMacro() {
        const size_t before = Macros().items.size();
        EXPECT_EQ(app->Ask("click main 217"), "ok");
        EXPECT_TRUE(WaitUntil([&] { return Macros().items.size() == before + 1; }));
        const ListView list = Macros();
        return list.cur >= 0 ? list.items[list.cur].first : 0;
    }
    void SetDelayMode(int radio, const std::string& fixed = {}) {
        if (!fixed.empty()) {
            ASSERT_EQ(app->Ask("click main 227"), "ok");
            ASSERT_TRUE(WaitUntil([&] { return app->Ask("control main 228").find("enabled=1") != std::string::npos; }));
            ASSERT_EQ(app->Ask("type main 228 " + fixed), "ok");
        }
        ASSERT_EQ(app->Ask("click main " + std::to_string(radio)), "ok");
        ASSERT_TRUE(WaitUntil(
            [&] { return app->Ask("control main " + std::to_string(radio)).find("checked=1") != std::string::npos; }));
    }
    // Records the simulated keyboard's physical keys between start and stop: steps "press U",
    // "release U" (U the usage) and "sleep MS", separated by ';'. The shown events afterwards.
    std::vector<Event> Record(const std::string& keys) {
        return Recorded([&] {
            const KbsimControl control(sim.path());
            for (const std::string& step : Split(keys, ';')) {
                if (step.rfind("sleep ", 0) == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(step.substr(6))));
                else
                    EXPECT_EQ(control.Send(step).code, 0) << step;
            }
        });
    }
    // Records what xdotool types through the X server.
    std::vector<Event> RecordTyped(const std::string& typing) {
        return Recorded([&] { EXPECT_TRUE(XServer::XdoTool(typing)); });
    }
    // Whether the virtual device's keyboard report ever held `usage`: the desktop typed it.
    bool DeviceTyped(int usage) const {
        std::ifstream log(home.path() + "/run/keyvane/vhidd-reports.log");
        std::string seq, t, source, hex;
        int id = 0;
        while (log >> seq >> t >> source >> id >> hex) {
            const size_t at = 2 * static_cast<size_t>(1 + usage / 8);
            if (id == 1 && hex.size() > at + 1 && (std::stoi(hex.substr(at, 2), nullptr, 16) & (1 << (usage % 8))))
                return true;
        }
        return false;
    }
    std::vector<Event> Recorded(const std::function<void()>& keys) {
        EXPECT_EQ(app->Ask("click main 230"), "ok");
        EXPECT_TRUE(WaitUntil([&] { return Shown(231); })) << "recording did not start";
        keys();
        // The keys went out before the steps returned; the program takes them in order, before
        // the click below.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(app->Ask("click main 231"), "ok");
        EXPECT_TRUE(WaitUntil([&] { return Shown(230); })) << "recording did not stop";
        return Events().events;
    }

    TempDir home{"kv-macro-home"};
    TempDir sim{"kv-macro-sim"};
    // A second user's folder for a fresh store; it outlives the program and the driver service
    // started there, which the program's end stops through the pid file in it.
    TempDir other{"kv-macro-other"};
    std::unique_ptr<KbsimProcess> keyboard;
    std::unique_ptr<KeyvaneProcess> app;
};

TEST_F(MacrosPageTest, RecordingKeepsKeysAndDelaysInEachMode) {
    EXPECT_TRUE(Macros().items.empty());
    EXPECT_NE(app->Ask("control main 230").find("enabled=0"), std::string::npos) << "nothing to record into";
    // The empty list says how it fills: first with a macro, then with its events.
    const auto hint = [&] {
        const std::string answer = app->Ask("control main " + std::to_string(kEmptyHint));
        return answer.rfind("shown=1", 0) == 0 ? answer.substr(answer.find("|title=") + 7) : std::string();
    };
    EXPECT_EQ(hint(), Text(282));
    const int macro = AddMacro();
    ASSERT_GT(macro, 0);
    EXPECT_EQ(Macros().items[0].second, Text(331) + " 1");
    EXPECT_EQ(hint(), Text(283));

    // Mode 1: each event keeps the time to the next one; A waits 250 ms for B.
    const std::string typing = "press 4;sleep 250;press 5;sleep 60;release 4;release 5";
    std::vector<Event> events = Record(typing);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(hint(), "") << "a list with events needs no hint";
    EXPECT_EQ(std::vector<int>({events[0].value, events[1].value, events[2].value, events[3].value}),
              std::vector<int>({kVkA, kVkB, kVkA, kVkB}));
    EXPECT_EQ(std::vector<int>({events[0].type, events[1].type, events[2].type, events[3].type}),
              std::vector<int>({2, 2, 3, 3}));
    // The test sleeps at least as long as asked, and on a busy machine longer; the simulator
    // may take a key a little late.
    EXPECT_GE(events[0].delay, 230);
    EXPECT_LE(events[0].delay, 450);
    EXPECT_GE(events[1].delay, 45);
    EXPECT_LE(events[1].delay, 260);
    EXPECT_EQ(events[3].delay, 0) << "the last event waits for nothing";
    EXPECT_EQ(events[0].desc, "A");
    // Stopping saved them, in order.
    EXPECT_EQ(Q1("SELECT group_concat(value || ':' || type, ',') FROM (SELECT * FROM t_macrorecord WHERE macro_id = " +
                 std::to_string(macro) + " ORDER BY record_index)"),
              "65:2,66:2,65:3,66:3");
    EXPECT_EQ(
        Q1("SELECT delay_time FROM t_macrorecord WHERE macro_id = " + std::to_string(macro) + " AND record_index = 0"),
        std::to_string(events[0].delay));

    // Mode 2 records no delays; a new recording goes after the events already there.
    SetDelayMode(226);
    events = Record(typing);
    ASSERT_EQ(events.size(), 8u);
    for (size_t i = 4; i < 8; ++i) EXPECT_EQ(events[i].delay, 0) << i;

    // Mode 3 gives each event the fixed delay but the last.
    SetDelayMode(227, "40");
    events = Record(typing);
    ASSERT_EQ(events.size(), 12u);
    EXPECT_EQ(events[7].delay, 40) << "the one before the new events gets it too";
    for (size_t i = 8; i < 11; ++i) EXPECT_EQ(events[i].delay, 40) << i;
    EXPECT_EQ(events[11].delay, 0);
    EXPECT_EQ(Q1("SELECT delay_type || '/' || delay_time FROM t_macro_data WHERE macro_id = " + std::to_string(macro)),
              "3/40")
        << "the chosen mode is kept with the macro";
}

TEST_F(MacrosPageTest, HeldKeysRecordOncePagesHoldStillAndMediaKeysAreSwallowed) {
    ASSERT_GT(AddMacro(), 0);
    EXPECT_EQ(app->Ask("click main 230"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return Shown(231); }));
    EXPECT_NE(app->Ask("control main 49").find("enabled=0"), std::string::npos) << "the tabs wait";
    EXPECT_NE(app->Ask("control main 207").find("enabled=0"), std::string::npos) << "the list waits";
    // Repeated presses of a held key; the keyboard's volume key (Volume Up on the keyboard page).
    const KbsimControl control(sim.path());
    for (const char* step : {"press 6", "press 6", "press 6", "release 6", "press 128", "release 128"})
        ASSERT_EQ(control.Send(step).code, 0) << step;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(app->Ask("click main 231"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return Shown(230); }));
    const std::vector<Event> events = Events().events;
    ASSERT_EQ(events.size(), 2u) << app->Ask("events main 242");
    EXPECT_EQ(std::make_pair(events[0].type, events[0].value), std::make_pair(2, 0x43));
    EXPECT_EQ(std::make_pair(events[1].type, events[1].value), std::make_pair(3, 0x43));
    EXPECT_NE(app->Ask("control main 49").find("enabled=1"), std::string::npos);
    // The recorded keys reached no application; after the stop the keyboard types again.
    EXPECT_FALSE(DeviceTyped(6));
    EXPECT_FALSE(DeviceTyped(128));
    ASSERT_EQ(control.Send("press 6").code, 0);
    ASSERT_EQ(control.Send("release 6").code, 0);
    EXPECT_TRUE(WaitUntil([&] { return DeviceTyped(6); }));
}

TEST_F(MacrosPageTest, ARecordingTheServiceEndsStopsWithWhatCameBefore) {
    const int macro = AddMacro();
    ASSERT_GT(macro, 0);
    EXPECT_EQ(app->Ask("click main 230"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return Shown(231); }));
    const KbsimControl control(sim.path());
    ASSERT_EQ(control.Send("press 4").code, 0);
    ASSERT_EQ(control.Send("release 4").code, 0);
    ASSERT_TRUE(WaitUntil([&] { return Events().events.size() == 2; })) << "the keys show as they come";
    // The service ends (as it ends a recording when the seat's session changes).
    std::ifstream pidFile(home.path() + "/run/keyvane/vhidflt.pid");
    pid_t pid = 0;
    ASSERT_TRUE(pidFile >> pid);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([&] { return Shown(230); })) << "the recording stopped by itself";
    EXPECT_NE(app->Ask("control main 49").find("enabled=1"), std::string::npos) << "the tabs work again";
    EXPECT_EQ(Q1("SELECT group_concat(value || ':' || type, ',') FROM (SELECT * FROM t_macrorecord WHERE macro_id = " +
                 std::to_string(macro) + " ORDER BY record_index)"),
              "65:2,65:3")
        << "what came is kept";
}

TEST_F(MacrosPageTest, WithoutTheDriverServiceTheKeyboardIsGrabbedThroughTheXServer) {
    if (WaylandSession::Active()) GTEST_SKIP() << "a Wayland session has no X server to grab the keyboard through";
    const int macro = AddMacro();
    ASSERT_GT(macro, 0);
    // The program's own driver service ends (as on a machine without it).
    const std::string socket = home.path() + "/run/keyvane/vhidflt";
    std::ifstream pidFile(socket + ".pid");
    pid_t pid = 0;
    ASSERT_TRUE(pidFile >> pid);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([&] { return !std::filesystem::exists(socket); }));
    // The program has seen it go (and said so in the tray).
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("remap").find("connected=0") != std::string::npos; }))
        << app->Ask("remap");

    const std::vector<Event> events = RecordTyped("keydown a sleep 0.1 keydown b keyup a keyup b");
    ASSERT_EQ(events.size(), 4u) << app->Ask("events main 242");
    EXPECT_EQ(std::vector<int>({events[0].value, events[1].value, events[2].value, events[3].value}),
              std::vector<int>({kVkA, kVkB, kVkA, kVkB}));
    EXPECT_EQ(std::vector<int>({events[0].type, events[1].type, events[2].type, events[3].type}),
              std::vector<int>({2, 2, 3, 3}));
    EXPECT_GE(events[0].delay, 90);
    EXPECT_LE(events[0].delay, 400);
    EXPECT_EQ(Q1("SELECT count(*) FROM t_macrorecord WHERE macro_id = " + std::to_string(macro)), "4");
}

TEST_F(MacrosPageTest, EventsMoveDeleteAndInsertAndEveryChangeIsStored) {
    const int macro = AddMacro();
    ASSERT_GT(macro, 0);
    Record("press 4;release 4;press 5;release 5");
    const std::string stored =
        "SELECT group_concat(value || '/' || type || ':' || delay_time, ',') FROM (SELECT * FROM "
        "t_macrorecord WHERE macro_id = " +
        std::to_string(macro) + " ORDER BY record_index)";
    const auto storedIs = [&](const std::string& want) { return WaitUntil([&] { return Q1(stored) == want; }); };
    ASSERT_TRUE(WaitUntil([&] { return Events().events.size() == 4; }));
    ASSERT_EQ(app->Ask("delay main 242 3 70"), "ok");  // B up waits 70 ms
    ASSERT_TRUE(WaitUntil([&] { return Events().events[3].delay == 70; }));
    const std::string a0 = std::to_string(Events().events[0].delay), a1 = std::to_string(Events().events[1].delay),
                      b0 = std::to_string(Events().events[2].delay);
    EXPECT_TRUE(storedIs("65/2:" + a0 + ",65/3:" + a1 + ",66/2:" + b0 + ",66/3:70")) << Q1(stored);

    // B up moves above B down and back; A down goes.
    ASSERT_EQ(app->Ask("select main 242 3"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return Events().cur == 3; }));
    ASSERT_EQ(app->Ask("click main 235"), "ok");
    EXPECT_TRUE(storedIs("65/2:" + a0 + ",65/3:" + a1 + ",66/3:70,66/2:" + b0)) << Q1(stored);
    EXPECT_EQ(Events().cur, 2);
    ASSERT_EQ(app->Ask("click main 236"), "ok");
    EXPECT_TRUE(storedIs("65/2:" + a0 + ",65/3:" + a1 + ",66/2:" + b0 + ",66/3:70")) << Q1(stored);
    ASSERT_EQ(app->Ask("select main 242 0"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return Events().cur == 0; }));
    ASSERT_EQ(app->Ask("click main 237"), "ok");
    EXPECT_TRUE(storedIs("65/3:" + a1 + ",66/2:" + b0 + ",66/3:70")) << Q1(stored);
    EXPECT_EQ(Events().cur, 0) << "the same place stays selected";

    // A key typed into the capture field goes in after the selection as its press and release.
    if (WaylandSession::Active()) return;  // typed with xdotool, an X client
    ASSERT_EQ(app->Ask("focus main 213"), "ok");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(XServer::XdoTool("key Shift_R"));
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("text main 213") != "text="; })) << app->Ask("text main 213");
    ASSERT_EQ(app->Ask("click main 216"), "ok");
    EXPECT_TRUE(storedIs("65/3:" + a1 + ",161/2:0,161/3:0,66/2:" + b0 + ",66/3:70")) << Q1(stored);
    // A delay goes on the event before the insertion point.
    ASSERT_EQ(app->Ask("click main 212"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return Shown(214) && !Shown(213); }));
    ASSERT_EQ(app->Ask("type main 214 500"), "ok");
    ASSERT_EQ(app->Ask("click main 216"), "ok");
    EXPECT_TRUE(storedIs("65/3:" + a1 + ",161/2:0,161/3:500,66/2:" + b0 + ",66/3:70")) << Q1(stored);
    // Mouse buttons cannot be stored: Insert waits.
    ASSERT_EQ(app->Ask("click main 211"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return app->Ask("control main 216").find("enabled=0") != std::string::npos; }));
}

TEST_F(MacrosPageTest, NamesAreCheckedAndExportNeedsAMacro) {
    ASSERT_EQ(app->Ask("post 0x0723 0 608"), "ok");  // export with no macro at all
    EXPECT_EQ(AnswerBox(*app, 33), Text(540));
    const int macro = AddMacro();
    ASSERT_GT(macro, 0);
    const std::string name = "SELECT name FROM t_macro_data WHERE macro_id = " + std::to_string(macro);
    ASSERT_EQ(app->Ask("rename main 207   "), "ok");
    EXPECT_EQ(AnswerBox(*app, 33), Text(330)) << "an empty name";
    ASSERT_EQ(app->Ask("rename main 207 my " + ForbiddenNameParts().front() + " macro"), "ok");
    EXPECT_EQ(AnswerBox(*app, 33), Text(621)) << "a forbidden word";
    EXPECT_EQ(Q1(name), Text(331) + " 1");
    EXPECT_EQ(Macros().items[0].second, Text(331) + " 1") << "the stored name is shown again";
    // A key that plays it names it by its new name, though its row keeps the old one.
    const std::string active = Q1("SELECT profile FROM t_profile_data WHERE status = 1");
    ASSERT_TRUE(Exec(Db(),
                     "INSERT INTO t_key_macro_data(profile, fn_layer, key_code, layout_value, layout_desc, macro_type, "
                     "macro_value, macro_value2, macro_value3, macro_desc) VALUES (" +
                         active + ", 0, 4, 0, '', 3, " + std::to_string(macro) + ", 0, 0, 'old name')"));
    ASSERT_EQ(app->Ask("rename main 207  Jump shot "), "ok");
    EXPECT_TRUE(WaitUntil([&] { return Q1(name) == "Jump shot"; }));
    EXPECT_TRUE(WaitUntil([&] {
        return app->Ask("keys main 67").find("|4:" + Text(text::kKindMacro) + "/Jump shot") != std::string::npos;
    })) << app->Ask("keys main 67");
}

TEST_F(MacrosPageTest, PlayCountIsKeptWithinOneTo99) {
    const int macro = AddMacro();
    ASSERT_GT(macro, 0);
    const std::string id = std::to_string(macro);
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"0", "1"}, {"150", "99"}, {"7", "7"}, {"", "1"}, {"99999", "99"}};
    for (const auto& c : cases) {
        ASSERT_EQ(app->Ask(std::string("type main 223 ") + c.typed), "ok");
        EXPECT_TRUE(WaitUntil([&] {
            return Q1("SELECT play_times FROM t_macro_data WHERE macro_id = " + id) == c.stored;
        })) << "typed '"
            << c.typed << "'";
        EXPECT_TRUE(WaitUntil([&] { return app->Ask("text main 223") == std::string("text=") + c.stored; }))
            << app->Ask("text main 223");
    }
}

TEST_F(MacrosPageTest, CopiesAreNumberedAndDeletingAMacroTakesItOffEveryKey) {
    const int macro = AddMacro();
    ASSERT_GT(macro, 0);
    Record("press 4;release 4");
    ASSERT_EQ(app->Ask("click main 219"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return Macros().items.size() == 2; }));
    ASSERT_EQ(app->Ask("click main 219"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return Macros().items.size() == 3; }));
    const std::string name = Text(331) + " 1";
    EXPECT_EQ(Macros().Names(), (std::vector<std::string>{name, name + " - 1", name + " - 2"}));
    EXPECT_EQ(Macros().cur, 0) << "the selection stays on the original";
    EXPECT_EQ(Q1("SELECT count(*) FROM t_macrorecord"), "6") << "each copy has the two events";

    // The macro on keys of two profiles; deleting it clears both.
    const Rows profiles = Query(Db(), "SELECT profile FROM t_profile_data ORDER BY profile LIMIT 2");
    ASSERT_EQ(profiles.size(), 2u);
    for (const auto& p : profiles)
        ASSERT_TRUE(Exec(Db(),
                         "INSERT INTO t_key_macro_data(profile, fn_layer, key_code, layout_value, layout_desc, "
                         "macro_type, macro_value, macro_value2, macro_value3, macro_desc) VALUES (" +
                             p[0] + ", 0, 4, 0, '', 3, " + std::to_string(macro) + ", 0, 0, 'm')"));
    ASSERT_EQ(app->Ask("click main 218"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return Macros().items.size() == 2; }));
    EXPECT_EQ(Q1("SELECT count(*) FROM t_key_macro_data WHERE macro_type = 3"), "0");
    EXPECT_EQ(Q1("SELECT count(*) FROM t_macrorecord WHERE macro_id = " + std::to_string(macro)), "0");
    EXPECT_EQ(Macros().cur, 0) << "the first one left is shown";
}

TEST_F(MacrosPageTest, MacroFilesGoOutAndComeBackAsNewMacrosAndABadFileIsSaid) {
    const int macro = AddMacro();
    ASSERT_GT(macro, 0);
    Record("press 4;release 4;press 5;release 5");
    const std::string file = home.path() + "/Combo.backup.xml";
    ASSERT_EQ(app->Ask("click main 221"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("filedialog " + file) == "ok"; }));
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(file); }));
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<macro>\r\n<macroinfo name=\"", 0), 0u)
        << bytes;

    ASSERT_EQ(app->Ask("click main 220"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("filedialog " + file) == "ok"; }));
    ASSERT_TRUE(WaitUntil([&] { return Macros().items.size() == 2; }));
    const ListView list = Macros();
    EXPECT_EQ(list.items[1].second, "Combo") << "named after the file";
    EXPECT_EQ(list.cur, 1);
    EXPECT_EQ(Events().events.size(), 4u);

    // A file that is no macro file: said, and nothing added.
    const std::string bad = home.path() + "/notes.xml";
    std::ofstream(bad) << "<profile><keyitems/></profile>";
    ASSERT_EQ(app->Ask("click main 220"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("filedialog " + bad) == "ok"; }));
    EXPECT_EQ(AnswerBox(*app, 33), Text(299));
    EXPECT_EQ(Macros().items.size(), 2u);

    // A file asking for more plays than the page allows: added within range, and said.
    const std::string loud = home.path() + "/Loud.xml";
    std::ofstream(loud) << "<macro><macroinfo name=\"L\" times=\"500\" type=\"0\" delaytime=\"0\"/><macroitems>"
                           "<item desc=\"A\" type=\"2\" value=\"65\" delay_time=\"40000\"/></macroitems></macro>";
    ASSERT_EQ(app->Ask("click main 220"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("filedialog " + loud) == "ok"; }));
    ASSERT_TRUE(WaitWindow(*app, "MessageBox", true));
    const std::string details = Title(app->Ask("control MessageBox 35"));
    EXPECT_EQ(details, Text(text::kImportAdjusted).replace(Text(text::kImportAdjusted).find("%1"), 2, "2"));
    EXPECT_EQ(AnswerBox(*app, 33), Text(text::kImportMacroChanged));
    EXPECT_EQ(Macros().items.size(), 3u);
    EXPECT_EQ(Q1("SELECT play_times FROM t_macro_data WHERE name = 'Loud'"), "99");

    // A folder that takes no files: said.
    ASSERT_EQ(app->Ask("click main 221"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("filedialog /proc/macro.xml") == "ok"; }));
    EXPECT_EQ(AnswerBox(*app, 33), Text(297));
}

TEST_F(MacrosPageTest, AProfileFileBringsItsMacrosAlongIntoAFreshStore) {
    const int macro = AddMacro();
    ASSERT_GT(macro, 0);
    Record("press 4;release 4");
    const Rows first = Query(Db(), "SELECT profile FROM t_profile_data WHERE status = 1");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(Exec(Db(),
                     "INSERT INTO t_key_macro_data(profile, fn_layer, key_code, layout_value, layout_desc, macro_type, "
                     "macro_value, macro_value2, macro_value3, macro_desc) VALUES (" +
                         first[0][0] + ", 0, 5, 0, '', 3, " + std::to_string(macro) + ", 0, 0, 'm')"));
    const std::string file = home.path() + "/Game.backup.xml";
    ASSERT_EQ(app->Ask("click main 49 1"), "ok");
    ASSERT_EQ(app->Ask("click main 64"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("filedialog " + file) == "ok"; }));
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(file); }));

    // Back into the same store: the macro matches by name and id, so none is added.
    ASSERT_EQ(app->Ask("click main 63"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("filedialog " + file) == "ok"; }));
    ASSERT_TRUE(WaitUntil([&] { return Q1("SELECT count(*) FROM t_profile_data WHERE name = 'Game'") == "1"; }));
    EXPECT_EQ(Q1("SELECT count(*) FROM t_macro_data"), "1");
    EXPECT_EQ(Q1("SELECT macro_value FROM t_key_macro_data k JOIN t_profile_data p ON k.profile = p.profile WHERE "
                 "p.name = 'Game' AND key_code = 5"),
              std::to_string(macro));

    // Into a fresh store: the macro is made again and the key points at the new one.
    app.reset();
    app = std::make_unique<KeyvaneProcess>(other.path(), sim.path());
    ASSERT_TRUE(app->Ready());
    ASSERT_TRUE(WaitUntil([&] { return app->State()["tab"] == "1"; }, std::chrono::seconds(15)));
    const std::string db = other.path() + "/data/Keyvane Files/db/Keyvane K7_data_v1.db";
    ASSERT_EQ(app->Ask("click main 63"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("filedialog " + file) == "ok"; }));
    ASSERT_TRUE(
        WaitUntil([&] { return !Query(db, "SELECT profile FROM t_profile_data WHERE name = 'Game'").empty(); }));
    const Rows made = Query(db, "SELECT macro_id, name FROM t_macro_data");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0][1], Text(331) + " 1");
    EXPECT_EQ(Query(db, "SELECT count(*) FROM t_macrorecord WHERE macro_id = " + made[0][0])[0][0], "2");
    EXPECT_EQ(Query(db, "SELECT macro_value FROM t_key_macro_data WHERE key_code = 5")[0][0], made[0][0]);
    ASSERT_EQ(app->Ask("click main 49 2"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return Macros().items.size() == 1; })) << "the macro page shows it";
}

}  // namespace
}  // namespace kv::test
