/*
 * Moves a parsed layout description into the KeyboardModel and onto the page pictures through
 * IModelView. Menu, firmware and light sections overwrite their model fields only when present.
 * The key tables, matrix and key list are emptied on every call and refilled from the Keyboard
 * section. LoadKeyboardLayout applies nothing when reading or parsing fails.
 */
#include "model/KeyboardModelLoader.h"

#include "model/TextNumbers.h"

namespace kv {
namespace {

// Pages carrying a keyboard picture; each is touched only when its bit is set in page_flags.
constexpr PicturePage kPictures[] = {kKeyPagePicture, kLightPagePicture, kSettingsPagePicture};

// Capability bit of a lighting mode that follows the screen's colours.
constexpr int kScreenColourMode = 0x400;

// Device types 200..299 get their live colours from nowhere: the live colour step runs only
// for types below 200, so a screen mode would show a lit page and a keyboard that never follows.
bool CanStreamScreenColours(int deviceType) { return deviceType < 200 || deviceType > 299; }

}  // namespace

void ApplyLayout(const LayoutDescription& layout, KeyboardModel& model, IModelView& view) {
    // 0x41 keeps the key page and the settings picture on. Macro and lighting join only when their
    // attribute is exactly 1, so tab 1 always ends visible here.
    if (layout.menu) {
        model.page_flags = 0x41;
        if (layout.menu->macro == 1) model.page_flags |= 0x02;
        if (layout.menu->light_mode == 1) model.page_flags |= 0x04;
        view.SetTabItemVisible(1, (model.page_flags & 0x01) != 0);
        view.SetTabItemVisible(2, (model.page_flags & 0x02) != 0);
        view.SetTabItemVisible(3, (model.page_flags & 0x04) != 0);
    }
    if (layout.firmware) {
        model.firmware_version = layout.firmware->version;
        model.firmware_file = layout.firmware->file;
        model.firmware_url = layout.firmware->url;
        // The button needs both a version and a file; a url alone does not show it.
        view.SetFirmwareButtonVisible(!model.firmware_version.empty() && !model.firmware_file.empty());
    }
    if (layout.light) {
        const LayoutLight& light = *layout.light;
        model.rgb_keyboard = light.rgb_keyboard == 1;
        model.default_mode = light.default_mode;
        model.default_brightness = light.default_brightness;
        model.default_speed = light.default_speed;
        view.SetBrightnessMax(light.brightness_max);
        view.SetSpeedMax(light.speed_max);
        model.light_modes.clear();
        for (const LightModeInfo& mode : light.modes) {
            // The filter reads model.device_type, so the model's identity must be set before the
            // layout is applied.
            if ((mode.attribute & kScreenColourMode) && !CanStreamScreenColours(model.device_type)) continue;
            model.light_modes.push_back(mode);
        }
    }

    // Emptied even without a Keyboard section, so a model without keys keeps no slots of the
    // previous model.
    model.key_slots.clear();
    model.light_slots.clear();
    model.matrix_rows = 0;
    model.matrix_cols = 0;
    model.key_matrix = KeyboardModel::EmptyMatrix();
    model.keys.clear();
    const uint32_t flags = model.page_flags;
    for (PicturePage page : kPictures) {
        if (flags & page) view.ClearItem(page);
    }

    if (!layout.keyboard) return;
    const LayoutPicture& picture = *layout.keyboard;
    model.matrix_rows = picture.row_count;
    model.matrix_cols = picture.col_count;
    // Right and bottom are exclusive edges: xpos 10 with width 400 gives left 10, right 410.
    model.picture_rect = KeyRect{picture.xpos, picture.ypos, SaturatedAdd(picture.xpos, picture.width),
                                 SaturatedAdd(picture.ypos, picture.height)};
    model.picture_image = picture.image;
    for (PicturePage page : kPictures) {
        if (!(flags & page)) continue;
        view.SetRect(page, model.picture_rect);
        view.SetKeyboardImage(page, "keyboard/" + picture.image);
        view.SetWidthAndHeight(page, picture.width, picture.height);
    }
    for (const KeyItem& key : picture.keys) {
        // A code listed twice keeps its last key's slot in both maps, while keys holds both
        // entries.
        model.key_slots[key.code] = key.key_index;
        model.light_slots[key.code] = key.key_index;
        // Keys outside the 8 x 32 matrix, such as the (-1, -1) of an empty row_col, get no cell. A
        // cell holds the code's low byte, so 0x1A4 is stored as 0xA4.
        if (key.row >= 0 && key.row < KeyboardModel::kMatrixRows && key.col >= 0 &&
            key.col < KeyboardModel::kMatrixCols) {
            model.key_matrix[key.row][key.col] = static_cast<uint8_t>(key.code & 0xFF);
        }
        model.keys.push_back(key);
        for (PicturePage page : kPictures) {
            if (flags & page) view.AddKeyItem(page, key.name, key.desc, key.code, key.rect, std::string());
        }
    }
}

bool LoadKeyboardLayout(const std::string& path, KeyboardModel& model, IModelView& view) {
    const std::optional<LayoutDescription> layout = LoadLayoutFile(path);
    if (!layout) return false;
    ApplyLayout(*layout, model, view);
    return true;
}

}  // namespace kv
