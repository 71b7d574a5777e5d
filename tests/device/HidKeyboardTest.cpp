// The keyboard connection against the simulator: which interfaces it opens and picks, and
// what each primitive puts on the wire, with its pauses, retries and failures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "device/SimHidApi.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/support/ScopedEnv.h"

namespace kv {
namespace {

using test::Bytes;
using test::Kbsim;

// A feature report sent unchanged by several tests; the simulator log is compared against these
// exact bytes.
const std::array<uint8_t, 8> kKeySlot3{7, 0xFA, 1, 3, 0x2C, 1, 0x1E, 1};

// A zeroed 65-byte output report with byte 0 left at 0 and the command in byte 1.
std::array<uint8_t, 65> OutputReportWith(uint8_t command) {
    std::array<uint8_t, 65> r{};
    r[1] = command;
    return r;
}

TEST(HidKeyboardOpen, CableKeyboardGivesTwoCommandInterfacesAndTheLiveOne) {
    Kbsim sim;
    ASSERT_TRUE(sim.Start(201, 0));
    auto kb = test::OpenKeyboard(sim, 0);
    std::vector<OpenInterfaceInfo> list;
    ASSERT_TRUE(kb->ListOpenDevices(list));
    ASSERT_EQ(list.size(), 2u);  // the plain keyboard interface 0 was opened and closed again
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].index, static_cast<int>(i));
        EXPECT_EQ(list[i].vid, 0x4B56);
        EXPECT_EQ(list[i].pid, 0x2010);
        EXPECT_EQ(list[i].device_type, 201);
        EXPECT_EQ(list[i].mode, 0);
        EXPECT_TRUE(list[i].primary);
        EXPECT_TRUE(list[i].product_name.empty());
        // Neither the plain interface 0 nor the live interface 3 is listed among the command
        // interfaces.
        EXPECT_NE(list[i].interface_number, 0);
        EXPECT_NE(list[i].interface_number, 3);
    }
    ASSERT_NE(kb->LiveInterface(), nullptr);
    EXPECT_EQ(kb->LiveInterface()->Info().interface_number, 3);
    // The command interface is the first entry in the list.
    EXPECT_EQ(kb->CommandInterface()->Info().interface_number, list[0].interface_number);
    EXPECT_EQ(kb->ConnectionMode(), 0);
    // FindOpenDevice returns the list index, or -1 when the mode differs or a product name is
    // given, since enumeration reports none.
    EXPECT_EQ(kb->FindOpenDevice(0x4B56, 0x2010, "", 0), 0);
    EXPECT_EQ(kb->FindOpenDevice(0x4B56, 0x2010, "", 1), -1);
    EXPECT_EQ(kb->FindOpenDevice(0x4B56, 0x2010, "Keyvane K7", 0), -1);

    // Close clears the connection, the list and both interfaces.
    kb->Close();
    EXPECT_FALSE(kb->Connected());
    EXPECT_FALSE(kb->ListOpenDevices(list));
    EXPECT_EQ(kb->LiveInterface(), nullptr);
    EXPECT_EQ(kb->CommandInterface(), nullptr);
}

TEST(HidKeyboardOpen, CatalogueRowsDecideMatchingTypeAndMode) {
    Kbsim sim;
    ASSERT_TRUE(sim.Start(201, 0));

    // Two rows with the same ids: every interface takes the first row's type and mode.
    HidKeyboard twice(std::make_unique<SimHidApi>(sim.Folder()));
    twice.AddSupportedDevice(0x4B56, 0x2010, "", 150, 1, "");
    twice.AddSupportedDevice(0x4B56, 0x2010, "", 201, 0, "");
    // Open returns how many interfaces it opened.
    EXPECT_EQ(twice.Open(), 2);
    std::vector<OpenInterfaceInfo> list;
    twice.ListOpenDevices(list);
    for (const auto& i : list) {
        EXPECT_EQ(i.device_type, 150);
        EXPECT_EQ(i.mode, 1);
        // Unlike the entries in the first test, these are not primary.
        EXPECT_FALSE(i.primary);
    }

    // A row naming a product matches nothing: enumeration gives no product names.
    HidKeyboard named(std::make_unique<SimHidApi>(sim.Folder()));
    named.AddSupportedDevice(0x4B56, 0x2010, "Keyvane K7", 201, 0, "");
    EXPECT_EQ(named.Open(), 0);
    EXPECT_FALSE(named.ListOpenDevices(list));
    EXPECT_EQ(named.LiveInterface(), nullptr);

    // Without a backend nothing is found and nothing can be sent.
    HidKeyboard none;
    none.AddSupportedDevice(0x4B56, 0x2010, "", 201, 0, "");
    EXPECT_EQ(none.Open(), 0);
    none.SetConnected(true);
    // Being marked connected is not enough when nothing was opened.
    EXPECT_FALSE(none.SendFeatureNow(kKeySlot3));
}

