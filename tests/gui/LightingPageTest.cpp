// The lighting page as a user works it: the real program under Xvfb against the simulated
// keyboard of both command sets, checked in the store and in what the keyboard decoded.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <fstream>

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/LayoutDescription.h"
#include "tests/gui/Answers.h"
#include "tests/gui/GuiSession.h"
#include "tests/gui/ProgramCopy.h"
#include "tests/gui/StoreFile.h"
#include "tests/support/KbsimControl.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/PulseServer.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

struct Model {
    int device_type;
    const char* name;
    const char* layout;
};
void PrintTo(const Model& m, std::ostream* os) { *os << m.name; }

constexpr int kKeyA = 4, kKeyS = 22, kKeyD = 7;
constexpr int kWave = 1, kStatic = 4, kRainbow = 6, kPerKey = 8, kAreas = 10, kMusic = 11, kScreen = 12;

// What each capability bit shows, written out from the controls' roles (not from the
// program's own table): a few controls of each group stand for it.
const std::map<unsigned, std::vector<int>> kBitControls = {
    {0x0001, {74, 75}},
    {0x0002, {76, 77}},
    {0x0004, {78, 79, 80}},
    {0x0008, {78, 81, 82}},
    {0x0010, {114, 116, 120, 122, 123, 125, 126, 134}},
    {0x0020, {112, 113}},
    {0x0040, {83, 84, 91}},
    {0x0080, {92, 93, 100}},
    {0x1000, {101, 102, 109}},
    {0x0100, {110, 111, 112, 114, 116, 120, 122, 123, 125, 126, 134}},  // with a colour to paint in
    {0x0800, {157, 158, 164, 197, 204}},
};

class LightingPageTest : public ::testing::TestWithParam<Model> {
protected:
    void SetUp() override { Start(0); }

    // `program`: another copy of the program; `environment` as KeyvaneProcess takes it.
    void Start(int connectionMode, bool openLighting = true, const std::string& program = {},
               const std::vector<std::string>& environment = {}) {
        ASSERT_TRUE(DisplayReady()) << "no X server or Wayland compositor";
        if (!keyboard) {
            keyboard = std::make_unique<KbsimProcess>(sim.path(), GetParam().device_type, connectionMode);
            ASSERT_TRUE(keyboard->Ready());
        }
        app = std::make_unique<KeyvaneProcess>(home.path(), sim.path(), std::vector<std::string>{}, true, program,
                                               environment);
        ASSERT_TRUE(app->Ready());
        ASSERT_TRUE(WaitUntil([&] { return app->State()["tab"] == "1"; }, std::chrono::seconds(15)));
        if (app->State()["device_type"] != std::to_string(GetParam().device_type)) {
            ASSERT_TRUE(ChooseSecondModel(*app, GetParam().device_type)) << app->Ask("state");
        }
        if (!openLighting) return;
        ASSERT_EQ(app->Ask("click main 49 3"), "ok");
        ASSERT_TRUE(WaitUntil([&] { return app->State()["tab"] == "3" && Modes().items.size() > 5; }))
            << app->Ask("list main 71");
        ASSERT_TRUE(Idle());
    }

