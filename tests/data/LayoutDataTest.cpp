/*
 * Loads every keyboard model in the shipped catalogue and checks its layout file. The loader must
 * fill the KeyboardModel and put the same number of keys on all three picture pages. Keys must
 * have distinct codes, report slots and matrix cells, and each code must be reachable from a
 * virtual key. Key rectangles must fit the picture at a clickable size without overlapping.
 * Together, the lighting modes must cover the capability bits expected for the model's device
 * type. LoadShippedLayouts supplies the parsed layouts for the last three tests, and
 * PictureRecorder takes the view's place during the full load.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/KeyCodes.h"
#include "model/KeyboardModelLoader.h"
#include "model/LayoutDescription.h"
#include "tests/data/ShippedData.h"

namespace kv {
namespace {

using testdata::BinDir;

// Highest key slot the legacy key-map and colour reports carry (positions 0..109).
constexpr int kLastReportSlot = 109;
// A key code that every model's key_slots must contain.
constexpr int kKeyCodeFn = 175;
// The 13 low bits 0x0001 through 0x1000; a mode attribute with any other bit fails, and the union
// of all modes must equal this mask, less kScreenColourBit for device types 200..299.
constexpr int kAllCapabilityBits = 0x1FFF;
// The one bit that device types 200..299 must leave out of their modes' union.
constexpr int kScreenColourBit = 0x400;

// Counts what the loader puts on each page's picture.
class PictureRecorder : public IModelView {
public:
    // Keys added to each page since it was last cleared; ClearItem resets the count to 0.
    std::map<uint32_t, int> keys_added;
    // Last image set on each page.
    std::map<uint32_t, std::string> images;

    // The calls the tests do not inspect do nothing.
    void SetTabItemVisible(int, bool) override {}
    void SetFirmwareButtonVisible(bool) override {}
    void SetBrightnessMax(int) override {}
    void SetSpeedMax(int) override {}
    void ClearItem(PicturePage page) override { keys_added[page] = 0; }
    void SetRect(PicturePage, const KeyRect&) override {}
    void SetKeyboardImage(PicturePage page, const std::string& image) override { images[page] = image; }
    void SetWidthAndHeight(PicturePage, int, int) override {}
    void AddKeyItem(PicturePage page, const std::string&, const std::string&, int, const KeyRect&,
                    const std::string&) override {
        ++keys_added[page];
    }
};

struct ShippedLayout {
    CatalogueEntry model;
    LayoutDescription layout;
};

// Models whose layout does not load are recorded as failures and left out, so the tests using this
// list check only layouts that parsed.
std::vector<ShippedLayout> LoadShippedLayouts() {
    testdata::CatalogueRecorder sink;
    const SoftwareConfig config = testdata::ReadShippedConfig(sink);
    std::vector<ShippedLayout> result;
    for (const auto& k : config.KeyboardList()) {
        auto layout = LoadLayoutFile(LayoutPath(BinDir(), k.device_info));
        EXPECT_TRUE(layout.has_value()) << "layout of " << k.name << " (" << k.device_info << ") does not load";
        if (layout) result.push_back({k, std::move(*layout)});
    }
    return result;
}

// Strict comparisons make the test half-open: rectangles that only share an edge do not overlap,
// e.g. left 0..40 against 40..80 gives false.
bool Overlap(const KeyRect& a, const KeyRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Virtual-key codes whose conversion gives this key code: a key nothing converts to could
// not be recorded in a macro or played back.
bool ReachableFromVirtualKey(int code) {
    // Tries all 256 virtual-key codes through VkToKeyCode and stops at the first match.
    for (int vk = 0; vk < 256; ++vk)
        if (VkToKeyCode(vk) == code) return true;
    return false;
}

TEST(ShippedLayouts, EveryModelLoadsIntoTheModelStateAndEveryPicture) {
    testdata::CatalogueRecorder sink;
    const SoftwareConfig config = testdata::ReadShippedConfig(sink);
    // The catalogue must list at least two models.
    ASSERT_GE(config.KeyboardList().size(), 2u);
    for (const auto& k : config.KeyboardList()) {
        SCOPED_TRACE(k.device_info);
        KeyboardModel model;
        PictureRecorder view;
        // A failed load ends the whole test, not just this model, since ASSERT returns from the
        // test body.
        ASSERT_TRUE(LoadKeyboardLayout(LayoutPath(BinDir(), k.device_info), model, view));

        EXPECT_EQ(model.page_flags, 0x47u) << "key, macro and lighting pages";
        EXPECT_GE(model.key_slots.size(), 104u);
        // The key page and the lighting page must cover the same slots.
        EXPECT_EQ(model.key_slots, model.light_slots);
        EXPECT_TRUE(model.key_slots.count(kKeyCodeFn));
        EXPECT_FALSE(model.firmware_version.empty());
        EXPECT_FALSE(model.firmware_file.empty());
        EXPECT_EQ(model.firmware_url.rfind("https://", 0), 0u) << model.firmware_url;
        EXPECT_EQ(model.firmware_url.back(), '/') << "the update check appends \"version\"";
        EXPECT_TRUE(model.rgb_keyboard);
        EXPECT_GT(model.matrix_rows, 0);
        EXPECT_GT(model.matrix_cols, 0);

        int cells = 0;
        for (const auto& row : model.key_matrix)
            for (uint8_t c : row) cells += c != KeyboardModel::kNoKey;
        EXPECT_EQ(cells, static_cast<int>(model.key_slots.size())) << "every key has its own matrix cell";

        for (uint32_t page : {kKeyPagePicture, kLightPagePicture, kSettingsPagePicture}) {
            // keys_added and images are read with operator[], so a page the loader never touched
            // reads as 0 or as empty and fails.
            EXPECT_EQ(view.keys_added[page], static_cast<int>(model.key_slots.size())) << "page " << page;
            const std::string& image = view.images[page];
            const std::string file = k.device_info + ".png";
            // The image path must end in "<device_info>.png" and be strictly longer, so a bare
            // file name with nothing in front fails.
            EXPECT_TRUE(image.size() > file.size() && image.compare(image.size() - file.size(), file.size(), file) == 0)
                << "page " << page << ": " << image;
        }
    }
}

TEST(ShippedLayouts, KeysHaveUniqueCodesSlotsAndMatrixCells) {
    for (const auto& [model, layout] : LoadShippedLayouts()) {
        SCOPED_TRACE(model.device_info);
        ASSERT_TRUE(layout.keyboard.has_value());
        const LayoutPicture& pic = *layout.keyboard;
        EXPECT_GE(pic.keys.size(), 104u);
        // The picture's grid must fit the model's fixed matrix size.
        EXPECT_LE(pic.row_count, KeyboardModel::kMatrixRows);
        EXPECT_LE(pic.col_count, KeyboardModel::kMatrixCols);

        std::set<int> codes, slots;
        std::set<std::pair<int, int>> cells;
        for (const KeyItem& key : pic.keys) {
            SCOPED_TRACE(key.desc);
            // insert().second is false on a repeat, so each code, slot and (row, col) cell may
            // occur only once in the picture.
            EXPECT_TRUE(codes.insert(key.code).second) << "code " << key.code << " twice";
            EXPECT_TRUE(slots.insert(key.key_index).second) << "slot " << key.key_index << " twice";
            EXPECT_GE(key.key_index, 0);
            // Slots must lie in 0..kLastReportSlot.
            EXPECT_LE(key.key_index, kLastReportSlot);
            EXPECT_TRUE(ReachableFromVirtualKey(key.code)) << "code " << key.code;
            EXPECT_FALSE(key.desc.empty());
            EXPECT_GE(key.row, 0);
            EXPECT_LT(key.row, pic.row_count);
            EXPECT_GE(key.col, 0);
            EXPECT_LT(key.col, pic.col_count);
            EXPECT_TRUE(cells.insert({key.row, key.col}).second) << "cell " << key.row << "#" << key.col << " twice";
        }
    }
}

TEST(ShippedLayouts, KeyRectanglesLieInsideThePictureWithoutOverlapping) {
    for (const auto& [model, layout] : LoadShippedLayouts()) {
        SCOPED_TRACE(model.device_info);
        ASSERT_TRUE(layout.keyboard.has_value());
        const LayoutPicture& pic = *layout.keyboard;
        EXPECT_EQ(pic.image, model.device_info + ".png");
        ASSERT_GT(pic.width, 0);
        ASSERT_GT(pic.height, 0);
        const auto& keys = pic.keys;
        for (size_t i = 0; i < keys.size(); ++i) {
            const KeyRect& r = keys[i].rect;
            EXPECT_GE(r.left, 0) << keys[i].desc;
            EXPECT_GE(r.top, 0) << keys[i].desc;
            // Right and bottom edges may equal the picture's width and height.
            EXPECT_LE(r.right, pic.width) << keys[i].desc;
            EXPECT_LE(r.bottom, pic.height) << keys[i].desc;
            // Nothing smaller than a letter key: a key has to be clickable.
            EXPECT_GE(r.right - r.left, 30) << keys[i].desc;
            EXPECT_GE(r.bottom - r.top, 30) << keys[i].desc;
            // Each pair of keys is compared once (j > i).
            for (size_t j = i + 1; j < keys.size(); ++j)
                EXPECT_FALSE(Overlap(r, keys[j].rect)) << keys[i].desc << " overlaps " << keys[j].desc;
        }
    }
}

TEST(ShippedLayouts, LightingModesCoverEveryCapability) {
    for (const auto& [model, layout] : LoadShippedLayouts()) {
        SCOPED_TRACE(model.device_info);
        ASSERT_TRUE(layout.light.has_value());
        const LayoutLight& light = *layout.light;

        int bits = 0;
        std::set<int> numbers, names;
        bool musicAlone = false;
        for (const LightModeInfo& m : light.modes) {
            // Collects the union of all mode attributes, which is checked against the expected
            // mask after the loop.
            bits |= m.attribute;
            // Mode numbers go to the keyboard less one, so 0 would wrap.
            EXPECT_GE(m.mode, 1);
            EXPECT_TRUE(numbers.insert(m.mode).second) << "mode " << m.mode << " twice";
            EXPECT_TRUE(names.insert(m.name).second) << "two modes share the name text " << m.name;
            EXPECT_EQ(m.attribute & ~kAllCapabilityBits, 0) << "mode " << m.mode;
            // Only a pure music mode is hidden on a wireless link, where no level reports flow.
            musicAlone = musicAlone || m.attribute == 0x200;
        }
        // Device types 200..299 have no live colour step to follow the screen with.
        const bool currentFamily = model.device_type >= 200 && model.device_type <= 299;
        // Device types 200..299 must set every capability bit except kScreenColourBit; all other
        // types must set all 13 bits.
        EXPECT_EQ(bits, currentFamily ? kAllCapabilityBits & ~kScreenColourBit : kAllCapabilityBits);
        EXPECT_TRUE(musicAlone);
        // The default mode must be one of the listed mode numbers.
        EXPECT_TRUE(numbers.count(light.default_mode)) << "default mode " << light.default_mode;
        EXPECT_GE(light.brightness_max, 1);
        EXPECT_GE(light.speed_max, 1);
        EXPECT_GE(light.default_brightness, 1);
        // Default brightness and speed must lie in 1..their maximums.
        EXPECT_LE(light.default_brightness, light.brightness_max);
        EXPECT_GE(light.default_speed, 1);
        EXPECT_LE(light.default_speed, light.speed_max);
    }
}

}  // namespace
}  // namespace kv