TEST(HidKeyboardOpen, SelectedTypeFiltersAndModeOrdersDiffer) {
    Kbsim sim;
    ASSERT_TRUE(sim.Start(201, 2, "second"));
    ASSERT_TRUE(sim.Start(201, 1, "first"));
    ASSERT_TRUE(sim.Start(100, 0, "legacy"));
    auto kb = test::OpenKeyboard(sim, 0);
    std::vector<OpenInterfaceInfo> list;
    ASSERT_TRUE(kb->ListOpenDevices(list));
    // Three simulated keyboards with two command interfaces each give six entries.
    EXPECT_EQ(list.size(), 6u);
    EXPECT_EQ(kb->ConnectionMode(), 0);  // the legacy cable keyboard counts while all types are selected

    kb->SetSelectedDeviceType(201);
    kb->ListOpenDevices(list);
    // Filtering to type 201 drops the legacy keyboard's two entries.
    EXPECT_EQ(list.size(), 4u);
    // ConnectionMode reads 2 while the chosen command interface is the mode 1 keyboard; the test
    // pins both results.
    EXPECT_EQ(kb->ConnectionMode(), 2);
    ASSERT_NE(kb->CommandInterface(), nullptr);
    EXPECT_EQ(kb->CommandInterface()->Info().mode, 1);
    EXPECT_EQ(kb->CommandInterface()->Info().pid, 0x2011);

    kb->SetSelectedDeviceType(300);
    // ListOpenDevices returns true whenever anything is open, even when the filtered list is
    // empty.
    EXPECT_TRUE(kb->ListOpenDevices(list));  // something is open, none of this type
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(kb->ConnectionMode(), -1);
    EXPECT_EQ(kb->CommandInterface(), nullptr);
}

TEST(HidKeyboardOpen, CommandInterfaceStaysCachedUntilCleared) {
    Kbsim sim;
    ASSERT_TRUE(sim.Start(201, 1, "wireless"));
    auto kb = test::OpenKeyboard(sim, 201);
    auto wireless = kb->CommandInterface();
    ASSERT_NE(wireless, nullptr);
    // The cable keyboard appears only after the wireless one was chosen and cached.
    ASSERT_TRUE(sim.Start(201, 0, "cable"));
    kb->Close();
    kb->Open();
    kb->SetConnected(true);
    // Close forgot the cache, so the cable keyboard now wins.
    ASSERT_NE(kb->CommandInterface(), nullptr);
    EXPECT_EQ(kb->CommandInterface()->Info().mode, 0);
}

TEST(HidKeyboardSend, NothingGoesOutWhileNotConnected) {
    Kbsim sim;
    ASSERT_TRUE(sim.Start(201, 0));
    auto kb = test::OpenKeyboard(sim, 201);
    kb->SetConnected(false);
    std::array<uint8_t, 28> table{};
    int version = -1;
    // Every primitive fails, and nothing reaches the simulator's log.
    EXPECT_FALSE(kb->SendFeature(kKeySlot3));
    EXPECT_FALSE(kb->SendFeatureNow(kKeySlot3));
    EXPECT_FALSE(kb->WriteReport(OutputReportWith(0x88)));
    EXPECT_FALSE(kb->WriteLiveReport(OutputReportWith(0xF1)));
    EXPECT_FALSE(kb->WritePayload(std::array<uint8_t, 64>{0xBB}));
    EXPECT_FALSE(kb->ReadSlotTable(table, table));
    EXPECT_FALSE(kb->ReadFirmwareVersion(version));
    // A failed read leaves the version untouched.
    EXPECT_EQ(version, -1);
    EXPECT_TRUE(sim.Log().empty());

    // Connected but without any interface: the same.
    kb->Close();
    kb->SetConnected(true);
    EXPECT_FALSE(kb->SendFeature(kKeySlot3));
    EXPECT_FALSE(kb->WriteLiveReport(OutputReportWith(0xF1)));
    EXPECT_TRUE(sim.Log().empty());
}