    uint64_t JobsDone() const { return test::JobsDone(*app); }
    // Nothing queued or running, and the window takes input.
    bool Idle() const {
        return WaitUntil(
            [&] {
                auto state = app->State();
                return state["jobs"] == "0" && state["enabled"] == "1";
            },
            std::chrono::seconds(10));
    }
    bool Legacy() const { return GetParam().device_type < 200; }
    std::string Db() const {
        return home.path() + "/data/Keyvane Files/db/" + std::string(GetParam().name) + "_data_v1.db";
    }
    std::string Q1(const std::string& sql) const {
        const Rows rows = Query(Db(), sql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }
    int Field(int mode, const std::string& column) const {
        return std::stoi(
            "0" + Q1("SELECT " + column + " FROM t_light_data WHERE profile = 1 AND mode = " + std::to_string(mode)));
    }
    ListView Modes() const { return ParseList(app->Ask("list main 71")); }
    bool Shown(int id) const { return app->Ask("control main " + std::to_string(id)).rfind("shown=1", 0) == 0; }
    std::string EditText(int id) const { return app->Ask("text main " + std::to_string(id)); }
    // The firmware part of the simulator's state.
    QJsonObject Firmware() const {
        const ToolResult state = KbsimControl(sim.path()).Send("state");
        return QJsonDocument::fromJson(QByteArray::fromStdString(state.out)).object()["firmware"].toObject();
    }
    // The key colours the picture shows, by key code.
    std::map<int, unsigned> PictureColours() const {
        std::map<int, unsigned> colours;
        const auto parts = Split(app->Ask("colours main 72"), '|');
        for (size_t i = 1; i < parts.size(); ++i) {
            const auto colon = parts[i].find(':');
            colours[std::stoi(parts[i].substr(0, colon))] = std::stoul(parts[i].substr(colon + 1), nullptr, 16);
        }
        return colours;
    }

    // Chooses a mode in the list and waits until what it queued has run.
    void Choose(int mode) {
        const ListView list = Modes();
        int index = -1;
        for (size_t i = 0; i < list.items.size(); ++i)
            if (list.items[i].first == mode) index = static_cast<int>(i);
        ASSERT_GE(index, 0) << "mode " << mode << " is not offered: " << app->Ask("list main 71");
        const uint64_t before = JobsDone();
        const bool again = Modes().cur == index;  // choosing the shown mode again does nothing
        ASSERT_EQ(app->Ask("select main 71 " + std::to_string(index)), "ok");
        ASSERT_TRUE(WaitUntil([&] { return Modes().cur == index; }));
        if (mode != kMusic && mode != kScreen && !again) {
            ASSERT_TRUE(WaitUntil([&] { return JobsDone() > before; }));
        }
        ASSERT_TRUE(Idle());
        ASSERT_EQ(Q1("SELECT mode FROM t_light_data WHERE profile = 1 AND status = 1"), std::to_string(mode));
    }
    void Click(int id) { ASSERT_EQ(app->Ask("click main " + std::to_string(id)), "ok"); }
    void Slide(int id, int position) {
        ASSERT_EQ(app->Ask("slide main " + std::to_string(id) + " " + std::to_string(position)), "ok");
    }

    TempDir home{"kv-light-home"};
    TempDir sim{"kv-light-sim"};
    std::unique_ptr<KbsimProcess> keyboard;
    std::unique_ptr<KeyvaneProcess> app;
};

TEST_P(LightingPageTest, EachModeShowsExactlyTheControlsOfItsBits) {
    const ListView list = Modes();
    std::set<int> offered;
    for (const auto& item : list.items) offered.insert(item.first);
    // The K7's family cannot stream screen colours: it is not offered a mode that shows nothing.
    EXPECT_EQ(offered.count(kScreen), Legacy() ? 1u : 0u) << app->Ask("list main 71");
    EXPECT_EQ(offered.count(kMusic), 1u) << "on the cable the music mode is offered";
    EXPECT_EQ(list.items.front().second, Text(401)) << "modes are named by language texts";

    std::set<int> every;
    for (const auto& [bit, ids] : kBitControls) every.insert(ids.begin(), ids.end());
    for (int mode : offered) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        Choose(mode);
        const auto bits = static_cast<unsigned>(Field(mode, "config_func"));
        std::set<int> expected;
        for (const auto& [bit, ids] : kBitControls) {
            // Top and bottom yield to left and right.
            if (!(bits & bit) || (bit == 0x0008 && (bits & 0x0004))) continue;
            expected.insert(ids.begin(), ids.end());
        }
        for (int id : every) EXPECT_EQ(Shown(id), expected.count(id) != 0) << "control " << id;
    }
    // 0x0003 shows the two sliders and nothing else.
    ASSERT_EQ(Field(kRainbow, "config_func"), 3);
}

