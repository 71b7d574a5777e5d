// Several threads on one store: every operation is seen whole or not at all.
#include "StoreTestSupport.h"

#include <atomic>
#include <thread>

namespace kv::test {
namespace {

// Generation g has 1 + g % 13 records, for example 13 at g = 12 and 1 at g = 13. A read that mixes
// two generations therefore shows up as a count that does not match.
int EventsFor(int generation) { return 1 + generation % 13; }

std::vector<MacroRecord> Generation(int macro_id, int g) {
    std::vector<MacroRecord> events;
    // Every record of generation g holds g as its value and its position i as its index, which is
    // what the reader checks.
    for (int i = 0; i < EventsFor(g); ++i) events.push_back({0, macro_id, 2 + i % 2, i, g, i, "g" + std::to_string(g)});
    return events;
}

TEST_F(StoreTest, ReaderNeverSeesHalfAReplace) {
    const int macro = store.AddMacro("M");
    const int profiles[] = {store.AddProfile({0, "A", "", 0, 0}), store.AddProfile({0, "B", "", 0, 0}),
                            store.AddProfile({0, "C", "", 0, 0})};
    ASSERT_TRUE(store.ReplaceMacroRecords(macro, Generation(macro, 0)));
    ASSERT_GT(store.SaveKeyAssignment({0, 1, 0, 5, 0, "", 2, 1, 0, 0, "g0"}), 0);
    ASSERT_TRUE(store.SetActiveProfile(profiles[0]));

    constexpr int kGenerations = 400;
    std::atomic<bool> done{false};
    std::atomic<int> writeFailures{0};
    std::thread writer([&] {
        for (int g = 1; g <= kGenerations; ++g) {
            if (!store.ReplaceMacroRecords(macro, Generation(macro, g))) ++writeFailures;
            // The key is saved with macro_value g + 1 and the description "g" + g, so a whole row
            // always has desc equal to "g" followed by macro_value − 1; the first save at
            // macro_value 1 with "g0" fits this too.
            if (store.SaveKeyAssignment({0, 1, 0, 5, 0, "", 2, g + 1, 0, 0, "g" + std::to_string(g)}) == 0)
                ++writeFailures;
            // The active profile rotates over the three profiles, and the reader requires exactly
            // one profile with status set.
            if (!store.SetActiveProfile(profiles[g % 3])) ++writeFailures;
            std::this_thread::yield();  // the lock is not fair; let the reader in
        }
        done = true;
    });

    int reads = 0, torn = 0;
    std::vector<MacroRecord> events;
    std::vector<ProfileData> list;
    while (!done) {
        ++reads;
        const int n = store.LoadMacroRecords(macro, events);
        // A read is whole only if n is positive and equals the count for the generation in the
        // first record, and every record has that value and indices 0 to n − 1.
        bool whole = n > 0 && n == EventsFor(events[0].value);
        for (int i = 0; whole && i < n; ++i) whole = events[i].value == events[0].value && events[i].record_index == i;
        KeyMacroData key;
        whole = whole && store.GetKeyAssignment(1, 0, 5, key) &&
                key.macro_desc == "g" + std::to_string(key.macro_value - 1);
        store.LoadProfiles(list);
        int active = 0;
        for (const ProfileData& p : list) active += p.status;
        whole = whole && active == 1;
        torn += whole ? 0 : 1;
    }
    writer.join();
    EXPECT_EQ(writeFailures, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    // Makes sure the reader actually ran alongside the writer more than a handful of times.
    EXPECT_GT(reads, 10);
    // Every save was for the same key, so exactly one row must remain.
    EXPECT_EQ(Q("SELECT count(*) FROM t_key_macro_data"), Rows{{"1"}});
    EXPECT_EQ(Q("PRAGMA integrity_check"), Rows{{"ok"}});
}

TEST_F(StoreTest, TwoWritersOnTheSameKeysLeaveOneRowPerKey) {
    constexpr int kKeys = 20, kRounds = 30;
    auto writer = [&](int base) {
        for (int round = 0; round < kRounds; ++round)
            for (int key = 1; key <= kKeys; ++key)
                store.SaveKeyAssignment({0, 1, 0, key, 0, "", 2, base + round, 0, 0, ""});
    };
    // Both threads write keys 1 to 20 for 30 rounds, with values 1000 + round and 2000 + round.
    std::thread a(writer, 1000), b(writer, 2000);
    a.join();
    b.join();
    // Exactly 20 rows with 20 distinct key codes, and each row holds 1029 or 2029, the last value
    // of one of the two writers.
    EXPECT_EQ(Q("SELECT count(*), count(DISTINCT key_code) FROM t_key_macro_data"),
              (Rows{{std::to_string(kKeys), std::to_string(kKeys)}}));
    // Each key ends with one writer's last value.
    EXPECT_EQ(Q("SELECT count(*) FROM t_key_macro_data WHERE macro_value NOT IN (" +
                std::to_string(1000 + kRounds - 1) + ", " + std::to_string(2000 + kRounds - 1) + ")"),
              Rows{{"0"}});
}

}  // namespace
}  // namespace kv::test
