// A profile switch while the key assignments are being uploaded: the keyboard ends up with
// the profile the upload started with, whole, and the next upload brings the new one.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "device/DeviceWorker.h"
#include "device/KeyboardCommands.h"
#include "device/PageBridge.h"
#include "store/ProfileStore.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/worker/WorkerRig.h"

namespace kv {
namespace {

// (key code, value) of every occupied key slot in the simulator's state.
std::set<std::pair<int, int>> KeySlots(const test::KbsimProcess& sim) {
    const std::string state = sim.State();
    const auto at = state.find("\"key_slots\"");
    const auto end = state.find(']', at);
    std::set<std::pair<int, int>> slots;
    const std::regex slot(R"re("key_code":(\d+),"value":(\d+))re");
    const std::string part = state.substr(at, end - at);
    for (std::sregex_iterator i(part.begin(), part.end(), slot), e; i != e; ++i) {
        const int key = std::stoi((*i)[1]), value = std::stoi((*i)[2]);
        if (key != 0) slots.emplace(key, value);
    }
    return slots;
}

TEST(JobSnapshot, AProfileSwitchDuringAnUploadDoesNotMixTwoProfiles) {
    test::TempDir sim_dir{"kv-snapshot-sim"}, data{"kv-snapshot-data"};
    std::filesystem::create_directories(data.path() + "/db");
    ProfileStore store;
    ASSERT_TRUE(store.OpenDeviceDatabase(data.path() + "/", "snapshot"));
    // Two profiles that remap the same eight keys differently.
    std::set<std::pair<int, int>> first, second;
    for (int profile : {1, 2}) {
        for (int i = 0; i < 8; ++i) {
            KeyMacroData remap;
            remap.profile = profile;
            remap.key_code = 0x04 + i;
            remap.macro_type = 2;
            remap.macro_value = (profile == 1 ? 0x1E : 0x3A) + i;
            ASSERT_TRUE(store.SaveKeyAssignment(remap));
            (profile == 1 ? first : second).emplace(remap.key_code, remap.macro_value);
        }
    }

    test::KbsimProcess sim(sim_dir.path(), 201, 0);
    ASSERT_TRUE(sim.Ready());
    test::WorkerRig rig(sim_dir.path());
    PageBridge& pages = rig.pages;
    DeviceWorker& worker = rig.worker;
    LockedQueue<int>& jobs = rig.jobs;
    test::RecordingWindow& window = rig.window;
    rig.SetDeviceType(201);
    KeyboardCommands commands(rig.keyboard, store, pages);
    worker.Table().Register(DeviceWorker::kUploadAssignments,
                            [&commands](const JobSnapshot& job) { commands.UploadKeyAssignments(job); });
    rig.Refresh();
    ASSERT_TRUE(rig.presence.State().matched);

    pages.Board().Publish([](Selections& s) { s.profile = 1; });
    ASSERT_EQ(worker.Start(), 1);
    ASSERT_EQ(sim.Command({"clear-log"}).code, 0);
    jobs.Push(DeviceWorker::kUploadAssignments);
    // The user picks the other profile once the upload has begun (the first key slot is in).
    ASSERT_TRUE(test::WaitUntil([&] { return sim.Log().find("key slot") != std::string::npos; }));
    pages.Board().Publish([](Selections& s) { s.profile = 2; });
    ASSERT_TRUE(test::WaitUntil([&] { return window.wait_dialogs_closed == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(KeySlots(sim), first);

    jobs.Push(DeviceWorker::kUploadAssignments);
    ASSERT_TRUE(test::WaitUntil([&] { return window.wait_dialogs_closed == 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(KeySlots(sim), second);
    EXPECT_TRUE(worker.Stop());
    store.Close();
}

}  // namespace
}  // namespace kv