TEST_P(LightingPageTest, ChoosingAModeSendsItsLightingReport) {
    Choose(kStatic);
    const QJsonObject fw = Firmware();
    if (Legacy()) {
        // A chosen mode sends the mode report; a setting then sends the parameters.
        EXPECT_EQ(fw["legacy"].toObject()["lighting_mode"].toInt(), kStatic)
            << QJsonDocument(fw).toJson().left(400).toStdString();
        Slide(75, 2);
        ASSERT_TRUE(WaitUntil([&] { return Field(kStatic, "brightness") == 2; }));
        ASSERT_TRUE(Idle());
        const QJsonObject params = Firmware()["legacy"].toObject()["lighting_parameters"].toObject();
        EXPECT_EQ(params["brightness"].toInt(), 2);
        EXPECT_TRUE(params["colorful"].toBool()) << "a new store's modes are multicolour";
        EXPECT_EQ(Firmware()["legacy"].toObject()["lighting_mode"].toInt(), kStatic);
    } else {
        const QJsonObject lighting = fw["lighting"].toObject();
        EXPECT_EQ(lighting["form"].toString(), "feature");
        EXPECT_EQ(lighting["mode"].toInt(), kStatic);
        EXPECT_EQ(lighting["brightness"].toInt(), Field(kStatic, "brightness") - 1);
        EXPECT_EQ(lighting["colour"].toInt(), Field(kStatic, "color_value")) << "mode 4 carries its colour";
    }
    Choose(kWave);
    if (Legacy())
        EXPECT_EQ(Firmware()["legacy"].toObject()["lighting_mode"].toInt(), kWave);
    else
        EXPECT_EQ(Firmware()["lighting"].toObject()["mode"].toInt(), kWave);
    // Speed and direction as the keyboard holds them.
    Slide(77, 1);
    ASSERT_TRUE(WaitUntil([&] { return Field(kWave, "speed") == 1; }));
    ASSERT_TRUE(Idle());
    Click(80);  // right: the two families count directions differently
    ASSERT_TRUE(WaitUntil([&] { return Field(kWave, "direction") == (Legacy() ? 1 : 2); }));
    ASSERT_TRUE(Idle());
    if (Legacy()) {
        const QJsonObject params = Firmware()["legacy"].toObject()["lighting_parameters"].toObject();
        EXPECT_EQ(params["speed"].toInt(), 1);
        EXPECT_EQ(params["direction"].toInt(), 1);
    } else {
        const QJsonObject lighting = Firmware()["lighting"].toObject();
        EXPECT_EQ(lighting["speed"].toInt(), 0);
        EXPECT_EQ(lighting["direction"].toInt(), 2);
    }
}

// Moves arriving while the keyboard is busy: both are stored, one lighting job waits, and
// the keyboard ends with the last position, also when the job in the way sends no lighting.
TEST_P(LightingPageTest, QuickSliderMovesQueueOneJobAndTheLastPositionReachesTheKeyboard) {
    Choose(kStatic);
    const KbsimControl control(sim.path());
    for (int otherJob : {0, 6}) {
        SCOPED_TRACE("behind job " + std::to_string(otherJob));
        const int first = otherJob ? 3 : 2, last = otherJob ? 2 : 1;
        ASSERT_EQ(control.Send("delay-reply 1500 1").code, 0);
        const uint64_t before = JobsDone();
        ASSERT_EQ(app->Ask("push 8"), "ok");  // a slow upload runs
        ASSERT_TRUE(WaitUntil([&] { return app->State()["enabled"] == "0"; }));
        if (otherJob) {
            ASSERT_EQ(app->Ask("push " + std::to_string(otherJob)), "ok");
        }
        Slide(75, first);
        ASSERT_TRUE(WaitUntil([&] { return Field(kStatic, "brightness") == first; }));
        Slide(75, last);
        ASSERT_TRUE(WaitUntil([&] { return Field(kStatic, "brightness") == last; }));
        EXPECT_EQ(app->State()["jobs"], otherJob ? "2" : "1") << "one lighting job waits";
        ASSERT_TRUE(Idle());
        EXPECT_EQ(JobsDone(), before + (otherJob ? 3 : 2));
        if (Legacy())
            EXPECT_EQ(Firmware()["legacy"].toObject()["lighting_parameters"].toObject()["brightness"].toInt(), last);
        else
            EXPECT_EQ(Firmware()["lighting"].toObject()["brightness"].toInt(), last - 1);
    }
}

