// Macro headers and their events.
#include "StoreTestSupport.h"

namespace kv::test {
namespace {

MacroRecord Event(int macro_id, int type, int index, int value = 65, int delay = 10) {
    // Fields in order: record id 0, so the store assigns one, then macro, type, index, value,
    // delay, and a description derived from the index.
    return {0, macro_id, type, index, value, delay, "ev" + std::to_string(index)};
}

// Collects the record_index of each event in the order it was loaded.
std::vector<int> Indexes(const std::vector<MacroRecord>& events) {
    std::vector<int> out;
    for (const auto& e : events) out.push_back(e.record_index);
    return out;
}

TEST_F(StoreTest, MacroHeadersAddGetRenameUpdate) {
    const int id = store.AddMacro("Macro 1");
    ASSERT_GT(id, 0);
    MacroData m;
    ASSERT_TRUE(store.GetMacro(id, m));
    // A macro added by name alone gets link_count 0, play_times 1, delay_type 1 and delay_time 0.
    EXPECT_EQ(std::tie(m.macro_id, m.name, m.link_count, m.play_times, m.delay_type, m.delay_time),
              std::make_tuple(id, std::string("Macro 1"), 0, 1, 1, 0));

    const int copy = store.AddMacroData({999, "Macro 1 -", 4, 7, 3, 25});  // its macro_id is not used
    // The copy receives a new id after the first one, and the 999 it carries is ignored.
    ASSERT_GT(copy, id);
    ASSERT_NE(copy, 999);
    ASSERT_TRUE(store.GetMacro(copy, m));
    EXPECT_EQ(std::tie(m.macro_id, m.name, m.link_count, m.play_times, m.delay_type, m.delay_time),
              std::make_tuple(copy, std::string("Macro 1 -"), 4, 7, 3, 25));

    EXPECT_TRUE(store.RenameMacro(id, "Renamed"));
    // Changes play_times, delay_type and delay_time only. The name stays "Renamed" and link_count
    // stays 0.
    EXPECT_TRUE(store.UpdateMacroSettings({id, "not stored", 9, 99, 3, 50}));
    ASSERT_TRUE(store.GetMacro(id, m));
    EXPECT_EQ(std::tie(m.name, m.link_count, m.play_times, m.delay_type, m.delay_time),
              std::make_tuple(std::string("Renamed"), 0, 99, 3, 50));

    int playTimes = -1;
    EXPECT_TRUE(store.GetMacroPlayTimes(id, playTimes));
    EXPECT_EQ(playTimes, 99);
    playTimes = -1;
    // A failed lookup leaves the output variable unchanged.
    EXPECT_FALSE(store.GetMacroPlayTimes(12345, playTimes));
    EXPECT_EQ(playTimes, -1);
    EXPECT_FALSE(store.GetMacro(12345, m));

    std::vector<MacroData> list(1);
    // The one-element vector is refilled with both macros, in id order.
    ASSERT_EQ(store.LoadMacros(list), 2);
    EXPECT_EQ(list[0].macro_id, id);
    EXPECT_EQ(list[1].macro_id, copy);
}

TEST_F(StoreTest, MacroEventsLoadInRecordIndexOrder) {
    const int id = store.AddMacro("M");
    std::vector<MacroRecord> events;
    EXPECT_EQ(store.LoadMacroRecords(id, events), 0);

    const MacroRecord third{0, id, 3, 2, 0xA0, 31000, "Shift"};
    // The third event is saved first, and one event belongs to another macro. Loading must return
    // only this macro's three events, sorted by record_index.
    store.SaveMacroRecords({third, Event(id, 2, 0), Event(id, 3, 1), Event(id + 1, 2, 0)});
    events.resize(9);
    // The nine preset elements are replaced by the three loaded events.
    ASSERT_EQ(store.LoadMacroRecords(id, events), 3);
    EXPECT_EQ(Indexes(events), (std::vector<int>{0, 1, 2}));
    const MacroRecord& e = events[2];
    EXPECT_GT(e.record_id, 0);
    // Every field survives the round trip except record_id, which the store assigns.
    EXPECT_EQ(std::tie(e.macro_id, e.type, e.record_index, e.value, e.delay_time, e.desc),
              std::tie(third.macro_id, third.type, third.record_index, third.value, third.delay_time, third.desc));

    const int added = store.AddMacroRecord(Event(id, 2, 3));
    // A newly added event gets an id larger than any earlier one.
    EXPECT_GT(added, e.record_id);
    EXPECT_EQ(store.LoadMacroRecords(id, events), 4);

    EXPECT_TRUE(store.DeleteMacroRecords(id));
    EXPECT_EQ(store.LoadMacroRecords(id, events), 0);
    // Deleting one macro's events leaves the other macro's event in place.
    EXPECT_EQ(store.LoadMacroRecords(id + 1, events), 1);
}

TEST_F(StoreTest, CountMacroKeyEventsSkipsTypeOne) {
    struct Case {
        std::vector<int> types;
        int expected;
    };
    // Type 1 events are not counted: {1, 2, 1, 3, 4} gives 3, and an empty list or only type 1
    // events gives 0.
    const Case cases[] = {{{}, 0}, {{1, 1, 1}, 0}, {{2, 3}, 2}, {{1, 2, 1, 3, 4}, 3}};
    for (const Case& c : cases) {
        // A new macro for each case keeps the counts of the cases apart.
        const int id = store.AddMacro("M");
        std::vector<MacroRecord> events;
        for (size_t i = 0; i < c.types.size(); ++i) events.push_back(Event(id, c.types[i], static_cast<int>(i)));
        store.SaveMacroRecords(events);
        EXPECT_EQ(store.CountMacroKeyEvents(id), c.expected) << "case with " << c.types.size() << " events";
    }
}

TEST_F(StoreTest, DeleteMacroCascadesToEventsAndMacroAssignments) {
    const int id = store.AddMacro("Doomed");
    const int other = store.AddMacro("Kept");
    store.SaveMacroRecords({Event(id, 2, 0), Event(id, 3, 1), Event(other, 2, 0)});
    for (int profile : {1, 2}) {
        KeyMacroData macro{0, profile, 0, 4, 0, "", 3, id, 0, 0, "Doomed"};
        ASSERT_GT(store.SaveKeyAssignment(macro), 0);
    }
    // Only type 3 assignments that point at the macro are deleted, in every profile. This kind-7
    // row with the same value has to survive.
    ASSERT_GT(store.SaveKeyAssignment({0, 1, 0, 5, 0, "", 7, id, 0, 0, "shortcut"}), 0);  // kind 7, same value
    ASSERT_GT(store.SaveKeyAssignment({0, 1, 0, 6, 0, "", 3, other, 0, 0, "Kept"}), 0);

    EXPECT_TRUE(store.DeleteMacro(id));
    MacroData m;
    EXPECT_FALSE(store.GetMacro(id, m));
    EXPECT_EQ(store.CountMacroKeyEvents(id), 0);
    EXPECT_EQ(store.CountMacroKeyEvents(other), 1);
    EXPECT_EQ(Q("SELECT key_code, macro_type FROM t_key_macro_data ORDER BY key_id"), (Rows{{"5", "7"}, {"6", "3"}}));

    // Deleting an id that does not exist still reports success.
    EXPECT_TRUE(store.DeleteMacro(12345));  // no row: the cascade still runs
}

TEST_F(StoreTest, DeleteMacroStopsWhenTheHeaderCannotBeDeleted) {
    const int id = store.AddMacro("Guarded");
    store.SaveMacroRecords({Event(id, 2, 0)});
    Q("CREATE TRIGGER refuse BEFORE DELETE ON t_macro_data BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // If the header cannot be deleted, DeleteMacro reports failure and its events are still there,
    // so the cascade did not run first.
    EXPECT_FALSE(store.DeleteMacro(id));
    EXPECT_EQ(store.CountMacroKeyEvents(id), 1);
}

TEST_F(StoreTest, SaveMacroRecordsSkipsAFailingRow) {
    const int id = store.AddMacro("M");
    // An empty list stores nothing and changes nothing.
    store.SaveMacroRecords({});
    EXPECT_EQ(store.CountMacroKeyEvents(id), 0);
    Q("CREATE TRIGGER refuse BEFORE INSERT ON t_macrorecord WHEN NEW.record_index = 1 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    store.SaveMacroRecords({Event(id, 2, 0), Event(id, 3, 1), Event(id, 2, 2)});
    std::vector<MacroRecord> events;
    store.LoadMacroRecords(id, events);
    // The refused row is skipped and the rows before and after it are still stored, so each row is
    // inserted independently.
    EXPECT_EQ(Indexes(events), (std::vector<int>{0, 2}));
}

TEST_F(StoreTest, ReplaceMacroRecordsIsAllOrNothing) {
    const int id = store.AddMacro("M");
    const int other = store.AddMacro("Other");
    store.SaveMacroRecords({Event(id, 2, 0), Event(id, 3, 1), Event(other, 2, 0)});

    // Records are stored under the macro given, whatever they carry.
    EXPECT_TRUE(store.ReplaceMacroRecords(id, {Event(0, 2, 0, 70), Event(other, 3, 1, 70), Event(id, 2, 2, 70)}));
    std::vector<MacroRecord> events;
    ASSERT_EQ(store.LoadMacroRecords(id, events), 3);
    for (const MacroRecord& e : events) {
        EXPECT_EQ(e.macro_id, id);
        EXPECT_EQ(e.value, 70);
    }
    // The other macro's single event is untouched by the replace.
    EXPECT_EQ(store.LoadMacroRecords(other, events), 1);

    // One refused row: nothing changes.
    Q("CREATE TRIGGER refuse BEFORE INSERT ON t_macrorecord WHEN NEW.value = 666 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // The second row is refused, so the delete and the first insert are undone as well, and the
    // three old events with value 70 remain.
    EXPECT_FALSE(store.ReplaceMacroRecords(id, {Event(id, 2, 0, 1), Event(id, 3, 1, 666)}));
    ASSERT_EQ(store.LoadMacroRecords(id, events), 3);
    EXPECT_EQ(events[0].value, 70);

    // An empty list clears the events, and the store keeps working afterwards.
    EXPECT_TRUE(store.ReplaceMacroRecords(id, {}));
    EXPECT_EQ(store.LoadMacroRecords(id, events), 0);
    // The store keeps working after the replaces: a new macro gets an id above the earlier ones.
    EXPECT_GT(store.AddMacro("After"), other);
}

}  // namespace
}  // namespace kv::test
