// The online update against an HTTP server on 127.0.0.1: the requests it makes, the download
// and its progress, and what it does with good, unsigned, forged and hostile packages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "tests/support/KbsimProcess.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"
#include "update/ProgramLauncher.h"
#include "update/UpdateEngine.h"
#include "update/UpdateThread.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::LocalHttpServer;
using test::ZipMaker;
using K = UpdateNames::Kind;

// The window side: what the engine told it.
class Recorder : public IUpdateWindow {
public:
    // The kind chooses which of the two status fields receives the value. Both fields are guarded
    // by the same mutex as progress.
    void SetUpgradeStatus(K kind, int status) override {
        std::lock_guard lock(mutex);
        (kind == K::Software ? software_status : firmware_status) = status;
    }
    void ShowProgress(K, int value) override {
        std::lock_guard lock(mutex);
        progress.push_back(value);
    }
    void QueueFirmwareUpdate() override { ++queued_firmware; }
    void ProgramStarted() override { ++started; }
    void OpenPackage(const std::string& path) override { opened = path; }
    void UpdateEnded(K, int outcome) override { last_outcome = outcome; }

    std::mutex mutex;
    int software_status = 0, firmware_status = 0;
    std::vector<int> progress;
    // These are atomics, so they can be read without the mutex. A last_outcome of -1 means no
    // update has ended yet.
    std::atomic<int> queued_firmware{0}, started{0}, last_outcome{-1};
    std::string opened;
};

// A harmless stand-in for an installer: it leaves a marker in the folder it runs in.
const std::string kProgram = "#!/bin/sh\necho started > started.marker\n";

// Lists every entry under folder, recursively, relative to it and sorted, so tests can compare
// contents exactly. A missing folder gives an empty list.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.push_back(e.path().lexically_relative(folder));
    std::sort(names.begin(), names.end());
    return names;
}

class UpdateEngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(maker.Ok() && other.Ok()) << "minisign is missing (scripts/bootstrap)"; }

    // An empty key means maker's public key. 1.0.1 is the version that an offer is compared
    // against, since the same reply counts as no update.
    UpdateEngine::Sources Sources(std::string key = {}) {
        return {server.Base() + "update/", "1.0.1", key.empty() ? maker.PublicKey() : key, Temp(), ""};
    }
    std::string Temp() const { return data.path() + "/temp/"; }
    // Two-second connect and stall limits keep failing downloads short.
    HttpClient::Limits Quick() const {
        HttpClient::Limits limits;
        limits.connect = std::chrono::seconds(2);
        limits.stall = std::chrono::seconds(2);
        return limits;
    }
    // Serves the version text and a zip under the name Keyboard-Software-<version>.zip.
    void Offer(const std::string& version, const std::vector<ZipMaker::Entry>& entries) {
        server.Serve("update/version", version);
        server.Serve("update/Keyboard-Software-" + version + ".zip", ZipMaker::Make(entries));
    }
    // 0100755 is the mode of a regular executable file. The extra readme shows that other entries
    // are unpacked too.
    std::vector<ZipMaker::Entry> Package(const std::string& version, const std::string& signature) {
        const std::string exe = "Keyboard-Software-" + version + ".exe";
        return {{exe, kProgram, 0100755}, {exe + ".minisig", signature}, {"readme.txt", "hello"}};
    }
    // kProgram writes the marker into the folder it runs in. Finding it in Temp() within five
    // seconds shows the program was started there.
    bool MarkerAppears() const {
        return test::WaitUntil([&] { return fs::exists(Temp() + "started.marker"); }, std::chrono::seconds(5));
    }

    LocalHttpServer server;
    test::TempDir data{"kv-update-data"};
    test::TempDir keys{"kv-update-keys"};
    test::TempDir otherKeys{"kv-update-other"};
    test::MinisignKey maker{keys.path()};
    test::MinisignKey other{otherKeys.path()};
    Recorder window;
};