TEST_P(LightingPageTest, TheColourEditorStaysConsistentAndAreasKeepTheOtherNibble) {
    Choose(kStatic);
    ASSERT_TRUE(Shown(113));
    ASSERT_EQ(Field(kStatic, "colorful"), 1);
    Click(113);  // multicolour off: plain red
    ASSERT_TRUE(WaitUntil([&] { return Field(kStatic, "colorful") == 0; }));
    EXPECT_EQ(Field(kStatic, "color_value"), 0xFF);
    EXPECT_EQ(EditText(123), "text=255");
    EXPECT_EQ(EditText(124), "text=0");
    EXPECT_EQ(EditText(125), "text=0");
    EXPECT_EQ(app->Ask("swatch main 112").substr(0, 13), "colour=0000ff");

    Click(128);  // the green default colour
    ASSERT_TRUE(WaitUntil([&] { return Field(kStatic, "color_value") == 0xFF00; }));
    EXPECT_EQ(EditText(123), "text=0");
    EXPECT_EQ(EditText(124), "text=255");
    ASSERT_EQ(app->Ask("typekeys main 123 300"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return Field(kStatic, "color_value") == 0xFFFF; }));
    EXPECT_EQ(EditText(123), "text=255") << "the typed value was clamped in the field";
    EXPECT_EQ(app->Ask("pos main 120"), "pos=255");
    ASSERT_TRUE(Idle());
    if (!Legacy()) {
        EXPECT_EQ(Firmware()["lighting"].toObject()["colour"].toInt(), 0xFFFF);
    }

    // Areas 2 and 3 share direction: area 3 its high nibble, area 2 its low one.
    Choose(kAreas);
    Click(179);  // the sixth colour of area 3
    ASSERT_TRUE(WaitUntil([&] { return (Field(kAreas, "direction") >> 4) == 5; })) << Field(kAreas, "direction");
    ASSERT_TRUE(Idle());
    Click(167);  // the second colour of area 2
    ASSERT_TRUE(WaitUntil([&] { return Field(kAreas, "direction") == 0x51; })) << Field(kAreas, "direction");
    EXPECT_EQ(app->Ask("swatch main 167").substr(14), "none=0 checked=1");
    EXPECT_EQ(app->Ask("swatch main 179").substr(14), "none=0 checked=1") << "area 3 keeps its choice";
    ASSERT_TRUE(Idle());
    if (!Legacy()) {
        EXPECT_EQ(Firmware()["lighting"].toObject()["direction"].toInt(), 0x51);
    }
}

TEST_P(LightingPageTest, PaintedKeysAreSavedAsOneSetSentToTheKeyboardAndFoundAfterARestart) {
    Choose(kPerKey);
    EXPECT_EQ(app->Ask("colours main 72").substr(0, 8), "mode=103");
    Click(130);  // yellow
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("colours main 72").find("brush=00ffff") != std::string::npos; }));
    const uint64_t before = JobsDone();
    ASSERT_EQ(app->Ask("paintkeys main 72 " + std::to_string(kKeyA)), "ok");
    ASSERT_TRUE(WaitUntil([&] { return JobsDone() > before; }));
    ASSERT_TRUE(Idle());

    // One row per key of the picture, all in set 128; only A is lit.
    const std::map<int, unsigned> shown = PictureColours();
    EXPECT_EQ(Q1("SELECT count(*) FROM t_key_light_data WHERE light_id = 128"), std::to_string(shown.size()));
    EXPECT_EQ(Q1("SELECT count(*) FROM t_key_light_data WHERE light_id <> 128"), "0");
    EXPECT_EQ(Q1("SELECT group_concat(key_code) FROM t_key_light_data WHERE key_rgb <> 0"), std::to_string(kKeyA));
    EXPECT_EQ(Q1("SELECT key_rgb FROM t_key_light_data WHERE key_code = 4"), std::to_string(0xFFFF));

    // The keyboard's colour table holds it at A's light position.
    const auto layout = LoadLayoutFile(std::string(KEYVANE_SOURCE_DIR "/data/layouts/") + GetParam().layout);
    ASSERT_TRUE(layout && layout->keyboard);
    int position = -1;
    for (const KeyItem& key : layout->keyboard->keys)
        if (key.code == kKeyA) position = key.key_index;
    std::map<int, int> table;  // position -> colour, for every key the upload named
    for (const QJsonValue& entry : Firmware()["legacy"].toObject()["key_colours"].toArray())
        table[entry.toObject()["position"].toInt()] = entry.toObject()["colour"].toInt();
    EXPECT_EQ(table.size(), shown.size());
    ASSERT_EQ(table.count(position), 1u);
    for (const auto& [at, colour] : table) EXPECT_EQ(colour, at == position ? 0xFFFF : 0) << "position " << at;

    // "Apply" sends the painted keys again.
    uint64_t done = JobsDone();
    Click(111);
    ASSERT_TRUE(WaitUntil([&] { return JobsDone() > done; }));
    ASSERT_TRUE(Idle());
    if (Legacy()) {
        // The legacy family keeps two more sets; choosing one shows it (nothing painted there).
        ASSERT_EQ(app->Ask("pick main 110 1"), "ok");
        ASSERT_TRUE(WaitUntil([&] { return PictureColours()[kKeyA] == 0; }));
        const QJsonObject set = Firmware()["legacy"].toObject()["custom_set"].toObject();
        EXPECT_EQ(set["mode"].toInt(), kPerKey);
        EXPECT_EQ(set["option"].toInt(), 1);
        ASSERT_EQ(app->Ask("pick main 110 0"), "ok");
        ASSERT_TRUE(WaitUntil([&] { return PictureColours()[kKeyA] == 0xFFFF; }));
    }

    // Two more keys in one stroke, a dimmer brightness; then the program starts again.
    ASSERT_EQ(app->Ask("paintkeys main 72 " + std::to_string(kKeyS) + " " + std::to_string(kKeyD)), "ok");
    ASSERT_TRUE(WaitUntil([&] { return PictureColours()[kKeyD] == 0xFFFF; }));
    ASSERT_TRUE(Idle());
    Slide(75, 2);
    ASSERT_TRUE(WaitUntil([&] { return Field(kPerKey, "brightness") == 2; }));
    ASSERT_TRUE(Idle());
    ASSERT_EQ(KeyvaneProcess::RunOnce(home.path(), {"--quit"}), 0);
    ASSERT_EQ(app->WaitExit(), 0);
    Start(0);
    EXPECT_EQ(Modes().items[static_cast<size_t>(Modes().cur)].first, kPerKey);
    EXPECT_EQ(app->Ask("pos main 75"), "pos=2");
    const std::map<int, unsigned> again = PictureColours();
    for (int key : {kKeyA, kKeyS, kKeyD}) EXPECT_EQ(again.at(key), 0xFFFFu) << key;
    EXPECT_EQ(again.at(5), 0u);
}

