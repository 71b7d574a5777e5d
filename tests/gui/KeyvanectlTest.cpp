// keyvanectl against the real program under Xvfb with the simulated keyboard: every command,
// --json read back, each refusal and exit code, a profile chosen from the terminal reaching the
// keyboard's key slots as a click does, and a process of another user turned away.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/ControlProtocol.h"
#include "tests/gui/Answers.h"
#include "tests/gui/GuiSession.h"
#include "tests/gui/StoreFile.h"
#include "tests/support/KbsimControl.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

struct CtlResult {
    int code = -1;
    std::string out, err;
    QJsonObject Json() const { return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object(); }
};

// Runs keyvanectl as the test's user would in a terminal, in `cwd`.
CtlResult Ctl(const std::string& home, const std::vector<std::string>& words, const std::string& cwd = "/") {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    std::vector<std::string> env = KeyvaneProcess::Environment(home);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        const std::string program = std::string(KEYVANE_BIN_DIR) + "/keyvanectl";
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    CtlResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && ::poll(fds, 2, 30000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char chunk[4096];
            const ssize_t got = ::read(fds[i].fd, chunk, sizeof(chunk));
            if (got > 0) {
                (i == 0 ? result.out : result.err).append(chunk, static_cast<size_t>(got));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::ostream& operator<<(std::ostream& os, const CtlResult& r) {
    return os << "exit " << r.code << "\nout: " << r.out << "\nerr: " << r.err;
}

// A profile file that gives A (4) the function B (5), and one whose key starts a program.
constexpr char kGameProfile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile>\r\n<profileinfo name=\"Game\"/>\r\n<keyitems>\r\n"
    "<item fn_layer=\"0\" key_code=\"4\" layout_value=\"0\" layout_desc=\"\" macro_type=\"2\" macro_value=\"5\" "
    "macro_value2=\"0\" macro_value3=\"0\" macro_desc=\"B\"/>\r\n</keyitems>\r\n</profile>\r\n";
constexpr char kMacroFile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<macro>\r\n<macroinfo name=\"x\" times=\"1\" type=\"0\" "
    "delaytime=\"0\"/>\r\n<macroitems>\r\n<item desc=\"A\" type=\"1\" value=\"65\" delay_time=\"10\"/>\r\n"
    "<item desc=\"A\" type=\"2\" value=\"65\" delay_time=\"10\"/>\r\n</macroitems>\r\n</macro>\r\n";

class KeyvanectlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DisplayReady()) << "no X server or Wayland compositor";
        keyboard = std::make_unique<KbsimProcess>(sim.path(), 201, 0);
        ASSERT_TRUE(keyboard->Ready());
        app = std::make_unique<KeyvaneProcess>(home.path(), sim.path());
        ASSERT_TRUE(app->Ready());
        // Detected, and the profiles settled by the first reload.
        ASSERT_TRUE(
            WaitUntil([&] { return app->State()["matched"] == "1" && ActiveProfile() > 0; }, std::chrono::seconds(15)));
    }

    std::string Db() const { return home.path() + "/data/Keyvane Files/db/Keyvane K7_data_v1.db"; }
    int ActiveProfile() const {
        const Rows rows = Query(Db(), "SELECT profile FROM t_profile_data WHERE status = 1");
        return rows.size() == 1 ? std::stoi(rows[0][0]) : -static_cast<int>(rows.size());
    }
    CtlResult Run(const std::vector<std::string>& words) const { return Ctl(home.path(), words, home.path()); }
    std::string Write(const std::string& name, const char* text) const {
        const std::string path = home.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The keyboard's key slots that hold something, as the simulator reports them.
    // The keyboard's slots once the upload that follows a switch has reached them.
    bool SlotsBecome(const std::string& want) const {
        return WaitUntil([&] { return KeySlots() == want; }, std::chrono::seconds(10));
    }
    std::string KeySlots() const {
        const ToolResult state = KbsimControl(sim.path()).Send("state");
        const QJsonObject kb = QJsonDocument::fromJson(QByteArray::fromStdString(state.out)).object();
        std::string used;
        for (const QJsonValue& v : kb["firmware"].toObject()["key_slots"].toArray()) {
            const QJsonObject s = v.toObject();
            if (s["key_code"].toInt() != 0)
                used += std::to_string(s["key_code"].toInt()) + ">" + std::to_string(s["value"].toInt()) + " ";
        }
        return used;
    }
    // Waits until the worker has nothing queued and the window is enabled again.
    bool Settled() const {
        return WaitUntil([&] { return app->State()["jobs"] == "0" && app->State()["enabled"] == "1"; },
                         std::chrono::seconds(10));
    }

    TempDir home{"kv-ctl-home"};
    TempDir sim{"kv-ctl-sim"};
    std::unique_ptr<KbsimProcess> keyboard;
    std::unique_ptr<KeyvaneProcess> app;
};

TEST_F(KeyvanectlTest, ReadingCommandsAnswerInJsonWhatTheProgramShows) {
    const CtlResult status = Run({"status", "--json"});
    ASSERT_EQ(status.code, 0) << status;
    const QJsonObject s = status.Json();
    EXPECT_EQ(s["keyboard"].toString(), "connected");
    EXPECT_EQ(s["connection"].toString(), "cable");
    EXPECT_EQ(s["device_type"].toInt(), 201);
    EXPECT_FALSE(s["model"].toString().isEmpty());
    EXPECT_EQ(s["profile"].toObject()["id"].toInt(), ActiveProfile());
    const Rows mode = Query(Db(), "SELECT mode FROM t_light_data WHERE status = 1");
    if (!mode.empty()) {
        EXPECT_EQ(s["lighting"].toObject()["mode"].toInt(), std::stoi(mode[0][0]));
    }
    // The firmware check after detection read the simulated keyboard's version.
    EXPECT_TRUE(WaitUntil([&] {
        return Run({"--json", "status"}).Json()["firmware"].isString();
    })) << Run({"status"}).out;

    const QJsonObject profiles = Run({"--json", "profiles"}).Json();
    ASSERT_EQ(profiles["profiles"].toArray().size(), 3);
    EXPECT_EQ(profiles["profiles"].toArray()[0].toObject()["name"].toString().toStdString(), Text(65) + " 1");
    EXPECT_TRUE(profiles["profiles"].toArray()[0].toObject()["current"].toBool());
    EXPECT_EQ(profiles["following"].toString(), "x11");

    const CtlResult macros = Run({"macros", "--json"});
    ASSERT_EQ(macros.code, 0) << macros;
    EXPECT_TRUE(macros.Json()["macros"].toArray().isEmpty());

    const QJsonArray modes = Run({"light", "modes", "--json"}).Json()["modes"].toArray();
    ASSERT_FALSE(modes.isEmpty());
    int active = 0;
    for (const QJsonValue& m : modes) active += m.toObject()["active"].toBool() ? 1 : 0;
    EXPECT_EQ(active, 1);

    // Without --json: the same as lines for people.
    const CtlResult text = Run({"profiles"});
    EXPECT_EQ(text.code, 0);
    EXPECT_NE(text.out.find(" * "), std::string::npos) << text.out;
    EXPECT_NE(Run({"status"}).out.find("connection: cable"), std::string::npos);
}

TEST_F(KeyvanectlTest, AProfileChosenFromTheTerminalReachesTheKeySlotsAsAClickDoes) {
    const std::string file = Write("Game.xml", kGameProfile);
    const CtlResult imported = Run({"profile", "import", "Game.xml"});  // relative to the terminal's folder
    ASSERT_EQ(imported.code, 0) << imported;
    const Rows game = Query(Db(), "SELECT profile FROM t_profile_data WHERE name = 'Game'");
    ASSERT_EQ(game.size(), 1u);
    const int id = std::stoi(game[0][0]);
    EXPECT_EQ(ActiveProfile(), id) << "an imported profile becomes the active one";
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(SlotsBecome("4>5 ")) << KeySlots();

    // Back to the first profile by name, then to Game by its number.
    const std::string first = Text(65) + " 1";
    ASSERT_EQ(Run({"profile", "use", first}).code, 0);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(SlotsBecome("")) << KeySlots();
    EXPECT_NE(ActiveProfile(), id);
    ASSERT_EQ(Run({"profile", "use", std::to_string(id)}).code, 0);
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(SlotsBecome("4>5 ")) << KeySlots();
    const std::string byTerminal = KeySlots();
    EXPECT_EQ(ActiveProfile(), id);

    // A click on the list gets the keyboard to the same slots.
    // The keys tab comes to the front once the keyboard is found.
    ASSERT_TRUE(WaitUntil([&] { return ParseList(app->Ask("list main 66")).items.size() == 4; }))
        << app->Ask("list main 66");
    ASSERT_EQ(app->Ask("select main 66 0"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return ActiveProfile() != id; }));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(SlotsBecome("")) << KeySlots();
    ASSERT_EQ(app->Ask("select main 66 3"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return ActiveProfile() == id; }));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(SlotsBecome(byTerminal)) << KeySlots();
    // The list follows the terminal too.
    ASSERT_EQ(Run({"profile", "use", first}).code, 0);
    EXPECT_TRUE(WaitUntil([&] { return ParseList(app->Ask("list main 66")).cur == 0; }));

    // Refusals: exit 1 with the reason, nothing changed.
    const int before = ActiveProfile();
    const CtlResult missing = Run({"profile", "use", "Nothing"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("no profile is named or numbered 'Nothing'"), std::string::npos) << missing;
    ASSERT_EQ(Run({"profile", "import", file}).code, 0);  // a second "Game"
    const CtlResult twice = Run({"--json", "profile", "use", "Game"});
    EXPECT_EQ(twice.code, 1);
    EXPECT_EQ(twice.Json()["status"].toInt(), 1) << twice;
    EXPECT_NE(twice.Json()["error"].toString().toStdString().find("2 profiles are named"), std::string::npos);
    EXPECT_NE(ActiveProfile(), before) << "the second import became active";
}

