#pragma once
// The controls that a model selection updates: the keyboard pictures of the key-assignment,
// lighting and settings pages, the tab items, the firmware-update button and the two
// lighting sliders. The main window implements it over its toolkit controls.
#include <cstdint>
#include <string>

#include "model/KeyboardModel.h"

namespace kv {

// Picture controls, named by their page_flags bit.
enum PicturePage : uint32_t {
    kKeyPagePicture = 0x01,
    kLightPagePicture = 0x04,
    kSettingsPagePicture = 0x40,
};

class IModelView {
public:
    virtual ~IModelView() = default;

    virtual void SetTabItemVisible(int item, bool visible) = 0;  // tab items 1, 2, 3
    virtual void SetFirmwareButtonVisible(bool visible) = 0;
    virtual void SetBrightnessMax(int max) = 0;
    virtual void SetSpeedMax(int max) = 0;

    // The keyboard picture of one page.
    virtual void ClearItem(PicturePage page) = 0;
    virtual void SetRect(PicturePage page, const KeyRect& rect) = 0;
    virtual void SetKeyboardImage(PicturePage page, const std::string& image) = 0;
    virtual void SetWidthAndHeight(PicturePage page, int width, int height) = 0;
    virtual void AddKeyItem(PicturePage page, const std::string& name, const std::string& desc, int code,
                            const KeyRect& rect, const std::string& icon) = 0;
};

}  // namespace kv