// The preview runs only while someone can see it.
TEST_P(LightingPageTest, ThePreviewAnimatesOnlyWhileShown) {
    Choose(kWave);
    const auto animating = [&] { return app->Ask("colours main 72").find("animating=1") != std::string::npos; };
    EXPECT_TRUE(WaitUntil(animating));
    ASSERT_EQ(app->Ask("click main 49 1"), "ok");  // the key page
    EXPECT_TRUE(WaitUntil([&] { return !animating(); }));
    ASSERT_EQ(app->Ask("click main 49 3"), "ok");
    EXPECT_TRUE(WaitUntil(animating));
    ASSERT_EQ(app->Ask("wmclose main"), "ok");  // closed to the tray
    ASSERT_TRUE(WaitWindow(*app, "CloseWindowTipDlg", true));
    ASSERT_EQ(app->Ask("click CloseWindowTipDlg 33"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return app->State()["visible"] == "0"; }));
    EXPECT_TRUE(WaitUntil([&] { return !animating(); }));
    ASSERT_EQ(app->Ask("post 0x069A 0 0x201"), "ok");  // the tray icon's click
    ASSERT_TRUE(WaitUntil([&] { return app->State()["visible"] == "1"; }));
    EXPECT_TRUE(WaitUntil(animating));
}

INSTANTIATE_TEST_SUITE_P(Models, LightingPageTest,
                         ::testing::Values(Model{201, "Keyvane K7", "kv201.xml"},
                                           Model{100, "Keyvane K3", "kv100.xml"}),
                         [](const auto& info) { return std::string(info.param.name).substr(8); });

// On the receiver the pure music mode is not offered, and a mode goes out as the wireless payload.
class LightingWirelessTest : public LightingPageTest {
protected:
    void SetUp() override { Start(1); }
};

TEST_P(LightingWirelessTest, TheReceiverLeavesOutTheMusicModeAndGetsThePayload) {
    for (const auto& item : Modes().items) EXPECT_NE(item.first, kMusic);
    Choose(kRainbow);
    const QJsonObject lighting = Firmware()["lighting"].toObject();
    EXPECT_EQ(lighting["form"].toString(), "payload");
    EXPECT_EQ(lighting["mode"].toInt(), kRainbow);
    EXPECT_EQ(lighting["brightness"].toInt(), Field(kRainbow, "brightness") - 1);
}