TEST(HidKeyboardSend, FeaturePausesAndReportsItsOutcome) {
    Kbsim sim;
    ASSERT_TRUE(sim.Start(201, 0));
    auto kb = test::OpenKeyboard(sim, 201);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(kb->SendFeature(kKeySlot3));
    // A lower bound: the pause is a minimum the keyboard needs, never a race.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
    auto log = sim.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].op, "set-feature");
    EXPECT_EQ(log[0].interface_number, kb->CommandInterface()->Info().interface_number);
    // The bytes arrive exactly as passed, with no prefix.
    EXPECT_EQ(log[0].bytes, std::vector<uint8_t>(kKeySlot3.begin(), kKeySlot3.end()));

    // The simulator fails the next feature set only.
    sim.Command("fail-features 1");
    EXPECT_FALSE(kb->SendFeature(kKeySlot3));  // not repeated
    EXPECT_FALSE(kb->CommandLastError().empty());
    // LastError(0) gives the same text as CommandLastError, and that text is a single line.
    EXPECT_EQ(kb->LastError(0), kb->CommandLastError());
    EXPECT_EQ(kb->CommandLastError().find_first_of("\r\n"), std::string::npos);
    // The failed attempt is logged too, and only once.
    EXPECT_EQ(sim.Log().size(), 2u);
    // The injected failure is used up, so the next send succeeds.
    EXPECT_TRUE(kb->SendFeatureNow(kKeySlot3));
}

TEST(HidKeyboardSend, WritesRetryOnceAfterTheirPause) {
    struct Case {
        const char* name;
        int failures;
        bool expected;
        size_t attempts;
    };
    // Each case gives the injected write failures, the expected result and the number of attempts
    // logged; one retry means at most two attempts.
    const Case cases[] = {{"first fails", 1, true, 2}, {"both fail", 2, false, 2}, {"none fails", 0, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Kbsim sim;
        ASSERT_TRUE(sim.Start(201, 0));
        auto kb = test::OpenKeyboard(sim, 201);
        // Checks the result and the logged attempts and the pause between two attempts, then
        // clears the log for the next primitive.
        auto check = [&](bool result, int pause_ms, int interface_number, const std::vector<uint8_t>& wire) {
            EXPECT_EQ(result, c.expected);
            auto log = sim.Log();
            ASSERT_EQ(log.size(), c.attempts);
            for (const auto& e : log) {
                EXPECT_EQ(e.op, "write");
                EXPECT_EQ(e.interface_number, interface_number);
                EXPECT_EQ(e.bytes, wire);
            }
            if (c.attempts == 2) {
                // Allows 1 ms less than pause_ms: a 10 ms pause needs at least 9000 µs between the
                // two log times.
                EXPECT_GE(log[1].t_us - log[0].t_us, (pause_ms - 1) * 1000);
            }
            sim.ClearLog();
        };
        const int command = kb->CommandInterface()->Info().interface_number;

        // The failure count is set again before each primitive, since the previous one may have
        // used it up.
        sim.Command("fail-writes " + std::to_string(c.failures));
        auto report = OutputReportWith(0x88);
        check(kb->WriteReport(report), 10, command, std::vector<uint8_t>(report.begin(), report.end()));

        // A live report whose retry failed as well is a failure.
        sim.Command("fail-writes " + std::to_string(c.failures));
        report = OutputReportWith(0xF1);
        // Live reports go to interface 3.
        check(kb->WriteLiveReport(report), 10, 3, std::vector<uint8_t>(report.begin(), report.end()));

        sim.Command("fail-writes " + std::to_string(c.failures));
        std::array<uint8_t, 64> payload{0xBB, 0xAA, 0x99, 0x88, 0xAA, 1};
        // On the wire the payload is preceded by a 0 byte, 65 bytes in all, and its retry pause is
        // 32 ms.
        std::vector<uint8_t> wire{0};
        wire.insert(wire.end(), payload.begin(), payload.end());
        check(kb->WritePayload(payload), 32, command, wire);

        if (c.failures == 2) {
            EXPECT_FALSE(kb->CommandLastError().empty());
            // After both attempts fail, each interface keeps its own error text.
            EXPECT_FALSE(kb->LiveLastError().empty());
        }
    }
}

TEST(HidKeyboardRead, SlotTableAndAFailedFirstRead) {
    Kbsim sim;
    ASSERT_TRUE(sim.Start(201, 0));
    auto kb = test::OpenKeyboard(sim, 201);
    ASSERT_TRUE(kb->SendFeatureNow(kKeySlot3));  // key slot 3 holds key 0x2C

    // Starts with the request bytes 7, FB, 01 and zeros after them.
    auto table = std::array<uint8_t, 28>{7, 0xFB, 1};
    EXPECT_TRUE(kb->ReadSlotTable(table, table));
    EXPECT_EQ(table[16], 0x2C);
    // Only one of the 28 bytes is nonzero, so the reply also overwrote the request bytes.
    EXPECT_EQ(std::count(table.begin(), table.end(), 0), 27);
    auto log = sim.Log();
    // Six entries: the earlier slot-3 send, the table request and four get-feature reads.
    ASSERT_EQ(log.size(), 6u);
    // The request goes out padded to 8 bytes.
    EXPECT_EQ(log[1].bytes, Bytes({7, 0xFB, 1, 0, 0, 0, 0, 0}));
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ(log[i].op, "get-feature");
        // Each read comes at least 15 ms after the entry before it.
        EXPECT_GE(log[i].t_us - log[i - 1].t_us, 15000);
    }

    // A failed read leaves its 7 bytes as they were: the request's FB and 01 in slots 1 and 2.
    sim.Command("fail-read 1");
    table = std::array<uint8_t, 28>{7, 0xFB, 1};
    // The read still returns true although its first read failed.
    EXPECT_TRUE(kb->ReadSlotTable(table, table));
    EXPECT_EQ(table[1], 0xFB);
    EXPECT_EQ(table[2], 0x01);
}

