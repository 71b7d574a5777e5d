#include <gtest/gtest.h>

#include "ui/WaitDialogSlot.h"

namespace {
struct Dialog : kv::IWaitDialog {
    int dismissed = 0;
    void Dismiss() override { ++dismissed; }
};
}  // namespace

TEST(WaitDialogSlot, JobEndingAfterTheDialogIsUpDismissesIt) {
    kv::WaitDialogSlot slot;
    Dialog d;
    slot.Arm();
    ASSERT_TRUE(slot.Attach(&d));
    slot.JobEnded();
    EXPECT_EQ(d.dismissed, 1);
}

TEST(WaitDialogSlot, JobEndingBeforeTheDialogIsUpStillDismissesIt) {
    kv::WaitDialogSlot slot;
    Dialog d;
    slot.Arm();
    slot.JobEnded();  // the worker was faster than the UI
    EXPECT_FALSE(slot.Attach(&d)) << "the dialog would wait for a job that is already over";
    // The early end is used once: the next dialog waits for its own job.
    Dialog next;
    slot.Arm();
    EXPECT_TRUE(slot.Attach(&next));
    slot.JobEnded();
    EXPECT_EQ(next.dismissed, 1);
}

TEST(WaitDialogSlot, AJobWithoutAWaitingDialogLeavesNothingBehind) {
    kv::WaitDialogSlot slot;
    slot.JobEnded();  // e.g. a profile upload nobody waits for
    Dialog d;
    slot.Arm();
    EXPECT_TRUE(slot.Attach(&d));
    EXPECT_EQ(d.dismissed, 0);
}

TEST(WaitDialogSlot, AClosedDialogIsNotDismissedAgain) {
    kv::WaitDialogSlot slot;
    Dialog d;
    slot.Arm();
    ASSERT_TRUE(slot.Attach(&d));
    slot.Detach(&d);
    EXPECT_FALSE(slot.HasDialog());
    slot.JobEnded();
    EXPECT_EQ(d.dismissed, 0);
}
