// Profiles, key assignments, their text parameters, lighting and music lighting.
#include "StoreTestSupport.h"

#include "store/AssignmentKind.h"

namespace kv::test {
namespace {

// Builds a KeyFunction assignment for profile 1, layer 0 by default, with a description derived
// from the value, e.g. value 9 gives "v9".
KeyMacroData Assignment(int key_code, int value, int value2 = 0, int profile = 1, int fn_layer = 0) {
    KeyMacroData r;
    r.profile = profile;
    r.fn_layer = fn_layer;
    r.key_code = key_code;
    r.macro_type = static_cast<int>(AssignmentKind::KeyFunction);
    r.macro_value = value;
    r.macro_value2 = value2;
    r.macro_desc = "v" + std::to_string(value);
    return r;
}

// ---------------------------------------------------------------- profiles

TEST_F(StoreTest, ProfilesAddLoadRenameDelete) {
    const int a = store.AddProfile({0, "One", "app.exe", 7, 1});  // status and type are not taken
    const int b = store.AddProfile({0, "Two", "", 0, 0});
    ASSERT_GT(a, 0);
    // Ids are handed out in increasing order, so the second profile's id is larger.
    ASSERT_GT(b, a);
    // Both rows read back with status 0 and type 0, even though 7 and 1 were passed for the first
    // profile.
    EXPECT_EQ(Q("SELECT profile, name, status, app, type FROM t_profile_data"),
              (Rows{{std::to_string(a), "One", "0", "app.exe", "0"}, {std::to_string(b), "Two", "0", "", "0"}}));

    EXPECT_TRUE(store.RenameProfile(b, "Deux"));
    // Preset so that the failed lookup below shows the out-parameter is cleared, not left as it
    // was.
    std::string name = "stale";
    EXPECT_TRUE(store.GetProfileName(b, name));
    EXPECT_EQ(name, "Deux");
    EXPECT_FALSE(store.GetProfileName(999, name));
    EXPECT_EQ(name, "");

    // The vector starts with five slots, yet only two profiles come back; entries are in id order,
    // so a comes first.
    std::vector<ProfileData> list(5);
    ASSERT_EQ(store.LoadProfiles(list), 2);
    EXPECT_EQ(list[0].profile, a);
    EXPECT_EQ(list[0].name, "One");
    EXPECT_EQ(list[0].app, "app.exe");
    EXPECT_EQ(list[1].name, "Deux");

    // Gives profile b an assignment so the check after the delete can show that the assignment is
    // kept.
    ASSERT_GT(store.SaveKeyAssignment(Assignment(4, 9, 0, b)), 0);
    EXPECT_TRUE(store.DeleteProfile(b));
    EXPECT_EQ(store.LoadProfiles(list), 1);
    // Its assignments stay behind, and its id is never handed out again.
    EXPECT_EQ(Q("SELECT count(*) FROM t_key_macro_data WHERE profile = " + std::to_string(b)), Rows{{"1"}});
    EXPECT_GT(store.AddProfile({0, "Three", "", 0, 0}), b);
}

TEST_F(StoreTest, ExactlyOneActiveProfile) {
    // With no profiles at all, 0 means that none is active.
    EXPECT_EQ(store.GetActiveProfile(), 0);
    const int ids[] = {store.AddProfile({0, "A", "", 0, 0}), store.AddProfile({0, "B", "", 0, 0}),
                       store.AddProfile({0, "C", "", 0, 0})};
    // Activates the profiles out of creation order, so the check cannot pass just because the
    // newest one wins.
    for (int id : {ids[1], ids[0], ids[2]}) {
        EXPECT_TRUE(store.SetActiveProfile(id));
        EXPECT_EQ(store.GetActiveProfile(), id);
        // After every switch exactly one row has status 1, so the previous active profile was
        // cleared.
        EXPECT_EQ(Q("SELECT count(*) FROM t_profile_data WHERE status = 1"), Rows{{"1"}});
    }
    // An id without a row still clears the others.
    EXPECT_TRUE(store.SetActiveProfile(999));
    // The call still returns true, and since no row matches, no profile is active afterwards.
    EXPECT_EQ(store.GetActiveProfile(), 0);
}

// ---------------------------------------------------------------- key assignments

TEST_F(StoreTest, SaveKeyAssignmentCases) {
    // Each case starts from an empty profile 1, saves first and then second, and compares the rows
    // that remain.
    struct Case {
        const char* name;
        KeyMacroData first;   // saved first (skipped when key_code is 0)
        KeyMacroData second;  // saved next
        // True when the second save returned a positive id; a removal or a no-op returns 0.
        bool inserted;        // second save returned a new id
        Rows expected;        // key_code, macro_value, macro_value2 of profile 1
    };
    const Case cases[] = {
        {"key code 0 changes nothing", Assignment(4, 10), Assignment(0, 11), false, {{"4", "10", "0"}}},
        {"both values 0 removes the row", Assignment(4, 10), Assignment(4, 0, 0), false, {}},
        {"kind 3 with both values 0 removes the row",
         Assignment(4, 10),
         [] {
             // Assignment kind 3 with both values 0 must also remove the row.
             auto r = Assignment(4, 0);
             r.macro_type = 3;
             return r;
         }(),
         false,
         {}},
        {"saving twice keeps one row with the second values",
         Assignment(4, 10),
         Assignment(4, 11, 2),
         true,
         {{"4", "11", "2"}}},
        {"second value alone is stored",
         Assignment(5, 10),
         Assignment(4, 0, 3),
         true,
         {{"5", "10", "0"}, {"4", "0", "3"}}},
        {"another layer is another row",
         Assignment(4, 10),
         Assignment(4, 12, 0, 1, 1),
         true,
         {{"4", "10", "0"}, {"4", "12", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears profile 1 so that rows left by the previous case do not leak into this one.
        store.ClearProfileAssignments(1);
        ASSERT_GT(store.SaveKeyAssignment(c.first), 0);
        const int id = store.SaveKeyAssignment(c.second);
        // "saving twice" expects a new id while only one row remains, so a repeated save replaces
        // the row rather than updating it in place.
        EXPECT_EQ(id > 0, c.inserted);
        // Ordering by key_id puts rows in save order, e.g. key 5 before key 4 in the "second value
        // alone" case.
        EXPECT_EQ(Q("SELECT key_code, macro_value, macro_value2 FROM t_key_macro_data WHERE profile = 1 "
                    "ORDER BY key_id"),
                  c.expected);
    }
}

TEST_F(StoreTest, KeyAssignmentRoundTripAndLoadFilters) {
    // Negative and INT_MAX values check that every integer column keeps the full int range,
    // alongside both text columns.
    KeyMacroData r{0, 2, 0, 41, 7, "layout", 12, 501, -3, 2147483647, "Extended"};
    const int id = store.SaveKeyAssignment(r);
    ASSERT_GT(id, 0);
    // Rows on another layer and in another profile let the lookups and loads below prove that they
    // filter by both.
    ASSERT_GT(store.SaveKeyAssignment(Assignment(42, 1, 0, 2)), 0);
    ASSERT_GT(store.SaveKeyAssignment(Assignment(43, 1, 0, 2, 1)), 0);  // other layer
    ASSERT_GT(store.SaveKeyAssignment(Assignment(44, 1, 0, 3)), 0);     // other profile

    KeyMacroData got;
    ASSERT_TRUE(store.GetKeyAssignment(2, 0, 41, got));
    EXPECT_EQ(got.key_id, id);
    EXPECT_EQ(std::tie(got.profile, got.fn_layer, got.key_code, got.layout_value, got.layout_desc, got.macro_type,
                       got.macro_value, got.macro_value2, got.macro_value3, got.macro_desc),
              std::tie(r.profile, r.fn_layer, r.key_code, r.layout_value, r.layout_desc, r.macro_type, r.macro_value,
                       r.macro_value2, r.macro_value3, r.macro_desc));
    // The same key on layer 1 of the same profile has no row.
    EXPECT_FALSE(store.GetKeyAssignment(2, 1, 41, got));

    // Loading profile 2, layer 0 gives keys 41 and 42 and leaves out the layer 1 and profile 3
    // rows.
    std::vector<KeyMacroData> list(4);
    ASSERT_EQ(store.LoadKeyAssignments(2, 0, list), 2);
    EXPECT_EQ(list[0].key_code, 41);
    EXPECT_EQ(list[1].key_code, 42);
    EXPECT_EQ(store.LoadKeyAssignments(9, 0, list), 0);
    // A load that finds nothing also empties the vector.
    EXPECT_TRUE(list.empty());

    store.ClearProfileAssignments(2);  // every layer of profile 2, nothing else
    // Only profile 3's key 44 is left.
    EXPECT_EQ(Q("SELECT profile, key_code FROM t_key_macro_data"), (Rows{{"3", "44"}}));
}

TEST_F(StoreTest, FailedKeyAssignmentSaveKeepsTheOldRow) {
    ASSERT_GT(store.SaveKeyAssignment(Assignment(4, 10)), 0);
    // The trigger aborts only inserts of value 666, so the delete of the old row inside the same
    // save is what has to be rolled back.
    Q("CREATE TRIGGER refuse_insert BEFORE INSERT ON t_key_macro_data WHEN NEW.macro_value = 666 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // The save reports 0, and the original (4, 10) row is still there, so the delete and the
    // insert are undone together.
    EXPECT_EQ(store.SaveKeyAssignment(Assignment(4, 666)), 0);
    EXPECT_EQ(Q("SELECT key_code, macro_value FROM t_key_macro_data"), (Rows{{"4", "10"}}));

    // A delete that fails must not let a second row in.
    Q("DROP TRIGGER refuse_insert; CREATE TRIGGER refuse_delete BEFORE DELETE ON t_key_macro_data "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_EQ(store.SaveKeyAssignment(Assignment(4, 20)), 0);
    EXPECT_EQ(Q("SELECT key_code, macro_value FROM t_key_macro_data"), (Rows{{"4", "10"}}));

    // The connection is not left inside a transaction.
    Q("DROP TRIGGER refuse_delete");
    // Value 30 replaces value 10 once the trigger is gone.
    EXPECT_GT(store.SaveKeyAssignment(Assignment(4, 30)), 0);
    EXPECT_EQ(Q("SELECT key_code, macro_value FROM t_key_macro_data"), (Rows{{"4", "30"}}));
}

TEST_F(StoreTest, KeyOtherDataAddAndGet) {
    // AddKeyOtherData returns the new row's id.
    const int id = store.AddKeyOtherData("Editor", "/usr/bin/editor --new", 8);
    ASSERT_GT(id, 0);
    // Quotes, an ampersand and an empty parameter are stored as given, and the id keeps rising.
    EXPECT_GT(store.AddKeyOtherData("https://example.org/?a=1&b='2'", "", 9), id);

    std::string desc, param;
    int type = 0;
    EXPECT_TRUE(store.GetKeyOtherData(id, desc, param, type));
    EXPECT_EQ(std::tie(desc, param, type),
              std::make_tuple(std::string("Editor"), std::string("/usr/bin/editor --new"), 8));

    // A missing row leaves the caller's presets.
    desc = "preset";
    param = "preset";
    type = -1;
    // The call returns true even when no row has id 999.
    EXPECT_TRUE(store.GetKeyOtherData(999, desc, param, type));
    EXPECT_EQ(std::tie(desc, param, type), std::make_tuple(std::string("preset"), std::string("preset"), -1));
}

// The key page's save: a key's program, address, text or profile row goes with the key's
// assignment, unless another key (an imported copy of the profile) still names it.
TEST_F(StoreTest, ReplacingAKeyAddsAndReleasesItsOtherData) {
    // The field order is description, parameter, kind, as in the brace-initialised records further
    // down.
    const auto other = [](int kind, const std::string& desc) { return KeyOtherData{desc, "", kind}; };
    // macro_value in t_key_otherdata is the id that keys refer to in their own macro_value.
    const auto rows = [&] { return Q("SELECT macro_value, macro_desc, type FROM t_key_otherdata ORDER BY 1"); };
    KeyMacroData text = Assignment(4, 0);
    text.macro_type = static_cast<int>(AssignmentKind::TypeText);
    const KeyOtherData hello = other(10, "hello");
    // The key starts with value 0; the replace creates the other-data row and points the key at
    // it.
    const int row = store.ReplaceKeyAssignment(text, &hello);
    ASSERT_GT(row, 0);
    const Rows made = rows();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0][1], "hello");
    // The key row's macro_type reads 10 and its macro_value equals the new other-data row's id.
    EXPECT_EQ(Q("SELECT macro_type, macro_value FROM t_key_macro_data"), (Rows{{"10", made[0][0]}}))
        << "the key names the new row";

    // Given again, the key names a new row and the old one goes.
    const KeyOtherData again = other(10, "again");
    ASSERT_GT(store.ReplaceKeyAssignment(text, &again), 0);
    // Still one row: the row for "hello" was dropped once nothing named it any more.
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0][1], "again");

    // Another profile naming the same row (an imported copy) keeps it when the key is restored.
    KeyMacroData copy;
    // Copies the key's row into profile 2, so two keys now name the same other-data row.
    ASSERT_TRUE(store.GetKeyAssignment(1, 0, 4, copy));
    copy.profile = 2;
    ASSERT_GT(store.SaveKeyAssignment(copy), 0);
    // Both values 0 remove profile 1's key, so the call returns 0 instead of an id.
    EXPECT_EQ(store.ReplaceKeyAssignment(Assignment(4, 0)), 0);
    EXPECT_EQ(Q("SELECT count(*) FROM t_key_macro_data WHERE profile = 1"), Rows{{"0"}});
    EXPECT_EQ(rows().size(), 1u) << "profile 2 still types it";
    // Restoring the last key that names it takes it away; a plain key function then leaves
    // other rows alone.
    const int kept = store.AddKeyOtherData("kept", "", 9);
    EXPECT_GT(store.ReplaceKeyAssignment(Assignment(5, 6, 0, 2)), 0);
    // Profile 2's key was the last one naming the row, so restoring it deletes the row and only
    // "kept" remains.
    EXPECT_EQ(store.ReplaceKeyAssignment(Assignment(4, 0, 0, 2)), 0);
    EXPECT_EQ(rows(), (Rows{{std::to_string(kept), "kept", "9"}}));

    // A key of another kind that happens to carry the same number does not keep a row alive.
    KeyMacroData web = Assignment(6, 0);
    web.macro_type = static_cast<int>(AssignmentKind::OpenWebsite);
    const KeyOtherData site = other(9, "example.org");
    ASSERT_GT(store.ReplaceKeyAssignment(web, &site), 0);
    const std::string siteId = Q("SELECT max(macro_value) FROM t_key_otherdata")[0][0];
    // Key 7 is a plain KeyFunction whose value happens to equal the website row's id.
    ASSERT_GT(store.ReplaceKeyAssignment(Assignment(7, std::stoi(siteId))), 0);
    // Replacing key 6 drops the website row, because key 7's matching number does not count for a
    // different kind.
    ASSERT_GT(store.ReplaceKeyAssignment(Assignment(6, 5)), 0);
    EXPECT_EQ(Q("SELECT count(*) FROM t_key_otherdata WHERE macro_value = " + siteId), Rows{{"0"}});
}

TEST_F(StoreTest, AFailedReplaceChangesNothing) {
    KeyMacroData program = Assignment(4, 0);
    program.macro_type = static_cast<int>(AssignmentKind::LaunchProgram);
    const KeyOtherData first{"/bin/a", "/bin/a", 8}, second{"/bin/b", "/bin/b", 8};
    ASSERT_GT(store.ReplaceKeyAssignment(program, &first), 0);
    // Snapshots of both tables, compared in full after each refused replace.
    const Rows keys = Q("SELECT * FROM t_key_macro_data");
    const Rows others = Q("SELECT * FROM t_key_otherdata");
    // The key's new row is refused: neither the new other-data row stays nor the old one goes.
    Q("CREATE TRIGGER refuse_insert BEFORE INSERT ON t_key_macro_data BEGIN SELECT RAISE(ABORT, 'no'); END;");
    // The new other-data row is inserted before the key's insert fails, so equal tables prove it
    // was rolled back and the old one was kept.
    EXPECT_EQ(store.ReplaceKeyAssignment(program, &second), 0);
    EXPECT_EQ(Q("SELECT * FROM t_key_macro_data"), keys);
    EXPECT_EQ(Q("SELECT * FROM t_key_otherdata"), others);
    // The other-data row is refused: the key keeps its old row.
    Q("DROP TRIGGER refuse_insert; CREATE TRIGGER refuse_other BEFORE INSERT ON t_key_otherdata "
      "BEGIN SELECT RAISE(ABORT, 'no'); END;");
    // This time the other-data insert fails first, and the key's row and the old other-data row
    // both stay.
    EXPECT_EQ(store.ReplaceKeyAssignment(program, &second), 0);
    EXPECT_EQ(Q("SELECT * FROM t_key_macro_data"), keys);
    EXPECT_EQ(Q("SELECT * FROM t_key_otherdata"), others);
}

// ---------------------------------------------------------------- lighting

LightData Mode(int profile, int mode, int brightness) {
    // The name is derived from the mode, e.g. mode 5 gives "405", so each mode has its own name;
    // status starts at 0.
    return {0, profile, std::to_string(400 + mode), mode, brightness, 3, 1, 1, 2, 0x00FF8040, 0x1FF, 0, 0};
}

TEST_F(StoreTest, LightDataAddGetUpdateLoad) {
    EXPECT_EQ(store.CountLightModes(1), 0);
    LightData m = Mode(1, 5, 4);
    // Status 1 is set before adding, to check that the add stores it and Get returns it.
    m.status = 1;
    const int id = store.AddLightData(m);
    ASSERT_GT(id, 0);
    ASSERT_GT(store.AddLightData(Mode(1, 6, 2)), id);
    ASSERT_GT(store.AddLightData(Mode(2, 5, 1)), id);
    // Counting is per profile, e.g. profile 1 has modes 5 and 6.
    EXPECT_EQ(store.CountLightModes(1), 2);
    EXPECT_EQ(store.CountLightModes(2), 1);

    LightData got;
    ASSERT_TRUE(store.GetLightData(1, 5, got));
    EXPECT_EQ(std::tie(got.light_id, got.profile, got.name, got.mode, got.brightness, got.speed, got.direction,
                       got.colorful, got.colorindex, got.color_value, got.config_func, got.reserved, got.status),
              std::make_tuple(id, 1, std::string("405"), 5, 4, 3, 1, 1, 2, 0x00FF8040, 0x1FF, 0, 1));
    EXPECT_FALSE(store.GetLightData(1, 99, got));

    // Update takes the eight setting fields only, for the profile and mode given.
    LightData change{77, 9, "other", 99, 10, 11, 12, 0, 13, 0x000000FF, 0x20, 5, 0};
    EXPECT_TRUE(store.UpdateLightData(1, 5, change));
    EXPECT_EQ(Q("SELECT light_id, profile, name, mode, brightness, speed, direction, colorful, colorindex, "
                "color_value, config_func, reserved, status FROM t_light_data WHERE light_id = " +
                std::to_string(id)),
              (Rows{{std::to_string(id), "1", "405", "5", "10", "11", "12", "0", "13", "255", "32", "5", "1"}}));
    // Profile 2's mode 5 keeps brightness 1, so the update matched on profile as well as mode.
    EXPECT_EQ(Q("SELECT brightness FROM t_light_data WHERE profile = 2"), Rows{{"1"}});

    std::vector<LightData> list(3);
    // Modes come back in the order 5, 6.
    ASSERT_EQ(store.LoadLightData(1, list), 2);
    EXPECT_EQ(list[0].mode, 5);
    EXPECT_EQ(list[1].mode, 6);
}

TEST_F(StoreTest, ActiveLightModeIsOneRowOfTheWholeTable) {
    store.AddLightData(Mode(1, 5, 1));
    store.AddLightData(Mode(1, 6, 1));
    store.AddLightData(Mode(2, 5, 1));
    // Before any mode is set, 0 means none is active.
    EXPECT_EQ(store.GetActiveLightMode(1), 0);
    EXPECT_TRUE(store.SetActiveLightMode(2, 5));
    EXPECT_EQ(store.GetActiveLightMode(2), 5);
    EXPECT_TRUE(store.SetActiveLightMode(1, 6));
    EXPECT_EQ(store.GetActiveLightMode(1), 6);
    EXPECT_EQ(store.GetActiveLightMode(2), 0);  // cleared by the other profile's change
    // One active row across all profiles, not one per profile.
    EXPECT_EQ(Q("SELECT count(*) FROM t_light_data WHERE status = 1"), Rows{{"1"}});
}

TEST_F(StoreTest, KeyLightsSaveClearLoadAcrossProfiles) {
    std::vector<KeyLightData> rows;
    // The keylight_id of 99 is passed in only to show that it is ignored; each colour is 0xFF
    // times the key, e.g. key 3 gives 0x2FD.
    for (int key = 1; key <= 3; ++key) rows.push_back({99, 1, 128, key, 0x000000FF * key});
    rows.push_back({0, 2, 128, 9, 0x00FFFFFF});
    rows.push_back({0, 1, 129, 10, 0x00123456});  // another colour set
    // All five rows are saved, across two profiles and two colour sets.
    EXPECT_EQ(store.SaveKeyLights(rows), 5);

    std::vector<KeyLightData> list(2);
    // Loading by colour set 128 returns rows of profiles 1 and 2 alike, and the two-slot vector
    // grows to hold all four.
    ASSERT_EQ(store.LoadKeyLights(128, list), 4);  // every profile
    EXPECT_EQ(list[0].key_code, 1);
    EXPECT_EQ(list[0].key_rgb, 0xFF);
    EXPECT_NE(list[0].keylight_id, 99);  // the id comes from the database
    EXPECT_EQ(list[3].profile, 2);

    EXPECT_TRUE(store.ClearKeyLights());
    EXPECT_EQ(store.LoadKeyLights(128, list), 0);
    // Clearing removed only set 128; the set 129 row is still there.
    EXPECT_EQ(Q("SELECT light_id, key_code FROM t_key_light_data"), (Rows{{"129", "10"}}));
    // Saving an empty list stores nothing and returns 0.
    EXPECT_EQ(store.SaveKeyLights({}), 0);
}

TEST_F(StoreTest, KeyLightsSkipARowThatFailsAndKeepTheRest) {
    // Refuses only key 2, so rows on either side of the failing row can be checked.
    Q("CREATE TRIGGER refuse BEFORE INSERT ON t_key_light_data WHEN NEW.key_code = 2 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_EQ(store.SaveKeyLights({{0, 1, 128, 1, 1}, {0, 1, 128, 2, 2}, {0, 1, 128, 3, 3}}), 3);
    // Keys 1 and 3 are stored although key 2 failed between them.
    EXPECT_EQ(Q("SELECT key_code FROM t_key_light_data"), (Rows{{"1"}, {"3"}}));
}

// ---------------------------------------------------------------- music lighting

TEST_F(StoreTest, MusicLayerAlwaysProfileOneLayerOne) {
    // With no layer, both the count and the selected layer read 0.
    EXPECT_EQ(store.CountMusicLayers(), 0);
    EXPECT_EQ(store.GetSelectedMusicLayer(), 0);
    const int id = store.AddMusicLayer("Music 1", 17);
    ASSERT_EQ(id, 1);
    EXPECT_EQ(store.CountMusicLayers(), 1);
    // The columns read id 1, profile 1, name, device index 0, fore mode 17, amplitude 300, back
    // mode 0, back brightness 100, and selected 0.
    EXPECT_EQ(Q("SELECT * FROM t_musiclayer_data"), (Rows{{"1", "1", "Music 1", "0", "17", "300", "0", "100", "0"}}));

    // Selecting sets the last column of layer 1 to 1.
    EXPECT_TRUE(store.SelectMusicLayer());
    EXPECT_EQ(store.GetSelectedMusicLayer(), 1);

    MusicLayerData layer;
    ASSERT_TRUE(store.GetMusicLayer(1, layer));
    EXPECT_EQ(std::tie(layer.layer_id, layer.profile, layer.name, layer.deviceindex, layer.foremode,
                       layer.fore_amplitude, layer.backmode, layer.backb_right),
              std::make_tuple(1, 1, std::string("Music 1"), 0, 17, 300, 0, 100));
    EXPECT_FALSE(store.GetMusicLayer(2, layer));

    // The update always addresses layer 1, whatever id the record holds.
    MusicLayerData change{2, 5, "ignored", 3, 4, 250, 6, 80};
    EXPECT_TRUE(store.UpdateMusicLayer(change));
    // Device index, fore mode, amplitude and back mode/brightness take the new values; the
    // selected flag stays 1.
    EXPECT_EQ(Q("SELECT * FROM t_musiclayer_data"), (Rows{{"1", "1", "Music 1", "3", "4", "250", "6", "80", "1"}}));
}

// ---------------------------------------------------------------- texts

const std::string kTexts[] = {
    "",
    "It's \"quoted\" and 'single'",
    "'); DROP TABLE t_profile_data; --",
    "\x01\x02\x1f\x7f tabs\tand\nnewlines \xc3\xbf\xef\xbf\xbd",
    "\xf0\x9f\x8e\xb9 \xf0\x9f\x8e\xb8",                                  // emoji
    "\xd0\x9f\xd1\x80\xd0\xbe\xd1\x84\xd0\xb8\xd0\xbb\xd1\x8c",           // Cyrillic
    "\xe9\x85\x8d\xe7\xbd\xae\xe6\x96\x87\xe4\xbb\xb6",                   // Chinese
    "\xd9\x85\xd9\x84\xd9\x81 \xd7\xa2\xd7\x91\xd7\xa8\xd7\x99\xd7\xaa",  // Arabic, Hebrew
    std::string(10000, 'N'),
    [] {
        // Repeats a three-byte sequence until it reaches at least 10000 bytes, ending at 10002, so
        // the text is long and multi-byte.
        std::string s;
        while (s.size() < 10000) s += "\xe9\x94\xae";
        return s;
    }(),
};

TEST_F(StoreTest, TextsRoundTripExactlyThroughEveryTextColumn) {
    for (const std::string& text : kTexts) {
        SCOPED_TRACE("text of " + std::to_string(text.size()) + " bytes");
        // The same text is used both as the profile's name and as its app.
        const int profile = store.AddProfile({0, text, text, 0, 0});
        ASSERT_GT(profile, 0);
        std::string name;
        ASSERT_TRUE(store.GetProfileName(profile, name));
        EXPECT_EQ(name, text);
        std::vector<ProfileData> profiles;
        // Profiles come back in id order, so back() is the profile just added.
        store.LoadProfiles(profiles);
        EXPECT_EQ(profiles.back().app, text);

        KeyMacroData key = Assignment(4, 1, 0, profile);
        key.layout_desc = text;
        key.macro_desc = text;
        ASSERT_GT(store.SaveKeyAssignment(key), 0);
        KeyMacroData got;
        ASSERT_TRUE(store.GetKeyAssignment(profile, 0, 4, got));
        EXPECT_EQ(got.layout_desc, text);
        EXPECT_EQ(got.macro_desc, text);

        std::string desc, param;
        int type = 0;
        // The text goes into both the description and the parameter of one other-data row.
        store.GetKeyOtherData(store.AddKeyOtherData(text, text, 10), desc, param, type);
        EXPECT_EQ(desc, text);
        EXPECT_EQ(param, text);

        // Each profile gets its own mode 1 row, so the lookup finds only this pass's light.
        LightData light = Mode(profile, 1, 1);
        light.name = text;
        store.AddLightData(light);
        LightData gotLight;
        ASSERT_TRUE(store.GetLightData(profile, 1, gotLight));
        EXPECT_EQ(gotLight.name, text);

        const int macro = store.AddMacro(text);
        MacroData gotMacro;
        ASSERT_TRUE(store.GetMacro(macro, gotMacro));
        EXPECT_EQ(gotMacro.name, text);
        // One macro event whose description is the text under test.
        ASSERT_TRUE(store.ReplaceMacroRecords(macro, {{0, macro, 2, 0, 65, 10, text}}));
        std::vector<MacroRecord> events;
        ASSERT_EQ(store.LoadMacroRecords(macro, events), 1);
        EXPECT_EQ(events[0].desc, text);
    }
    // Empty texts are stored as empty text, never NULL.
    EXPECT_EQ(Q("SELECT typeof(name), typeof(app) FROM t_profile_data WHERE profile = 1"), (Rows{{"text", "text"}}));
    // The table still exists after storing the text that holds a DROP statement, so the text went
    // in only as data.
    EXPECT_EQ(Q("SELECT count(*) FROM sqlite_master WHERE name = 't_profile_data'"), Rows{{"1"}});
}

TEST_F(StoreTest, NullTextColumnsReadAsEmpty) {
    // Writes NULL directly into the table, since the store itself stores empty text, as the
    // previous test checks.
    Q("INSERT INTO t_profile_data(name, status, app, type) VALUES (NULL, 0, NULL, 0)");
    std::string name = "stale";
    // The "stale" preset shows that a NULL name is turned into an empty string, not skipped.
    EXPECT_TRUE(store.GetProfileName(1, name));
    EXPECT_EQ(name, "");
    std::vector<ProfileData> profiles;
    ASSERT_EQ(store.LoadProfiles(profiles), 1);
    EXPECT_EQ(profiles[0].app, "");
}

}  // namespace
}  // namespace kv::test