// The offered version equals 1.0.1, so only the version request is made. Its headers are checked,
// including both cache-bypass headers.
TEST_F(UpdateEngineTest, RequestsNameTheProgramAndBypassCaches) {
    server.Serve("update/version", "1.0.1");
    UpdateEngine engine(Sources(), window, Quick());
    engine.CheckSoftwareVersion();
    EXPECT_EQ(server.Requests("update/version"), 1);
    EXPECT_EQ(server.Header("update/version", "User-Agent"), "IIC2.0/PC 5.5.0000");
    EXPECT_EQ(server.Header("update/version", "Accept"), "*/*");
    EXPECT_EQ(server.Header("update/version", "Cache-Control"), "no-cache");
    EXPECT_EQ(server.Header("update/version", "Pragma"), "no-cache");
    EXPECT_EQ(engine.OfferedSoftware(), "1.0.1");
    EXPECT_EQ(window.software_status, 0) << "the same version is no update";
}

// Without a length, progress must report exactly 2, 8, 10 and 100. With a length, it must start
// with 0, 2, 8, 10, rise strictly while staying below 100, and end at 100.
TEST_F(UpdateEngineTest, ProgressWithAndWithoutLength) {
    const std::string body(100000, 'x');
    server.Serve("plain", body, LocalHttpServer::Mode::Chunked);
    server.Serve("sized", body, LocalHttpServer::Mode::WithLength);
    std::vector<int> told;
    DownloadProgress progress([&](int v) { told.push_back(v); });
    HttpClient http(Quick());
    const std::string file = data.path() + "/f.zip";

    ASSERT_EQ(http.FetchToFile(server.Base() + "plain", file, progress), HttpClient::kDone);
    EXPECT_EQ(told, (std::vector<int>{2, 8, 10, 100}));
    EXPECT_EQ(fs::file_size(file), body.size());

    told.clear();
    ASSERT_EQ(http.FetchToFile(server.Base() + "sized", file, progress), HttpClient::kDone);
    ASSERT_GE(told.size(), 5u);
    EXPECT_EQ((std::vector<int>(told.begin(), told.begin() + 4)), (std::vector<int>{0, 2, 8, 10}));
    EXPECT_EQ(told.back(), 100);
    for (size_t i = 4; i + 1 < told.size(); ++i) EXPECT_TRUE(told[i] > told[i - 1] && told[i] < 100);
    // Only the target name may remain after the download.
    EXPECT_EQ(Listing(data.path()), (std::vector<std::string>{"f.zip"})) << "no temporary name left";
}

// Limits of 16 text bytes and 1000 file bytes sit one below the served sizes of 17 and 1001, so
// each of those fetches fails just past its limit.
TEST_F(UpdateEngineTest, TooLargeStalledAndMissingDownloadsLeaveNothing) {
    HttpClient::Limits limits = Quick();
    limits.max_text_bytes = 16;
    limits.max_file_bytes = 1000;
    server.Serve("big-text", std::string(17, '1'));
    server.Serve("big-sized", std::string(1001, 'x'));
    server.Serve("big-chunked", std::string(50000, 'x'), LocalHttpServer::Mode::Chunked);
    server.Serve("stall", "", LocalHttpServer::Mode::Stall);
    HttpClient http(limits);
    std::string text = "old";
    EXPECT_EQ(http.FetchText(server.Base() + "big-text", text), HttpClient::kFailed);
    // A failed text fetch must clear the output rather than keep "old".
    EXPECT_EQ(text, "");
    DownloadProgress progress(nullptr);
    const std::string file = data.path() + "/f.zip";
    // Each failing download must return within ten seconds and leave no file: too large with or
    // without a length, stalled, or not served. The stall has to end through the two-second stall
    // limit.
    for (const char* path : {"big-sized", "big-chunked", "stall", "missing"}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(http.FetchToFile(server.Base() + path, file, progress), HttpClient::kFailed) << path;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << path;
        EXPECT_TRUE(Listing(data.path()).empty()) << path;
    }
}

