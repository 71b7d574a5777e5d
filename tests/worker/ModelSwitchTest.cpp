// A model change waits for the running device job and leaves that job its own model.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>

#include "app/ModelSwitch.h"
#include "device/DeviceWorker.h"
#include "store/ProfileStore.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/worker/NoModelView.h"
#include "tests/worker/WorkerRig.h"

namespace kv {
namespace {

using NoView = test::NoModelView;

// The model is chosen before the simulator starts. The refresh then matches the keyboard of type
// 201.
TEST(ModelSwitch, NeverRunsUnderAJobAndTheJobKeepsItsModel) {
    test::TempDir sim_dir{"kv-switch-sim"}, data{"kv-switch-data"};
    std::filesystem::create_directories(data.path() + "/db");
    ProfileStore store;
    test::WorkerRig rig(sim_dir.path());
    CurrentModel& model = rig.model;
    DeviceWorker& worker = rig.worker;
    LockedQueue<int>& jobs = rig.jobs;
    NoView view;
    ModelSwitch models(store, data.path() + "/", KEYVANE_BIN_DIR, model, worker, rig.pages.Board());
    ASSERT_TRUE(models.Select(201, rig.config.KeyboardList(), view));
    ASSERT_EQ(model.DeviceType(), 201);

    test::KbsimProcess sim(sim_dir.path(), 201, 0);
    ASSERT_TRUE(sim.Ready());
    rig.Refresh();

    std::mutex mutex;
    std::vector<std::string> order;
    auto note = [&](const std::string& what) {
        std::lock_guard lock(mutex);
        order.push_back(what);
    };
    std::promise<void> started, release;
    int seenAtEnd = 0;
    // Blocks until released, then reads the model that its snapshot carries.
    worker.Table().Register(7, [&](const JobSnapshot& job) {
        note("job begins");
        started.set_value();
        release.get_future().wait();
        seenAtEnd = job.model->device_type;
        note("job ends");
    });
    ASSERT_EQ(worker.Start(), 1);
    jobs.Push(7);
    started.get_future().wait();
    // Select runs on another thread because it waits for the running job.
    auto change = std::async(std::launch::async, [&] {
        models.Select(100, rig.config.KeyboardList(), view);
        note("model changed");
    });
    // The change cannot finish while the job runs; let the job end.
    EXPECT_EQ(change.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    change.get();
    EXPECT_TRUE(worker.Stop());
    // The recorded order shows the model change finished only after the job had ended.
    EXPECT_EQ(order, (std::vector<std::string>{"job begins", "job ends", "model changed"}));
    // The job read 201 at its end, even though the switch to 100 was requested while it ran.
    EXPECT_EQ(seenAtEnd, 201);
    EXPECT_EQ(model.DeviceType(), 100);
    store.Close();
}

}  // namespace
}  // namespace kv
