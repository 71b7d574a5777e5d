/*
 * Drives ModelSelector over a temporary program folder of layout XML files and a data folder for
 * databases, recording what reaches the pictures through a fake IModelView. Choosing a device type
 * takes the first catalogue entry of that type, opens a database named after it in the
 * ProfileStore and fills the KeyboardModel and view from the entry's layout; when the layout
 * cannot be loaded or the type has no entry, the call returns false but the database still
 * switches.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ModelSelector.h"
#include "store/ProfileStore.h"

namespace kv {
namespace {

// Keeps what the pictures were given, as the toolkit controls would.
class PictureView : public IModelView {
public:
    // One list of added key names per picture, in the order Index gives; ClearItem empties a list.
    std::vector<std::string> keys[3];  // key page, lighting page, settings page
    bool firmware_button = false;

    void SetTabItemVisible(int, bool) override {}
    void SetFirmwareButtonVisible(bool visible) override { firmware_button = visible; }
    void SetBrightnessMax(int) override {}
    void SetSpeedMax(int) override {}
    void ClearItem(PicturePage page) override { keys[Index(page)].clear(); }
    void SetRect(PicturePage, const KeyRect&) override {}
    void SetKeyboardImage(PicturePage, const std::string&) override {}
    void SetWidthAndHeight(PicturePage, int, int) override {}
    void AddKeyItem(PicturePage page, const std::string& name, const std::string&, int, const KeyRect&,
                    const std::string&) override {
        keys[Index(page)].push_back(name);
    }

private:
    // Key page to 0, lighting page to 1, any other page to 2.
    static int Index(PicturePage page) { return page == kKeyPagePicture ? 0 : page == kLightPagePicture ? 1 : 2; }
};

class ModelSelectorTest : public ::testing::Test {
protected:
    // The catalogue has two entries of type 201 to test which one wins, a layout cut off
    // mid-element, and an entry whose layout file is not written.
    void SetUp() override {
        root_ =
            std::filesystem::temp_directory_path() / ("kv_select_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root_ / "program" / "layouts");
        std::filesystem::create_directories(root_ / "data" / "db");
        Layout("layout_a", R"(<device.info><menu macro="1" light_mode="1"/><firmware version="1" file="a.bin" url="ua"/>
            <Keyboard row_count="6" col_count="21"><KeyItems><key code="29" name="Esc" key_index="3" row_col="0#0"/></KeyItems></Keyboard></device.info>)");
        Layout("layout_b", R"(<device.info><menu macro="1"/>
            <Keyboard><KeyItems><key code="4" name="A" key_index="9" row_col="2#1"/><key code="5" name="B"/></KeyItems></Keyboard></device.info>)");
        keyboards_ = {Entry("Model A", 201, "layout_a"), Entry("Model B", 100, "layout_b"),
                      Entry("Model A2", 201, "layout_b"), Entry("Broken", 150, "broken"), Entry("Lost", 160, "lost")};
        Layout("broken", "<device.info><menu");
    }
    // The store is closed before the folder is removed so its database file is not still open.
    void TearDown() override {
        store_.Close();
        std::filesystem::remove_all(root_);
    }

    void Layout(const std::string& name, const std::string& text) {
        std::ofstream(root_ / "program" / "layouts" / (name + ".xml"), std::ios::binary) << text;
    }
    static CatalogueEntry Entry(std::string name, int type, std::string layout) {
        CatalogueEntry e;
        e.name = std::move(name);
        e.device_type = type;
        e.device_info = std::move(layout);
        return e;
    }
    // Expected database path, data/db/<entry name>_data_v1.db.
    std::string Db(const std::string& name) const { return (root_ / "data" / "db" / (name + "_data_v1.db")).string(); }

    std::filesystem::path root_;
    ProfileStore store_;
    std::vector<CatalogueEntry> keyboards_;
    KeyboardModel model_;
    PictureView view_;
};

TEST_F(ModelSelectorTest, FirstModelOfTheTypeGetsItsDatabaseAndLayout) {
    ModelSelector selector(store_, (root_ / "data").string(), (root_ / "program").string());
    ASSERT_TRUE(selector.SelectKeyboardModel(201, keyboards_, model_, view_));
    EXPECT_EQ(model_.device_type, 201);
    EXPECT_EQ(model_.name, "Model A");  // the first of the two 201 entries
    EXPECT_TRUE(store_.Opened());
    EXPECT_EQ(store_.Path(), Db("Model A"));
    EXPECT_TRUE(std::filesystem::exists(Db("Model A")));
    EXPECT_EQ(model_.page_flags, 0x47u);
    // The code attribute is read as hexadecimal: "29" becomes 0x29, keyed to its key_index 3.
    EXPECT_EQ(model_.key_slots, (std::map<int, int>{{0x29, 3}}));
    // Model A's key reaches the lighting picture.
    EXPECT_EQ(view_.keys[1], std::vector<std::string>{"Esc"});
    EXPECT_TRUE(view_.firmware_button);

    // Switching models closes the first file and opens the second.
    ASSERT_TRUE(selector.SelectKeyboardModel(100, keyboards_, model_, view_));
    EXPECT_EQ(store_.Path(), Db("Model B"));
    EXPECT_TRUE(store_.Opened());
    EXPECT_EQ(model_.page_flags, 0x43u);
    // Key B has no key_index and gets slot 0; row_col "2#1" puts code 4 at row 2, column 1, and
    // untouched cells hold kNoKey.
    EXPECT_EQ(model_.key_slots, (std::map<int, int>{{4, 9}, {5, 0}}));
    EXPECT_EQ(model_.key_matrix[2][1], 4);
    EXPECT_EQ(model_.key_matrix[0][0], KeyboardModel::kNoKey);
    EXPECT_EQ(view_.keys[0], (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(view_.keys[1], std::vector<std::string>{"Esc"});  // lighting picture no longer enabled: untouched
    // No firmware element: version and file stay, the address is emptied.
    EXPECT_EQ(model_.firmware_version, "1");
    EXPECT_EQ(model_.firmware_file, "a.bin");
    EXPECT_EQ(model_.firmware_url, "");
}

// Type 150's layout is cut off, 160's file does not exist and 999 has no entry; each returns false
// yet still sets the type, empties the firmware address and leaves keys, flags and pictures as
// Model A left them.
TEST_F(ModelSelectorTest, UnloadableLayoutStillSwitchesTheDatabase) {
    ModelSelector selector(store_, (root_ / "data").string(), (root_ / "program").string());
    ASSERT_TRUE(selector.SelectKeyboardModel(201, keyboards_, model_, view_));
    // 999 runs last, so the name and path checked after the loop are those of a type with no
    // entry.
    for (int type : {150, 160, 999}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(selector.SelectKeyboardModel(type, keyboards_, model_, view_));
        EXPECT_EQ(model_.device_type, type);
        EXPECT_EQ(model_.key_slots, (std::map<int, int>{{0x29, 3}}));  // the previous keys stay
        EXPECT_EQ(model_.page_flags, 0x47u);
        EXPECT_EQ(view_.keys[0], std::vector<std::string>{"Esc"});
        EXPECT_EQ(model_.firmware_url, "");
        EXPECT_EQ(model_.firmware_version, "1");
    }
    // No entry for the type: the name part of the file is empty.
    EXPECT_EQ(model_.name, "");
    EXPECT_EQ(store_.Path(), Db(""));
}

}  // namespace
}  // namespace kv