// With nothing listening, neither check may report an update or queue firmware. UpdateSoftware
// must find nothing offered, and Temp() must stay empty.
TEST_F(UpdateEngineTest, NoServerLeavesEverythingAsItWas) {
    UpdateEngine::Sources sources = Sources();
    sources.software_base = "http://127.0.0.1:9/update/";  // nothing listens on discard
    UpdateEngine engine(sources, window, Quick());
    engine.CheckSoftwareVersion();
    engine.CheckFirmwareVersion(0x0109, "http://127.0.0.1:9/fw/");
    EXPECT_EQ(window.software_status, 0);
    EXPECT_EQ(window.firmware_status, 0);
    EXPECT_EQ(window.queued_firmware, 0);
    EXPECT_EQ(engine.UpdateSoftware(), UpdateEngine::kNothingOffered);
    EXPECT_TRUE(Listing(Temp()).empty());
}

// Runs once per signature form, from an empty Temp(). The check alone must carry the package to a
// started program, with the archive removed and its other files kept.
TEST_F(UpdateEngineTest, ASignedPackageIsUnpackedAndStarted) {
    const std::string exe = "Keyboard-Software-1.0.2.exe";
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
        fs::remove_all(Temp());
        window.started = 0;
        // The reply's line end is kept as the offered version, and left out of the names.
        Offer("1.0.2", Package("1.0.2", maker.Sign(kProgram, legacy)));
        server.Serve("update/version", "1.0.2\r\n");
        UpdateEngine engine(Sources(), window, Quick());
        engine.CheckSoftwareVersion();
        EXPECT_EQ(engine.OfferedSoftware(), "1.0.2\r\n");
        EXPECT_EQ(window.started, 1);
        EXPECT_EQ(window.last_outcome, UpdateEngine::kStarted);
        EXPECT_TRUE(MarkerAppears());
        EXPECT_FALSE(fs::exists(Temp() + "Keyboard-Software-1.0.2.zip")) << "the archive goes once unpacked";
        EXPECT_TRUE(fs::exists(Temp() + "readme.txt"));
        // The software status is 1 here, against 0 when the offered version matched.
        EXPECT_EQ(window.software_status, 1);
    }
}

// Installed by dpkg (here: an executable dpkg owns stands for ours), the package's signed .deb
// goes to the desktop's package installer and its program is not started.
TEST_F(UpdateEngineTest, AnInstallationThePackageManagerOwnsHandsTheDebToItsInstaller) {
    // This path must be reported as owned by the package manager, or the test is skipped.
    const std::string owned = "/usr/bin/dpkg-query";
    if (!ProgramLauncher::OwnedByPackageManager(owned)) GTEST_SKIP() << "no dpkg on this machine";
    const std::string deb = "Keyboard-Software-1.0.2.deb";
    // Begins with the ar archive magic line.
    const std::string debBytes = "!<arch>\ndebian-binary\n";
    for (bool signedDeb : {true, false}) {
        SCOPED_TRACE(signedDeb ? "signed .deb" : "unsigned .deb");
        fs::remove_all(Temp());
        window.opened.clear();
        std::vector<ZipMaker::Entry> entries = Package("1.0.2", maker.Sign(kProgram));
        entries.push_back({deb, debBytes});
        // The unsigned run drops only the .deb's signature and keeps a valid program signature, so
        // kNotSigned can come only from the .deb.
        if (signedDeb) entries.push_back({deb + ".minisig", maker.Sign(debBytes)});
        Offer("1.0.2", entries);
        UpdateEngine::Sources sources = Sources();
        sources.executable = owned;
        UpdateEngine engine(sources, window, Quick());
        engine.CheckSoftwareVersion();
        EXPECT_EQ(window.started, 0) << "the program is not started past the package manager";
        // A full five-second wait with no marker shows that the program was not run.
        EXPECT_FALSE(MarkerAppears());
        if (signedDeb) {
            EXPECT_EQ(window.last_outcome, UpdateEngine::kHandedToInstaller);
            EXPECT_EQ(window.opened, Temp() + deb);
            EXPECT_TRUE(fs::exists(Temp() + deb));
        } else {
            EXPECT_EQ(window.last_outcome, UpdateEngine::kNotSigned);
            EXPECT_TRUE(window.opened.empty());
            EXPECT_FALSE(fs::exists(Temp() + deb)) << "an unsigned package is removed";
        }
    }
}