TEST_F(KeyvanectlTest, FilesGoOutAndComeInAndBadOnesAreRefusedWithTheReason) {
    Write("Game.xml", kGameProfile);
    ASSERT_EQ(Run({"profile", "import", "Game.xml"}).code, 0);
    // A path as the user types it, relative to the terminal's folder.
    std::filesystem::create_directories(home.path() + "/out");
    const CtlResult exported = Run({"profile", "export", "Game", "out/../Game-copy.xml"});
    ASSERT_EQ(exported.code, 0) << exported;
    std::ifstream copy(home.path() + "/Game-copy.xml");
    const std::string text((std::istreambuf_iterator<char>(copy)), {});
    EXPECT_NE(text.find("<profileinfo name=\"Game\""), std::string::npos) << text;
    EXPECT_NE(text.find("key_code=\"4\""), std::string::npos);

    Write("Hello.xml", kMacroFile);
    const CtlResult macro = Run({"--json", "macro", "import", "Hello.xml"});
    ASSERT_EQ(macro.code, 0) << macro;
    EXPECT_EQ(macro.Json()["name"].toString(), "Hello");
    const QJsonArray macros = Run({"macros", "--json"}).Json()["macros"].toArray();
    ASSERT_EQ(macros.size(), 1);
    EXPECT_EQ(macros[0].toObject()["events"].toInt(), 2);
    ASSERT_EQ(Run({"macro", "export", "Hello", "Hello-copy.xml"}).code, 0);
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/Hello-copy.xml"));

    // A key that starts a program is not taken in behind the user's back.
    std::string launching = kGameProfile;
    launching.replace(launching.find("macro_type=\"2\""), 14, "macro_type=\"8\"");
    Write("Launch.xml", launching.c_str());
    const int profiles = static_cast<int>(Query(Db(), "SELECT profile FROM t_profile_data").size());
    struct Refused {
        std::vector<std::string> words;
        std::string reason;
    };
    const std::vector<Refused> refused = {
        {{"profile", "import", "Nowhere.xml"}, "cannot read"},
        {{"profile", "import", "Hello.xml"}, "cannot read"},  // a macro file is no profile
        {{"macro", "import", "Game.xml"}, "cannot read"},
        {{"profile", "export", "Game", "/nonexistent-folder/x.xml"}, "cannot write"},
        {{"macro", "export", "Nothing", "x.xml"}, "no macro is named"},
        {{"light", "mode", "No such mode"}, "no lighting mode"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.words[0] + " " + r.words[1] + " " + r.words[2]);
        const CtlResult result = Run(r.words);
        EXPECT_EQ(result.code, 1) << result;
        EXPECT_NE(result.err.find(r.reason), std::string::npos) << result;
    }
    const CtlResult launch = Run({"profile", "import", "Launch.xml"});
    EXPECT_EQ(launch.code, 1) << launch;
    EXPECT_EQ(static_cast<int>(Query(Db(), "SELECT profile FROM t_profile_data").size()), profiles);

    // Usage errors are the tool's own: exit 2, and the program hears nothing.
    EXPECT_EQ(Run({"profile", "use"}).code, 2);
    EXPECT_EQ(Run({"light", "mode", "1", "--brightness", "9"}).code, 2);
}