INSTANTIATE_TEST_SUITE_P(Models, LightingWirelessTest, ::testing::Values(Model{201, "Keyvane K7", "kv201.xml"}),
                         [](const auto& info) { return std::string(info.param.name).substr(8); });

// The music and the screen as the keyboard follows them: a private sound server with two
// silent outputs, the test's own X screen, and the window closed to the tray meanwhile.
class LiveLightingTest : public LightingPageTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(pulse.Start());
        ::setenv("PULSE_SERVER", pulse.Address().c_str(), 1);
        Start(0);
    }
    void TearDown() override {
        ::unsetenv("PULSE_SERVER");
        Xsetroot("-def");  // the screen is shared with the other tests
    }
    static bool Xsetroot(const std::string& args) {
        return std::system(("DISPLAY=" + XServer::Display() + " xsetroot " + args).c_str()) == 0;
    }
    void HideToTray() {
        ASSERT_EQ(app->Ask("wmclose main"), "ok");
        ASSERT_TRUE(WaitWindow(*app, "CloseWindowTipDlg", true));
        ASSERT_EQ(app->Ask("click CloseWindowTipDlg 33"), "ok");
        ASSERT_TRUE(WaitUntil([&] { return app->State()["visible"] == "0"; }));
    }
    QJsonObject Live() const { return Firmware()["live"].toObject(); }
    // A key's colour in the legacy keyboard's last live frame (0x00BBGGRR), by its light position.
    uint32_t LiveColour(int position) const {
        const QByteArray frame = QByteArray::fromHex(Live()["last_frame"].toString().toLatin1());
        if (frame.size() < 3 * (position + 1)) return 0xFFFFFFFFu;
        const auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(frame[3 * position + i])); };
        return byte(0) | byte(1) << 8 | byte(2) << 16;
    }

    PulseServer pulse;
};

TEST_P(LiveLightingTest, TheMusicIsFollowedFromTheDefaultOutputWithTheWindowInTheTray) {
    // Only the second output plays; the default one is silent.
    ASSERT_TRUE(pulse.PlayTone("kv_b", 1000));
    Choose(kMusic);
    HideToTray();
    if (Legacy()) {
        // Silence draws a black background: no frame carries light, so none is sent.
        const int silent = Live()["frames"].toInt();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(Live()["frames"].toInt(), silent);
        ASSERT_TRUE(pulse.SetDefaultSink("kv_b"));
        EXPECT_TRUE(WaitUntil([&] { return Live()["frames"].toInt() > silent + 30; }, std::chrono::seconds(10)))
            << "live frames with light reach the keyboard after the default output changed";
    } else {
        const auto music = [&] { return Firmware()["music"].toObject(); };
        ASSERT_TRUE(WaitUntil([&] { return music()["reports"].toInt() > 10; }, std::chrono::seconds(10)))
            << "levels go out while the window is in the tray";
        EXPECT_EQ(music()["level"].toInt(), 0) << "the default output is silent";
        ASSERT_TRUE(pulse.SetDefaultSink("kv_b"));
        EXPECT_TRUE(WaitUntil([&] { return music()["level"].toInt() > 0; }, std::chrono::seconds(10)))
            << "the level follows the new default output without a restart";
    }
}

// The music mode is the keyboard's lighting from the next start on, before anyone opens the
// lighting page.
TEST_P(LiveLightingTest, AChosenMusicModeFollowsFromTheNextStart) {
    ASSERT_TRUE(pulse.PlayTone("kv_a", 1000));
    Choose(kMusic);
    ASSERT_EQ(KeyvaneProcess::RunOnce(home.path(), {"--quit"}), 0);
    ASSERT_EQ(app->WaitExit(), 0);
    const int frames = Live()["frames"].toInt(), reports = Firmware()["music"].toObject()["reports"].toInt();
    Start(0, false);
    EXPECT_EQ(app->State()["tab"], "1");
    if (Legacy())
        EXPECT_TRUE(WaitUntil([&] { return Live()["frames"].toInt() > frames + 30; }, std::chrono::seconds(10)));
    else
        EXPECT_TRUE(WaitUntil([&] { return Firmware()["music"].toObject()["reports"].toInt() > reports + 10; },
                              std::chrono::seconds(10)));
}