// Every case must end in kNotSigned, with Temp() emptied and no program run. The cases cover
// missing, mismatched, wrong-key and damaged signatures, an absent or invalid public key, and a
// package without the expected program name.
TEST_F(UpdateEngineTest, UnsignedOrForgedPackagesAreDeletedAndNothingStarts) {
    const std::string exe = "Keyboard-Software-1.0.2.exe";
    struct Case {
        const char* what;
        std::vector<ZipMaker::Entry> entries;
        std::string key;
    };
    const std::vector<Case> cases = {
        {"no signature", {{exe, kProgram, 0100755}, {"readme.txt", "x"}}, {}},
        {"signature of other bytes", Package("1.0.2", maker.Sign(kProgram + "# changed\n")), {}},
        {"re-signed with another key", Package("1.0.2", other.Sign(kProgram)), {}},
        {"signature text damaged", Package("1.0.2", "untrusted comment: x\nRWQ\n"), {}},
        {"no key configured", Package("1.0.2", maker.Sign(kProgram)), "-"},
        {"key not a minisign key", Package("1.0.2", maker.Sign(kProgram)), "not-a-key"},
        {"program missing", {{"other.exe", kProgram, 0100755}, {"other.exe.minisig", maker.Sign(kProgram)}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Temp());
        window.started = 0;
        Offer("1.0.2", c.entries);
        UpdateEngine::Sources sources = Sources(c.key);
        // Sources() treats an empty key as maker's, so "-" marks the case whose key is cleared
        // afterwards.
        if (c.key == "-") sources.public_key.clear();
        UpdateEngine engine(sources, window, Quick());
        engine.CheckSoftwareVersion();
        EXPECT_EQ(window.started, 0);
        EXPECT_EQ(window.last_outcome, UpdateEngine::kNotSigned);
        EXPECT_TRUE(Listing(Temp()).empty()) << "left: " << (Listing(Temp()).empty() ? "" : Listing(Temp())[0]);
        // A short pause gives a program that was started the time to write its marker before the
        // check.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(fs::exists(Temp() + "started.marker"));
    }
}

// Each archive must be refused, with nothing written in Temp() or in the folder beside it. The
// cases are entries escaping by "..", by an absolute path or through a link entry (0120777, a
// symbolic link pointing outside), and truncated, non-zip or empty bodies.
TEST_F(UpdateEngineTest, HostileOrBrokenArchivesWriteNothing) {
    const std::string exe = "Keyboard-Software-1.0.2.exe";
    // Temp() is data/temp/, so "../outside/evil" taken from Temp() would land in this folder.
    const std::string outside = data.path() + "/outside";
    const std::string good = ZipMaker::Make(Package("1.0.2", maker.Sign(kProgram)));
    struct Case {
        const char* what;
        std::string archive;
    };
    const std::vector<Case> cases = {
        {"zip slip", ZipMaker::Make({{"readme.txt", "x"}, {"../outside/evil", "x"}})},
        {"absolute name", ZipMaker::Make({{"readme.txt", "x"}, {outside + "/evil", "x"}})},
        {"link entry", ZipMaker::Make({{"readme.txt", "x"}, {"link", outside, 0120777}, {"link/evil", "x"}})},
        {"truncated", good.substr(0, good.size() / 2)},
        {"not a zip", "<html>Not found</html>"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Temp());
        // Created before each case so that the path and link entries have a real folder to reach.
        fs::create_directories(outside);
        server.Serve("update/version", "1.0.2");
        server.Serve("update/Keyboard-Software-1.0.2.zip", c.archive);
        UpdateEngine engine(Sources(), window, Quick());
        // Both entry points are tried: UpdateSoftware directly, then a check that would start the
        // update on its own.
        EXPECT_NE(engine.UpdateSoftware(), UpdateEngine::kStarted);
        engine.CheckSoftwareVersion();
        EXPECT_EQ(window.started, 0);
        EXPECT_TRUE(Listing(Temp()).empty());
        EXPECT_TRUE(Listing(outside).empty());
    }
}

// The offered "110" is compared as hexadecimal 0x110. Installed 0x0109 and 0x010A are lower and
// get an offer, while 0x0110 (equal) and -1 get none.
TEST_F(UpdateEngineTest, FirmwareChecksCompareTheHexadecimalDigits) {
    server.Serve("fw/version", "110");
    struct Case {
        int installed;
        bool offered;
    };
    for (const Case& c : {Case{0x0109, true}, Case{0x010A, true}, Case{0x0110, false}, Case{-1, false}}) {
        // A fresh Recorder per case keeps the firmware counts from adding up.
        Recorder w;
        UpdateEngine engine(Sources(), w, Quick());
        engine.CheckFirmwareVersion(c.installed, server.Base() + "fw/");
        EXPECT_EQ(engine.OfferedFirmware(), "110");
        EXPECT_EQ(w.firmware_status, c.offered ? 1 : 0) << std::hex << c.installed;
        EXPECT_EQ(w.queued_firmware, c.offered ? 1 : 0) << std::hex << c.installed;
    }
}

TEST_F(UpdateEngineTest, ASignedFirmwareToolStarts) {
    const std::string exe = "FirmwareUpdateTool-110.exe";
    server.Serve("fw/version", "110");
    server.Serve("fw/FirmwareUpdateTool-110.zip",
                 ZipMaker::Make({{exe, kProgram, 0100755}, {exe + ".minisig", maker.Sign(kProgram)}}));
    UpdateEngine engine(Sources(), window, Quick());
    // Its base ends in a slash: the package address has one slash, not two.
    engine.CheckFirmwareVersion(0x0109, server.Base() + "fw/");
    EXPECT_EQ(engine.UpdateFirmware(server.Base() + "fw/"), UpdateEngine::kStarted);
    // One request in total shows that the check did not fetch the tool and UpdateFirmware fetched
    // it once.
    EXPECT_EQ(server.Requests("fw/FirmwareUpdateTool-110.zip"), 1);
    EXPECT_TRUE(MarkerAppears());
}

// A kind-14 task stalls in a download that uses the thread's cancel flag. A second task of the
// same kind must be refused while the first runs. Destroying the thread must end the transfer
// within three seconds, with no file left and the task finished once.
TEST(UpdateThreadTest, OneTaskOfAKindAtATimeAndStopCancelsATransfer) {
    LocalHttpServer server;
    server.Serve("stall", "", LocalHttpServer::Mode::Stall);
    test::TempDir data{"kv-update-thread"};
    std::atomic<int> ran{0};
    auto thread = std::make_unique<UpdateThread>();
    std::atomic<bool> inside{false};
    ASSERT_TRUE(thread->Post(14, [&] {
        inside = true;
        HttpClient http({}, &thread->CancelFlag());  // the default minutes-long limits
        DownloadProgress progress(nullptr);
        http.FetchToFile(server.Base() + "stall", data.path() + "/f.zip", progress);
        ++ran;
    }));
    // Waiting for inside ensures the first task holds kind 14 before the second Post.
    ASSERT_TRUE(test::WaitUntil([&] { return inside.load(); }));
    EXPECT_FALSE(thread->Post(14, [&] { ++ran; })) << "the same kind runs already";
    EXPECT_TRUE(thread->Busy(14));
    const auto start = std::chrono::steady_clock::now();
    // Destroying the UpdateThread is what stops the stalled transfer here.
    thread.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(Listing(data.path()).empty());
}

}  // namespace
}  // namespace kv
