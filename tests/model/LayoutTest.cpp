/*
 * Tests the keyboard layout loader. ParseLayout turns device.info XML into a LayoutDescription,
 * and ParseRowCol and ParseRect read the packed attribute strings. ApplyLayout copies a
 * description into a KeyboardModel and drives an IModelView. LoadKeyboardLayout reads a file,
 * detects its encoding and applies it only when it parses. RecordingView turns every view call
 * into one text line, so a whole call sequence can be compared with a list of strings. The tests
 * pin which elements are found, how pages and tabs follow the menu flags, which model fields
 * survive a second load, and how broken or hostile input is handled.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/KeyboardModelLoader.h"
#include "model/LayoutDescription.h"
#include "model/Utf8.h"

namespace kv {
namespace {

// Records what the pictures, tabs, button and sliders were told, one line per call.
class RecordingView : public IModelView {
public:
    // Calls in the order they were made, e.g. "key 1 Esc|Escape|41|1,2,31,42|" for a key sent to
    // picture 1.
    std::vector<std::string> calls;

    void SetTabItemVisible(int item, bool visible) override { Add("tab " + N(item) + (visible ? " on" : " off")); }
    void SetFirmwareButtonVisible(bool visible) override { Add(std::string("firmware ") + (visible ? "on" : "off")); }
    void SetBrightnessMax(int max) override { Add("brightness_max " + N(max)); }
    void SetSpeedMax(int max) override { Add("speed_max " + N(max)); }
    void ClearItem(PicturePage page) override { Add("clear " + N(page)); }
    void SetRect(PicturePage page, const KeyRect& r) override { Add("rect " + N(page) + " " + R(r)); }
    void SetKeyboardImage(PicturePage page, const std::string& image) override {
        Add("image " + N(page) + " " + image);
    }
    void SetWidthAndHeight(PicturePage page, int w, int h) override {
        Add("size " + N(page) + " " + N(w) + "x" + N(h));
    }
    void AddKeyItem(PicturePage page, const std::string& name, const std::string& desc, int code, const KeyRect& r,
                    const std::string& icon) override {
        Add("key " + N(page) + " " + name + "|" + desc + "|" + N(code) + "|" + R(r) + "|" + icon);
    }

    // rfind from position 0 can only match at the start, so this counts calls beginning with
    // prefix, e.g. "key 1 " counts picture 1 keys but not picture 4 or 64 keys.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }

private:
    void Add(std::string s) { calls.push_back(std::move(s)); }
    static std::string N(int v) { return std::to_string(v); }
    // Writes left,top,right,bottom, the form KeyRect holds after ParseRect has added width and
    // height.
    static std::string R(const KeyRect& r) { return N(r.left) + "," + N(r.top) + "," + N(r.right) + "," + N(r.bottom); }
};

constexpr const char* kFullLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<device.info>
  <menu macro="1" light_mode="1"/>
  <function sleep_time="10"/>
  <firmware version="1.2" file="fw.bin" url="https://example.invalid/fw.bin"/>
  <light rgb_keyboard="1" default_mode="3" default_brightness="4" default_speed="2" brightness_max="5" speed_max="6">
    <info name="600" mode="1" attribute="0x7"/>
    <info name="601" mode="2" attribute="257"/>
  </light>
  <Keyboard xpos="10" ypos="20" width="800" height="300" image="kb.png" row_count="6" col_count="21">
    <KeyItems>
      <key code="29" name="Esc" desc="Escape" key_index="0" light_index="9" icon="x" row_col="0#0" rect="1#2#30#40"/>
      <key code="0x1E" name="1" desc="One" key_index="5" row_col="1#1" rect="40#50#30#30"/>
      <key code="1E" name="1b" desc="" key_index="7" row_col="3#12" rect="10#20#30#40"/>
      <key code="af" name="Fn" key_index="80" row_col="9#40" rect="0#0#1#1"/>
    </KeyItems>
  </Keyboard>
</device.info>
)";

// A failed parse is recorded as a test failure, but an empty description is still returned so the
// calling test can go on.
LayoutDescription MustParse(std::string_view text) {
    auto layout = ParseLayout(text);
    EXPECT_TRUE(layout.has_value());
    return layout.value_or(LayoutDescription{});
}

// "57" gives row 5 from the first character and column 57 from the last two. "12#3" gives row 1
// and column 0, and an empty string gives -1 for both.
TEST(LayoutText, RowColTakesFirstCharacterAndLastOneOrTwo) {
    struct Case {
        const char* text;
        RowCol expected;
    } cases[] = {
        {"3#7", {3, 7}}, {"3#12", {3, 12}}, {"9#40", {9, 40}}, {"0#0", {0, 0}}, {"5", {5, 5}},
        {"57", {5, 57}}, {"3-7", {3, 7}},   {"3#07", {3, 7}},  {"x#1", {0, 1}}, {"12#3", {1, 0}},
        {"3#x", {3, 0}}, {"3#-1", {3, -1}}, {"3é7", {3, 7}},   {"", {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseRowCol(c.text), c.expected);
    }
}

// Fields are left, top, width and height, stored as right = left + width and bottom = top +
// height, so "10#20#30#40" gives right 40 and bottom 60. With two fields the second is the height
// and top stays 0. With left at 2147483647 the expected right stays 2147483647 rather than a
// wrapped sum. Fields past the fourth are ignored.
TEST(LayoutText, RectIsLeftTopWidthHeight) {
    struct Case {
        const char* text;
        KeyRect expected;
    } cases[] = {
        {"10#20#30#40", {10, 20, 40, 60}},
        {"0#0#0#0", {0, 0, 0, 0}},
        {"10#20#30", {10, 20, 10, 50}},  // third separator missing: width 0, "30" is the height
        {"10#20", {10, 0, 10, 20}},
        {"", {0, 0, 0, 0}},
        {"#5#6#7", {0, 5, 6, 12}},
        {"-5#-6#10#10", {-5, -6, 5, 4}},
        {"2147483647#0#10#0", {2147483647, 0, 2147483647, 0}},
        {"1#2#3#4#5", {1, 2, 4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseRect(c.text), c.expected);
    }
}

TEST(LayoutLoad, FullFileFillsModelAndEveryEnabledPicture) {
    KeyboardModel model;
    RecordingView view;
    ApplyLayout(MustParse(kFullLayout), model, view);

    // 0x47 is the base 0x41 plus 2 for macro and 4 for light_mode, the bits
    // MenuDecidesPagesAndTabs shows one at a time.
    EXPECT_EQ(model.page_flags, 0x47u);
    EXPECT_EQ(model.firmware_version, "1.2");
    EXPECT_EQ(model.firmware_file, "fw.bin");
    EXPECT_EQ(model.firmware_url, "https://example.invalid/fw.bin");
    EXPECT_TRUE(model.rgb_keyboard);
    EXPECT_EQ(model.default_mode, 3);
    EXPECT_EQ(model.default_brightness, 4);
    EXPECT_EQ(model.default_speed, 2);
    ASSERT_EQ(model.light_modes.size(), 2u);
    EXPECT_EQ(model.light_modes[0].name, 600);
    EXPECT_EQ(model.light_modes[0].attribute, 0);  // decimal: "0x7" has the leading digit 0
    EXPECT_EQ(model.light_modes[1].mode, 2);
    EXPECT_EQ(model.light_modes[1].attribute, 257);
    EXPECT_EQ(model.matrix_rows, 6);
    EXPECT_EQ(model.matrix_cols, 21);

    // 1E and 0x1E are the same code 30; the second key's slot wins.
    EXPECT_EQ(model.key_slots, (std::map<int, int>{{0x29, 0}, {0x1E, 7}, {0xAF, 80}}));
    EXPECT_EQ(model.light_slots, model.key_slots);
    // Cells hold key codes at the row and column from row_col: "0#0" holds 0x29 and "1#1" holds
    // 0x1E.
    EXPECT_EQ(model.key_matrix[0][0], 0x29);
    EXPECT_EQ(model.key_matrix[1][1], 0x1E);
    EXPECT_EQ(model.key_matrix[3][12], 0x1E);
    // Counting every cell that differs from kNoKey proves no cell besides the three checked was
    // written.
    int used = 0;
    for (const auto& row : model.key_matrix)
        for (uint8_t cell : row) used += cell != KeyboardModel::kNoKey;
    EXPECT_EQ(used, 3);  // 9#40 lies outside the matrix
    ASSERT_EQ(model.keys.size(), 4u);
    // The third key's "10#20#30#40" becomes right 40 and bottom 60.
    EXPECT_EQ(model.keys[2].rect, (KeyRect{10, 20, 40, 60}));

    // The order pins ApplyLayout's sequence. First come the tabs, the firmware button and the two
    // maxima, then a clear for each enabled picture (1, 4 and 64 under flags 0x47). Then come
    // rect, image and size per picture, then each key sent to every picture in key order. The
    // keyboard rect is xpos and ypos plus width and height (10+800, 20+300), and the image gets
    // the keyboard/ prefix. Key codes appear in decimal, so "29" shows as 41.
    const std::vector<std::string> expected = {
        // clang-format off
        "tab 1 on", "tab 2 on", "tab 3 on", "firmware on", "brightness_max 5", "speed_max 6",
        "clear 1", "clear 4", "clear 64",
        "rect 1 10,20,810,320", "image 1 keyboard/kb.png", "size 1 800x300",
        "rect 4 10,20,810,320", "image 4 keyboard/kb.png", "size 4 800x300",
        "rect 64 10,20,810,320", "image 64 keyboard/kb.png", "size 64 800x300",
        "key 1 Esc|Escape|41|1,2,31,42|", "key 4 Esc|Escape|41|1,2,31,42|", "key 64 Esc|Escape|41|1,2,31,42|",
        "key 1 1|One|30|40,50,70,80|", "key 4 1|One|30|40,50,70,80|", "key 64 1|One|30|40,50,70,80|",
        "key 1 1b||30|10,20,40,60|", "key 4 1b||30|10,20,40,60|", "key 64 1b||30|10,20,40,60|",
        "key 1 Fn||175|0,0,1,1|", "key 4 Fn||175|0,0,1,1|", "key 64 Fn||175|0,0,1,1|",
        // clang-format on
    };
    EXPECT_EQ(view.calls, expected);
}

TEST(LayoutLoad, MenuDecidesPagesAndTabs) {
    struct Case {
        const char* menu;
        uint32_t flags;
        std::vector<std::string> tabs;
    } cases[] = {
        {R"(<menu macro="1"/>)", 0x43, {"tab 1 on", "tab 2 on", "tab 3 off"}},
        {R"(<menu light_mode="1"/>)", 0x45, {"tab 1 on", "tab 2 off", "tab 3 on"}},
        {R"(<menu macro="2" light_mode="yes"/>)", 0x41, {"tab 1 on", "tab 2 off", "tab 3 off"}},
        {"", 0x7F, {}},  // no menu: the previous flags stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        KeyboardModel model;
        RecordingView view;
        const std::string text =
            std::string("<device.info>") + c.menu +
            R"(<Keyboard><KeyItems><key code="4" row_col="0#1"/></KeyItems></Keyboard></device.info>)";
        ApplyLayout(MustParse(text), model, view);
        EXPECT_EQ(model.page_flags, c.flags);
        // The tab calls are the first ones made, so the first Count("tab ") entries are exactly
        // those. With no menu there are none.
        std::vector<std::string> tabs(view.calls.begin(), view.calls.begin() + view.Count("tab "));
        EXPECT_EQ(tabs, c.tabs);
        // Keys go only to the pictures the flags enable; the macro bit has no picture.
        EXPECT_EQ(view.Count("key 1 "), (c.flags & 1) ? 1 : 0);
        EXPECT_EQ(view.Count("key 4 "), (c.flags & 4) ? 1 : 0);
        EXPECT_EQ(view.Count("key 64 "), (c.flags & 0x40) ? 1 : 0);
    }
}

TEST(LayoutLoad, ElementsMustStandInOrder) {
    // firmware before menu is not found: the search continues after menu.
    auto layout = MustParse(
        R"(<device.info><firmware version="1" file="f"/><menu macro="1"/><light default_mode="2"/></device.info>)");
    // The order these cases pin is menu, function, firmware, light. Each element is looked for
    // only after the last one found.
    EXPECT_TRUE(layout.menu);
    EXPECT_FALSE(layout.firmware);
    EXPECT_TRUE(layout.light);
    // A missing element (function) leaves the position: firmware is found after menu, and
    // light, standing before firmware, is then not found.
    layout = MustParse(R"(<device.info><menu/><light default_mode="2"/><firmware version="1"/></device.info>)");
    EXPECT_TRUE(layout.firmware);
    EXPECT_FALSE(layout.light);
    // Names are case-sensitive; unknown elements and text are skipped.
    layout = MustParse(R"(<device.info>text<Menu/><other/><keyboard/><menu/></device.info>)");
    EXPECT_TRUE(layout.menu);
    // The lowercase keyboard does not match the Keyboard element, so no keyboard description is
    // made.
    EXPECT_FALSE(layout.keyboard);
    // info elements are taken in document order between other children.
    layout =
        MustParse(R"(<device.info><light><info mode="1"/><x/><info mode="2"/><info mode="3"/></light></device.info>)");
    ASSERT_TRUE(layout.light);
    // The x element between info children is skipped rather than ending the list, so all three
    // modes are read.
    ASSERT_EQ(layout.light->modes.size(), 3u);
    EXPECT_EQ(layout.light->modes[2].mode, 3);
}

TEST(LayoutLoad, FirmwareButtonNeedsVersionAndFileAndUrlIsNotKept) {
    KeyboardModel model;
    RecordingView view;
    // An empty file attribute turns the button off even though version is set, and both version
    // and url are still stored.
    ApplyLayout(MustParse(R"(<device.info><firmware version="2.0" file="" url="u"/></device.info>)"), model, view);
    EXPECT_EQ(view.calls.front(), "firmware off");
    EXPECT_EQ(model.firmware_version, "2.0");
    EXPECT_EQ(model.firmware_url, "u");

    // A model without firmware keeps version and file (the url is emptied by the selection).
    model.firmware_file = "old.bin";
    RecordingView second;
    ApplyLayout(MustParse(R"(<device.info><menu/></device.info>)"), model, second);
    EXPECT_EQ(model.firmware_version, "2.0");
    EXPECT_EQ(model.firmware_file, "old.bin");
    // With no firmware element there is no firmware call at all, not an "off" call.
    EXPECT_EQ(second.Count("firmware"), 0);
}

TEST(LayoutLoad, SectionsAbsentFromTheNewFileKeepTheirValues) {
    KeyboardModel model;
    RecordingView view;
    ApplyLayout(MustParse(kFullLayout), model, view);
    RecordingView second;
    // This file has only a menu, so flags become 0x43. Clears go to pictures 1 and 64 only, and
    // the light values from the first load remain.
    ApplyLayout(MustParse(R"(<device.info><menu macro="1"/></device.info>)"), model, second);
    EXPECT_EQ(model.page_flags, 0x43u);
    EXPECT_TRUE(model.rgb_keyboard);
    EXPECT_EQ(model.default_mode, 3);
    EXPECT_EQ(model.light_modes.size(), 2u);
    // The key tables are emptied whenever the root is found.
    EXPECT_TRUE(model.key_slots.empty());
    EXPECT_TRUE(model.keys.empty());
    EXPECT_EQ(model.matrix_rows, 0);
    EXPECT_EQ(model.key_matrix, KeyboardModel::EmptyMatrix());
    // Without a Keyboard element there are tabs and clears but no rect, image, size or key calls.
    EXPECT_EQ(second.calls, (std::vector<std::string>{"tab 1 on", "tab 2 on", "tab 3 off", "clear 1", "clear 64"}));

    // A light element without info children empties the mode list.
    ApplyLayout(MustParse(R"(<device.info><light/></device.info>)"), model, second);
    EXPECT_TRUE(model.light_modes.empty());
    // A light element without rgb_keyboard clears that flag, while an absent light element in the
    // load above kept it.
    EXPECT_FALSE(model.rgb_keyboard);
}

// Device types 200..299 have no live colour step, so a screen-colour mode (bit 0x400, alone
// or with other bits) is left out for them whatever the file lists; other types keep it.
TEST(LayoutLoad, ScreenModesAreLeftOutForTheCurrentFamily) {
    // Attributes 1024 and 1027 contain bit 0x400 and 3 and 512 do not, so types 200 to 299 keep
    // only modes 1 and 4.
    constexpr const char* kModes = R"(<device.info><light>
        <info name="1" mode="1" attribute="3"/>
        <info name="2" mode="2" attribute="1024"/>
        <info name="3" mode="3" attribute="1027"/>
        <info name="4" mode="4" attribute="512"/>
    </light></device.info>)";
    struct Case {
        int device_type;
        std::vector<int> modes;
    };
    // 199 against 200 and 299 against 300 pin both ends of the range.
    const Case cases[] = {
        {0, {1, 2, 3, 4}}, {100, {1, 2, 3, 4}}, {199, {1, 2, 3, 4}}, {200, {1, 4}},
        {201, {1, 4}},     {299, {1, 4}},       {300, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device_type);
        KeyboardModel model;
        model.device_type = c.device_type;
        RecordingView view;
        ApplyLayout(MustParse(kModes), model, view);
        std::vector<int> modes;
        for (const LightModeInfo& m : model.light_modes) modes.push_back(m.mode);
        EXPECT_EQ(modes, c.modes);
    }
}

class LayoutFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep folders of parallel runs and of separate tests apart.
        dir_ =
            std::filesystem::temp_directory_path() / ("kv_layout_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_ / "layouts");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const auto path = dir_ / "layouts" / (name + ".xml");
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Writes each code point as one 16-bit unit, low byte first unless bigEndian, after an
    // optional 0xFEFF mark in the same byte order. This holds only for characters that fit one
    // unit, as every character in these bodies does.
    static std::string Utf16(std::string_view utf8, bool bigEndian, bool bom) {
        std::string out;
        auto put = [&](char16_t u) {
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            out += bigEndian ? hi : lo;
            out += bigEndian ? lo : hi;
        };
        if (bom) put(0xFEFF);
        for (char32_t c : DecodeUtf8(utf8)) put(static_cast<char16_t>(c));
        return out;
    }

    std::filesystem::path dir_;
};

TEST_F(LayoutFileTest, EncodingsFromMarkOrDeclaration) {
    // Every case must yield the same UTF-8 name "Ação", whatever bytes the file holds.
    const std::string body =
        R"(<device.info><Keyboard><KeyItems><key code="4" name="Ação"/></KeyItems></Keyboard></device.info>)";
    // The accented letters are single bytes here and can be read only through the ISO-8859-1
    // declaration.
    const std::string latin1Body =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
        "<device.info><Keyboard><KeyItems><key code=\"4\" name=\"A\xE7\xE3o\"/></KeyItems></Keyboard></device.info>";
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"utf-8", body},
        {"utf-8 bom", "\xEF\xBB\xBF" + body},
        {"utf-16le bom", Utf16(body, false, true)},
        {"utf-16be bom", Utf16(body, true, true)},
        {"utf-16le declaration", Utf16(R"(<?xml version="1.0" encoding="UTF-16"?>)" + body, false, false)},
        {"utf-16be declaration", Utf16(R"(<?xml version="1.0" encoding="UTF-16"?>)" + body, true, false)},
        {"latin-1 declaration", latin1Body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyboardModel model;
        RecordingView view;
        ASSERT_TRUE(LoadKeyboardLayout(Write("enc", c.bytes), model, view));
        ASSERT_EQ(model.keys.size(), 1u);
        EXPECT_EQ(model.keys[0].name, "Ação");
    }
}

TEST_F(LayoutFileTest, UnusableFileChangesNothing) {
    KeyboardModel model;
    RecordingView view;
    // A good load comes first, so every failure below is compared with a filled model.
    ASSERT_TRUE(LoadKeyboardLayout(Write("good", kFullLayout), model, view));
    const KeyboardModel before = model;

    const std::pair<const char*, std::string> bad[] = {
        {"wrong root", R"(<config><menu macro="0"/></config>)"},
        {"malformed", R"(<device.info><menu macro="0"></device.info>)"},
        {"truncated", std::string(kFullLayout).substr(0, 300)},
        {"empty", ""},
        {"not xml", std::string("\x00\x01\x02 binary", 10)},
    };
    for (const auto& [what, bytes] : bad) {
        SCOPED_TRACE(what);
        RecordingView untouched;
        // A rejected file must make no view call and leave the slots, page flags and key list of
        // the good load in place.
        EXPECT_FALSE(LoadKeyboardLayout(Write("bad", bytes), model, untouched));
        EXPECT_TRUE(untouched.calls.empty());
        EXPECT_EQ(model.key_slots, before.key_slots);
        EXPECT_EQ(model.page_flags, before.page_flags);
        EXPECT_EQ(model.keys.size(), before.keys.size());
    }
    RecordingView untouched;
    EXPECT_FALSE(LoadKeyboardLayout((dir_ / "layouts" / "missing.xml").string(), model, untouched));
    // A directory path is rejected just like a missing file.
    EXPECT_FALSE(LoadKeyboardLayout((dir_ / "layouts").string(), model, untouched));  // a folder
    EXPECT_TRUE(untouched.calls.empty());
    EXPECT_EQ(model.key_slots, before.key_slots);
}

TEST(LayoutLoad, HostileDocumentsDoNotCrash) {
    std::string deep = "<device.info>";
    // 200000 nested levels that are never closed must be rejected, and the same depth once closed
    // must parse.
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    EXPECT_FALSE(ParseLayout(deep));  // unclosed
    for (int i = 0; i < 200000; ++i) deep += "</a>";
    deep += "</device.info>";
    EXPECT_TRUE(ParseLayout(deep));

    // 8 << 20 is 8 MiB of image text. The code is 100000 hex digits, far beyond int range, and is
    // expected to come out as 2147483647.
    const std::string huge = R"(<device.info><Keyboard image=")" + std::string(8 << 20, 'x') +
                             R"("><KeyItems><key code=")" + std::string(100000, 'f') +
                             R"("/></KeyItems></Keyboard></device.info>)";
    auto layout = ParseLayout(huge);
    ASSERT_TRUE(layout && layout->keyboard);
    EXPECT_EQ(layout->keyboard->image.size(), size_t{8} << 20);
    EXPECT_EQ(layout->keyboard->keys.at(0).code, 2147483647);

    // Entities are not expanded: a doctype with nested entities stays inert.
    const std::string laughs =
        R"(<?xml version="1.0"?><!DOCTYPE d [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">
        <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;">]><device.info><Keyboard image="&c;&c;&c;"><KeyItems><key name="&c;" code="&#x34;"/></KeyItems></Keyboard></device.info>)";
    // The document may be rejected or parsed. If it is parsed, the image must stay under 100
    // bytes, showing no expansion, and the character reference &#x34; must still give code 4.
    layout = ParseLayout(laughs);
    if (layout && layout->keyboard) {
        EXPECT_LT(layout->keyboard->image.size(), 100u);
        EXPECT_EQ(layout->keyboard->keys.at(0).code, 4);
    }
}

}  // namespace
}  // namespace kv