INSTANTIATE_TEST_SUITE_P(Models, LiveLightingTest,
                         ::testing::Values(Model{201, "Keyvane K7", "kv201.xml"},
                                           Model{100, "Keyvane K3", "kv100.xml"}),
                         [](const auto& info) { return std::string(info.param.name).substr(8); });

// What the page says when the music cannot be followed: the headline, then the reason.
using LiveNoticeTest = LightingPageTest;

TEST_P(LiveNoticeTest, TheMusicModeSaysWhyItCannotFollow) {
    struct Case {
        const char* what;
        bool module;
        const char* reason;
    };
    const Case cases[] = {
        {"no sound server", true, "no PulseAudio or PipeWire sound server"},
        {"no live module", false, "The music and screen modes cannot be loaded: "},
    };
    // Everything beside it but the live module.
    const ProgramCopy noModule("nolive", {"language", "layouts", "skins", "vhidctl", "vhidd", "config.xml"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(0, true, c.module ? std::string() : noModule.Program(), {"PULSE_SERVER=unix:/nonexistent/kv-pulse"});
        Choose(kMusic);
        const auto notice = [&] { return app->Ask("control main 262"); };
        EXPECT_TRUE(WaitUntil([&] { return notice().rfind("shown=1", 0) == 0; })) << notice();
        const std::string text = Title(notice());
        EXPECT_EQ(text.rfind(Text(457) + "\\n", 0), 0u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        ASSERT_EQ(KeyvaneProcess::RunOnce(home.path(), {"--quit"}), 0);
        ASSERT_EQ(app->WaitExit(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, LiveNoticeTest, ::testing::Values(Model{201, "Keyvane K7", "kv201.xml"}),
                         [](const auto& info) { return std::string(info.param.name).substr(8); });

class ScreenLightingTest : public LiveLightingTest {};

TEST_P(ScreenLightingTest, TheKeysTakeTheColoursOfTheScreenAtTheirPlace) {
    constexpr int kPositionA = 59, kPositionEnter = 70;  // light positions of A (left) and Enter (right)
    Choose(kScreen);
    HideToTray();
    ASSERT_TRUE(Xsetroot("-solid red"));
    EXPECT_TRUE(WaitUntil([&] { return LiveColour(kPositionA) == 0x0000FFu; })) << std::hex << LiveColour(kPositionA);
    ASSERT_TRUE(Xsetroot("-solid blue"));
    EXPECT_TRUE(WaitUntil([&] { return LiveColour(kPositionA) == 0xFF0000u; })) << std::hex << LiveColour(kPositionA);

    // The left half of the screen red, the right half blue: one bitmap as wide as the screen.
    const int width = 1600, height = 900;
    const std::string bitmap = home.path() + "/halves.xbm";
    {
        std::ofstream xbm(bitmap);
        xbm << "#define halves_width " << width << "\n#define halves_height " << height
            << "\nstatic unsigned char halves_bits[] = {\n";
        // Short lines: Xlib's reader takes a line at a time.
        for (int y = 0; y < height; ++y) {
            for (int b = 0; b < width / 8; ++b) {
                xbm << (b < width / 16 ? "0xff" : "0x00") << (y == height - 1 && b == width / 8 - 1 ? "};\n" : ",");
                if (b % 12 == 11) xbm << "\n";
            }
            xbm << "\n";
        }
    }
    ASSERT_TRUE(Xsetroot("-bitmap " + bitmap + " -fg red -bg blue"));
    EXPECT_TRUE(WaitUntil([&] {
        return LiveColour(kPositionA) == 0x0000FFu && LiveColour(kPositionEnter) == 0xFF0000u;
    })) << std::hex
        << LiveColour(kPositionA) << " " << LiveColour(kPositionEnter);
}

// Only the legacy family streams the screen.
INSTANTIATE_TEST_SUITE_P(Models, ScreenLightingTest, ::testing::Values(Model{100, "Keyvane K3", "kv100.xml"}),
                         [](const auto& info) { return std::string(info.param.name).substr(8); });

}  // namespace
}  // namespace kv::test
