// Typing a text on Wayland: under a headless sway, a Qt client on Wayland has the focus, the
// typer puts the text on the compositor's clipboard and presses Ctrl+V on the driver service's
// virtual keyboard (vhidd, simulator backend, bridged to the compositor); the client receives
// exactly the text, and the clipboard holds afterwards what it held before (text, a large
// binary type, or nothing).
#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "execution/VHidev.h"
#include "platform/DataControlClipboard.h"
#include "platform/TextTyper.h"
#include "tests/platform/WaylandSession.h"
#include "tests/support/FileText.h"
#include "tests/support/ReportLogKeyboard.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SwayServer.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

constexpr int kV = 0x19;

class WaylandTypingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SwayServer::Installed()) GTEST_SKIP() << "sway is not installed (scripts/bootstrap installs it)";
        if (::access("/usr/bin/wtype", X_OK) != 0 || ::access("/usr/bin/wl-copy", X_OK) != 0)
            GTEST_SKIP() << "wtype or wl-clipboard is not installed (scripts/bootstrap installs them)";
        GuiApp();
        sway = std::make_unique<SwayServer>();
        ASSERT_TRUE(sway->Running()) << "sway did not start";
        env = sway->Environment();
        runtime = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", sway->RuntimeDir());
        display = std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", sway->Socket());
        // The seat's keyboard, as a machine with a keyboard plugged in has one: clients get
        // their wl_keyboard from it before any key is typed.
        keyboard = SpawnQuiet({"/usr/bin/wtype", "-s", "3600000"}, &env);
        ASSERT_GT(keyboard, 0);
        // The driver service with its simulator backend: its virtual keyboard is what the
        // typer presses Ctrl+V on, as the program does.
        const std::string sim = home.path() + "/sim";
        std::filesystem::create_directory(sim);
        std::filesystem::permissions(sim, std::filesystem::perms::owner_all);
        socket = home.path() + "/vhidflt";
        log = home.path() + "/reports.log";
        service = SpawnQuiet({std::string(KEYVANE_BIN_DIR) + "/vhidd", "--backend", "sim", "--simulator", sim,
                              "--socket", socket, "--report-log", log});
        ASSERT_GT(service, 0);
        device = std::make_unique<VHidev>(socket);
        ASSERT_TRUE(SpinUntil([&] { return device->FindVirtualDevice(); })) << "vhidd does not answer";
    }
    void TearDown() override {
        EndProcess(target);
        EndProcess(keyboard);
        device.reset();
        EndProcess(service);
    }
    // Ctrl+V as the program presses it: on the service's virtual keyboard.
    TextTyper::KeyPresser Presser() const {
        return [d = device.get()](int page, int usage, bool pressed) { return d->PressUsage(page, usage, pressed); };
    }

    // A Qt client on Wayland with one line edit, focused; it writes what it receives to `out`.
    void StartTarget(const std::string& out) {
        std::vector<std::string> targetEnv = sway->Environment({"QT_QPA_PLATFORM=wayland"});
        target = SpawnQuiet({std::string(KEYVANE_BIN_DIR) + "/text_target", out, ""}, &targetEnv);
        ASSERT_GT(target, 0);
        ASSERT_TRUE(SpinUntil([&] { return ReadFile(out).find("ready") != std::string::npos; })) << "no client";
        ASSERT_TRUE(SpinUntil([&] { return sway->Command("[app_id=\"text_target\"] focus"); })) << "not mapped";
    }
    std::string TextLines(const std::string& out) const {
        std::string lines;
        std::istringstream in(ReadFile(out));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("text ", 0) == 0) lines += line + "\n";
        return lines;
    }

    TempDir home{"kv-wltype"};
    std::unique_ptr<SwayServer> sway;
    std::unique_ptr<ScopedEnv> runtime, display;
    std::vector<std::string> env;
    pid_t keyboard = -1;
    pid_t target = -1;
    pid_t service = -1;
    std::string socket, log;
    std::unique_ptr<VHidev> device;
};

