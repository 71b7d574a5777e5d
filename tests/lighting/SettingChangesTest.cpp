/*
 * Checks the rules SettingChanges applies to lighting edits. After and ModeSelected pick the
 * ChangeAction for a change, meaning which job to queue and how. RuleFor looks up the rule for a
 * change, including its field column. Store writes an edit into a LightData row and reports
 * whether it accepted the edit. Some tests replay After's result against a simulated job queue,
 * reading the job and unless_queued fields the way a caller would. Others seed a row with marker
 * values and compare it before and after to prove which members an edit touched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "lighting/LightColour.h"
#include "lighting/SettingChanges.h"

namespace kv {
namespace {

// Each row gives a change, whether key painting is on and whether the job queue is empty, and the
// action After must return for that triple.
TEST(SettingChanges, WhatEachChangeQueues) {
    struct Case {
        LightChange change;
        bool painting;
        bool queue_empty;
        ChangeAction action;
    };
    // Value-initialised action with job 0, which the queue simulation below treats as queueing
    // nothing.
    const ChangeAction none{};
    // Job 7 with the remaining flags as listed; for Brightness, Speed, Direction and Preset it is
    // the answer whenever the queue is empty.
    const ChangeAction job7wait{7, true, false};
    // Behind other jobs: queued unless a job 7 already waits, without the dialog.
    const ChangeAction job7unlessQueued{7, false, false, true};
    // An empty queue does not always give job7wait: Multicolour while painting still queues only
    // unless a job 7 waits, ColourEdited and CustomSet while painting queue nothing, and
    // KeyPainted asks for job 8 instead.
    const Case cases[] = {
        {LightChange::Brightness, false, true, job7wait},
        {LightChange::Brightness, false, false, job7unlessQueued},
        {LightChange::Brightness, true, true, job7wait},
        {LightChange::Speed, false, true, job7wait},
        {LightChange::Speed, false, false, job7unlessQueued},
        {LightChange::Direction, false, true, job7wait},
        {LightChange::Direction, false, false, job7unlessQueued},
        {LightChange::Preset, false, true, job7wait},
        {LightChange::Preset, false, false, job7unlessQueued},
        {LightChange::Multicolour, false, false, job7unlessQueued},
        {LightChange::Multicolour, true, true, job7unlessQueued},
        {LightChange::ColourEdited, false, false, job7unlessQueued},
        {LightChange::ColourEdited, true, true, none},
        {LightChange::Area, false, false, job7unlessQueued},
        {LightChange::KeyPainted, true, false, ChangeAction{8, true, false}},
        {LightChange::CustomSet, true, true, none},
    };
    for (const Case& c : cases) {
        // The change is printed as its integer so a failing row can be matched to the table.
        SCOPED_TRACE(testing::Message() << "change " << static_cast<int>(c.change) << " painting " << c.painting
                                        << " queue empty " << c.queue_empty);
        // Relies on ChangeAction comparing all its fields with ==.
        EXPECT_EQ(SettingChanges::After(c.change, c.painting, c.queue_empty), c.action);
    }
}

TEST(SettingChanges, EveryChangeHasARuleOnBothSidesOfPainting) {
    // Walks every enumerator from 0 through CustomSet, so it assumes the enum values are
    // contiguous from 0 with CustomSet last.
    for (int i = 0; i <= static_cast<int>(LightChange::CustomSet); ++i) {
        for (bool painting : {false, true}) {
            const ChangeRule* rule = SettingChanges::RuleFor(static_cast<LightChange>(i), painting);
            // ASSERT rather than EXPECT, so a null rule ends this iteration before the next line
            // dereferences it.
            ASSERT_NE(rule, nullptr) << i << " " << painting;
            // The rule found must name the change that was asked for, which catches a rule filed
            // under the wrong change.
            EXPECT_EQ(static_cast<int>(rule->change), i);
        }
    }
}

TEST(SettingChanges, ChoosingAModeQueuesUnlessItIsDrivenLive) {
    // Unlike job7wait above, this action has its third field set.
    const ChangeAction apply{7, true, true};
    // Bit patterns are taken as given: 0x0200, 0x0400 and 0x0203 give no action, while the others,
    // including 0x0000, give apply.
    for (auto [bits, action] : {std::pair{0x0003u, apply},
                                {0x0101u, apply},
                                {0x0301u, apply},
                                {0x0200u, ChangeAction{}},
                                {0x0400u, ChangeAction{}},
                                {0x0203u, ChangeAction{}},
                                {0x0000u, apply}}) {
        // std::hex prints a failing pattern in the same base as the table.
        EXPECT_EQ(SettingChanges::ModeSelected(bits), action) << std::hex << bits;
    }
}

// Slider moves against a queue: both positions are stored and one job 7 waits, which sends
// the row as stored when it runs. Behind another job (an upload, 6) the move still queues
// its 7, so the last position is not lost behind a job that does not send lighting.
TEST(SettingChanges, QuickSliderMovesQueueOneJob) {
    // Runs once with an empty queue and once with job 6 already waiting.
    for (const std::vector<int>& before : {std::vector<int>{}, std::vector<int>{6}}) {
        LightData row;
        std::vector<int> queue = before;
        for (int position : {2, 4}) {
            ASSERT_TRUE(SettingChanges::Store(row, {LightChange::Brightness, position}, 100));
            // queue.empty() is read before this move's job is pushed, so the second move sees the
            // job the first one queued.
            const ChangeAction a = SettingChanges::After(LightChange::Brightness, false, queue.empty());
            const bool waiting = std::find(queue.begin(), queue.end(), a.job) != queue.end();
            // Trace from empty: move 2 sees an empty queue, gets job7wait and pushes 7; move 4
            // gets job7unlessQueued, finds 7 waiting and pushes nothing, leaving {7}. From {6},
            // move 2 already gets job7unlessQueued, finds no 7 and pushes it; move 4 is skipped,
            // leaving {6, 7}.
            if (a.job && !(a.unless_queued && waiting)) queue.push_back(a.job);
        }
        std::vector<int> expected = before;
        expected.push_back(7);
        EXPECT_EQ(queue, expected);
        // Both moves were stored, so the row holds the later position.
        EXPECT_EQ(row.brightness, 4);
    }
}

TEST(SettingChanges, StoreWritesTheRowFields) {
    LightData row;
    // Marker direction with a high nibble of 5 and a low nibble of 0.
    row.direction = 0x50;
    ASSERT_TRUE(SettingChanges::Store(row, {LightChange::Area, 167}, 201));  // second area-2 button
    // The Area edit replaced only the low nibble, giving 1, while the 5 above it survived.
    EXPECT_EQ(row.direction, 0x51);

    ASSERT_TRUE(SettingChanges::Store(row, {LightChange::Direction, 80}, 201));
    // Direction 80 stores 2 under 201 but 1 under 100, so the stored value depends on Store's
    // third argument.
    EXPECT_EQ(row.direction, 2);
    ASSERT_TRUE(SettingChanges::Store(row, {LightChange::Direction, 80}, 100));
    EXPECT_EQ(row.direction, 1);
    ASSERT_TRUE(SettingChanges::Store(row, {LightChange::Direction, 82}, 100));
    EXPECT_EQ(row.direction, 3);

    // The pairs show three runs of buttons that start at index 0 (84, 93, 102) and end at index 7
    // (91, 109). Buttons 92, 101 and 110, between and after the runs, are rejected in
    // ForeignControlsStoreNothing.
    for (auto [button, index] : {std::pair{84, 0}, {91, 7}, {93, 0}, {97, 4}, {102, 0}, {109, 7}}) {
        ASSERT_TRUE(SettingChanges::Store(row, {LightChange::Preset, button}, 100)) << button;
        EXPECT_EQ(row.colorindex, index) << button;
    }

    row.speed = 1;
    // Speed is stored as given, replacing the earlier 1.
    ASSERT_TRUE(SettingChanges::Store(row, {LightChange::Speed, 3}, 100));
    EXPECT_EQ(row.speed, 3);
}

// The table's field column is what the page relies on when it reads back the row: each
// edit must change that field and nothing else of the row.
TEST(SettingChanges, StoreChangesOnlyTheFieldItsRuleNames) {
    struct Case {
        LightEdit edit;
        std::set<std::string> changed;
    };
    const Case cases[] = {
        {{LightChange::Brightness, 2}, {"brightness"}},
        {{LightChange::Speed, 2}, {"speed"}},
        {{LightChange::Direction, 80}, {"direction"}},
        {{LightChange::Preset, 86}, {"colorindex"}},
        {{LightChange::Multicolour, 0}, {"colorful", "color_value"}},
        {{LightChange::ColourEdited, 0x123456}, {"colorful", "color_value"}},
        {{LightChange::Area, 198}, {"speed"}},  // area 6: the high nibble of speed
        {{LightChange::Area, 175}, {"direction"}},
        {{LightChange::Area, 183}, {"colorindex"}},
    };
    // Which row members each LightField may cover; AreaNibble spans three because the area value
    // picks whose nibble it writes, as the Area cases show.
    const std::map<LightField, std::set<std::string>> fieldMembers = {
        {LightField::Brightness, {"brightness"}},
        {LightField::Speed, {"speed"}},
        {LightField::Direction, {"direction"}},
        {LightField::Colorindex, {"colorindex"}},
        {LightField::Colorful, {"colorful", "color_value"}},
        {LightField::ColorValue, {"colorful", "color_value"}},
        {LightField::AreaNibble, {"speed", "direction", "colorindex"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.edit.change) << " " << c.edit.value);
        LightData row;
        // Marker values go in every member an edit might reach, so any write of a different value
        // shows up in the comparison below.
        row.brightness = row.speed = row.direction = row.colorindex = 0x7F;
        row.colorful = 1;
        row.color_value = 0x00FF00;
        const LightData before = row;
        ASSERT_TRUE(SettingChanges::Store(row, c.edit, 100));
        std::set<std::string> changed;
        if (row.brightness != before.brightness) changed.insert("brightness");
        if (row.speed != before.speed) changed.insert("speed");
        if (row.direction != before.direction) changed.insert("direction");
        if (row.colorindex != before.colorindex) changed.insert("colorindex");
        if (row.colorful != before.colorful) changed.insert("colorful");
        if (row.color_value != before.color_value) changed.insert("color_value");
        // Members no edit should touch are folded into "other", which no case expects, so a stray
        // write fails the set comparison.
        if (row.config_func != before.config_func || row.mode != before.mode || row.status != before.status)
            changed.insert("other");
        // Exact set match: an edit must change all the listed members, not just some of them.
        EXPECT_EQ(changed, c.changed);
        // Uses the non-painting rule; every member that changed must belong to the LightField that
        // rule names, as mapped by fieldMembers.
        const std::set<std::string>& allowed = fieldMembers.at(SettingChanges::RuleFor(c.edit.change, false)->field);
        for (const std::string& member : changed) EXPECT_TRUE(allowed.count(member)) << member;
    }
}

TEST(SettingChanges, ForeignControlsStoreNothing) {
    LightData row;
    row.direction = 0x21;
    row.colorindex = 0x34;
    const LightData before = row;
    // Edits with values outside their accepted controls, plus KeyPainted and CustomSet, must all
    // return false.
    for (LightEdit edit : {LightEdit{LightChange::Direction, 78},
                           {LightChange::Preset, 92},
                           {LightChange::Preset, 101},
                           {LightChange::Preset, 110},
                           {LightChange::Area, 157},
                           {LightChange::Area, 165},
                           {LightChange::KeyPainted, 1},
                           {LightChange::CustomSet, 1}}) {
        EXPECT_FALSE(SettingChanges::Store(row, edit, 100)) << static_cast<int>(edit.change) << " " << edit.value;
    }
    // The direction and colorindex markers must survive every rejected edit.
    EXPECT_EQ(row.direction, before.direction);
    EXPECT_EQ(row.colorindex, before.colorindex);
}

TEST(SettingChanges, MulticolourAndColourEditsKeepTheColourConsistent) {
    LightData row;
    row.colorful = 1;
    row.color_value = 0x00FF00;
    // Unchecking multicolour leaves plain red, and the editor shows 255, 0, 0.
    ASSERT_TRUE(SettingChanges::Store(row, {LightChange::Multicolour, 0}, 100));
    EXPECT_EQ(row.colorful, 0);
    // 0xFF is plain red with red in the low byte, which Unpack shows as 255, 0, 0.
    EXPECT_EQ(row.color_value, 0xFF);
    EXPECT_EQ(LightColour::Unpack(LightColour::EditorColour(row)), (Rgb{255, 0, 0}));

    // Checking it again keeps the colour for when it is unchecked by an edit.
    ASSERT_TRUE(SettingChanges::Store(row, {LightChange::Multicolour, 1}, 100));
    EXPECT_EQ(row.colorful, 1);
    // color_value stays 0xFF while colorful is set again.
    EXPECT_EQ(row.color_value, 0xFF);

    // Editing a colour while multicolour is on ends multicolour with the edited colour.
    const ChannelEdit red = LightColour::ParseChannel("300");
    // Pack puts red in the low byte and the third argument in the high byte: 255, 0 and 0x40 give
    // 0x4000FF.
    const int colour = LightColour::Pack(red.value, 0, 0x40);
    ASSERT_TRUE(SettingChanges::Store(row, {LightChange::ColourEdited, colour}, 100));
    // The single ColourEdited edit both stores the colour and clears colorful.
    EXPECT_EQ(row.colorful, 0);
    EXPECT_EQ(row.color_value, 0x4000FF);
    EXPECT_EQ(LightColour::Unpack(row.color_value).red, 255);
}

}  // namespace
}  // namespace kv