TEST_F(KeyvanectlTest, ALightingModeIsStoredAndSentWithItsSettings) {
    const QJsonArray modes = Run({"light", "modes", "--json"}).Json()["modes"].toArray();
    // A mode with brightness, speed and a colour, chosen by its name in other letters.
    QJsonObject chosen;
    for (const QJsonValue& v : modes) {
        const QJsonArray settings = v.toObject()["settings"].toArray();
        if (settings.contains("brightness") && settings.contains("speed") && settings.contains("colour") &&
            !v.toObject()["active"].toBool())
            chosen = v.toObject();
    }
    ASSERT_FALSE(chosen.isEmpty()) << Run({"light", "modes"}).out;
    const std::string name = chosen["name"].toString().toUpper().toStdString();
    const int mode = chosen["mode"].toInt();
    const CtlResult set = Run({"light", "mode", name, "--brightness", "2", "--speed", "3", "--colour", "FF8000"});
    ASSERT_EQ(set.code, 0) << set;
    const Rows row = Query(
        Db(), "SELECT brightness, speed, color_value, status FROM t_light_data WHERE mode = " + std::to_string(mode));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0], (std::vector<std::string>{"2", "3", std::to_string(0x0080FF), "1"}));
    ASSERT_TRUE(Settled());
    const ToolResult state = KbsimControl(sim.path()).Send("state");
    const QJsonObject light = QJsonDocument::fromJson(QByteArray::fromStdString(state.out))
                                  .object()["firmware"]
                                  .toObject()["lighting"]
                                  .toObject();
    EXPECT_EQ(light["mode"].toInt(), mode) << state.out.substr(0, 300);
    // The keyboard counts brightness and speed from 0.
    EXPECT_EQ(light["brightness"].toInt(), 2 - 1);
    EXPECT_EQ(light["speed"].toInt(), 3 - 1);

    // A setting the mode does not have: refused, and nothing of the request is stored.
    for (const QJsonValue& v : modes) {
        if (v.toObject()["settings"].toArray().contains("speed")) continue;
        const std::string other = std::to_string(v.toObject()["mode"].toInt());
        const CtlResult refused = Run({"light", "mode", other, "--speed", "1"});
        EXPECT_EQ(refused.code, 1) << refused;
        EXPECT_NE(refused.err.find("has no speed"), std::string::npos);
        EXPECT_EQ(Query(Db(), "SELECT mode FROM t_light_data WHERE status = 1")[0][0], std::to_string(mode));
        break;
    }
}