TEST_F(WaylandTypingTest, ATextIsPastedIntoTheFocusedClientAndTheClipboardGetsBackWhatItHeld) {
    // 300 KB of every byte value: more than a pipe holds at once, both when saved and when
    // given back.
    std::string blob(300 * 1024, '\0');
    std::mt19937 random(7);
    for (char& c : blob) c = static_cast<char>(random());
    const std::string blobFile = home.path() + "/blob";
    std::ofstream(blobFile, std::ios::binary) << blob;

    struct Case {
        const char* name;
        std::string copy;   // sets the clipboard before
        std::string paste;  // reads it afterwards into the file "after"
        std::string want;   // what that reads; empty: the clipboard is empty (wl-paste fails)
    };
    const std::vector<Case> cases = {
        {"text", "printf kept | wl-copy", "wl-paste -n", "kept"},
        {"a large binary type", "wl-copy -t application/x-kv-test < '" + blobFile + "'",
         "wl-paste -n -t application/x-kv-test", blob},
        {"nothing", "wl-copy --clear", "wl-paste -n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = home.path() + "/" + c.name + ".txt";
        StartTarget(out);
        ASSERT_EQ(RunServing(env, c.copy + " >/dev/null 2>&1"), 0);

        TextTyper typer;
        ASSERT_EQ(typer.Using(), TextTyper::Way::DataControl);
        ReportLogKeyboard bridge(log, env);
        typer.SetKeyPresser(Presser());
        ASSERT_TRUE(typer.Type(QStringLiteral("héllo wörld")));
        EXPECT_TRUE(SpinUntil([&] { return !TextLines(out).empty(); })) << ReadFile(out);
        EXPECT_TRUE(SpinUntil([&] { return !typer.Busy(); }, TextTyper::kGiveUpMs + 5000));
        EXPECT_EQ(TextLines(out), "text héllo wörld\n") << "the client received exactly the text";
        EXPECT_NE(ReadFile(out).find("hint secret"), std::string::npos) << "clipboard managers are told to forget it\n"
                                                                        << ReadFile(out);
        EXPECT_TRUE(SpinUntil([&] { return bridge.Pastes() == 1 && bridge.Held().empty(); }))
            << "one Ctrl+V, and no key stays down on the virtual keyboard";

        const std::string after = home.path() + "/after";
        const int code = RunServing(env, c.paste + " > '" + after + "' 2>/dev/null");
        if (c.want.empty()) {
            EXPECT_NE(code, 0) << "the clipboard stays empty, not our text";
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_TRUE(ReadFile(after) == c.want) << "the clipboard holds what it held before";
        }
        EndProcess(target);
    }
}

TEST_F(WaylandTypingTest, WhatTheUserCopiesWhileATextIsTypedStaysOnTheClipboard) {
    const std::string out = home.path() + "/target.txt";
    StartTarget(out);
    ASSERT_EQ(RunServing(env, "printf before | wl-copy >/dev/null 2>&1"), 0);
    TextTyper typer;
    ReportLogKeyboard bridge(log, env);
    // The user copies something new the moment the text is pasted.
    typer.SetKeyPresser([&, press = Presser()](int page, int usage, bool pressed) {
        const bool done = press(page, usage, pressed);
        if (usage == kV && !pressed) {
            pid_t copy = SpawnQuiet({"/bin/sh", "-c", "printf copied | wl-copy >/dev/null 2>&1"}, &env);
            int status = 0;
            if (copy > 0) ::waitpid(copy, &status, 0);
        }
        return done;
    });
    ASSERT_TRUE(typer.Type(QStringLiteral("typed")));
    EXPECT_TRUE(SpinUntil([&] { return !typer.Busy(); }, TextTyper::kGiveUpMs + 5000));
    const std::string after = home.path() + "/after";
    ASSERT_TRUE(SpinUntil([&] {
        return RunServing(env, "wl-paste -n > '" + after + "' 2>/dev/null") == 0 && ReadFile(after) != "typed";
    }));
    EXPECT_EQ(ReadFile(after), "copied");
}

TEST(WaylandWithoutDataControl, TheTyperFallsBackToQtsClipboardAndTypesNothingWithoutAKeyPresser) {
    GuiApp();
    TempDir runtime("kv-nowl");
    ScopedEnv dir("XDG_RUNTIME_DIR", runtime.path());
    ScopedEnv display("WAYLAND_DISPLAY", "no-compositor-here");
    EXPECT_FALSE(DataControlClipboard().Available());
    TextTyper typer;
    EXPECT_EQ(typer.Using(), TextTyper::Way::QtClipboard);
    EXPECT_FALSE(typer.Type(QStringLiteral("text"))) << "no way to press Ctrl+V";
    EXPECT_FALSE(typer.Busy());
}

}  // namespace
}  // namespace kv::test