TEST(HidKeyboardRead, FirmwareVersion) {
    Kbsim sim;
    ASSERT_TRUE(sim.Start(201, 0, "kb0", {"--firmware", "0123"}));
    auto kb = test::OpenKeyboard(sim, 201);
    int version = -1;
    EXPECT_TRUE(kb->ReadFirmwareVersion(version));
    // The option's digits come back as the hex value 0x0123.
    EXPECT_EQ(version, 0x0123);
    auto log = sim.Log();
    ASSERT_EQ(log.size(), 2u);
    // One request followed by a single get-feature read.
    EXPECT_EQ(log[0].bytes, Bytes({7, 0xFD, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(log[1].op, "get-feature");

    // Neither a failed request nor a read without reply yields a version.
    version = -1;
    sim.Command("fail-features 1");
    EXPECT_FALSE(kb->ReadFirmwareVersion(version));
    sim.Command("fail-read 1");
    // A failed read after a successful request also returns false.
    EXPECT_FALSE(kb->ReadFirmwareVersion(version));
    EXPECT_EQ(version, -1);
}

TEST(HidKeyboardInstance, TheProcessWideObjectTakesTheSimulatorFromTheEnvironment) {
    Kbsim sim;
    ASSERT_TRUE(sim.Start(201, 0));
    // KEYVANE_SIMULATOR is set only while this test runs.
    test::ScopedEnv folder("KEYVANE_SIMULATOR", sim.Folder());
    HidKeyboard& kb = HidKeyboard::Instance();
    // The process-wide object outlives this test: leave it closed and without a backend
    // (and so without this test's folder) whatever happens below.
    struct Reset {
        HidKeyboard& kb;
        ~Reset() { kb.SetBackend(nullptr); }
    } reset{kb};
    EXPECT_EQ(&kb, &HidKeyboard::Instance());
    // Instance has picked up the simulator backend from the environment.
    EXPECT_TRUE(kb.LibraryStarted());
    kb.AddSupportedDevice(0x4B56, 0x2010, "", 201, 0, "");
    EXPECT_EQ(kb.Open(), 2);
    kb.Close();
}

}  // namespace
}  // namespace kv