TEST_F(KeyvanectlTest, NoProgramExitsThreeAndAnotherUserIsTurnedAway) {
    TempDir alone{"kv-ctl-alone"};
    const CtlResult none = Ctl(alone.path(), {"status"});
    EXPECT_EQ(none.code, 3) << none;
    EXPECT_NE(none.err.find("not running"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(alone.path() + "/data")) << "no store opened behind the program";

    // The socket opened wide, as a careless folder would leave it: the program must still turn
    // away a process of another user.
    const std::string socket = home.path() + "/run/Keyvane.sock";
    ASSERT_TRUE(std::filesystem::exists(socket));
    for (const std::string& dir : {home.path(), home.path() + "/run"}) ::chmod(dir.c_str(), 0755);
    ::chmod(socket.c_str(), 0777);
    const int before = ActiveProfile();
    control::Request use;
    use.command = "profile use";
    use.args = {Text(65) + " 2"};
    const std::string line = control::ControlProtocol::EncodeRequest(use);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // 2: could not become the other user; 3: could not connect; 0: no reply; 1: a reply came.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) ::_exit(3);
        // The program may have closed it already: no SIGPIPE for that.
        (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        char reply[64];
        pollfd entry{fd, POLLIN, 0};
        ::_exit(::poll(&entry, 1, 5000) > 0 && ::read(fd, reply, sizeof(reply)) > 0 ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no setuid, 3: no connection, 1: the program answered";
    EXPECT_EQ(ActiveProfile(), before);
    // The program's own user is still answered.
    EXPECT_EQ(Run({"profile", "use", Text(65) + " 2"}).code, 0);
    EXPECT_NE(ActiveProfile(), before);
}

}  // namespace
}  // namespace kv::test
