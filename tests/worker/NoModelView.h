#pragma once
// The keyboard pictures and tab items a layout feeds, for tests that do not look at them.
#include <string>

#include "model/IModelView.h"

namespace kv::test {

struct NoModelView : IModelView {
    void SetTabItemVisible(int, bool) override {}
    void SetFirmwareButtonVisible(bool) override {}
    void SetBrightnessMax(int) override {}
    void SetSpeedMax(int) override {}
    void ClearItem(PicturePage) override {}
    void SetRect(PicturePage, const KeyRect&) override {}
    void SetKeyboardImage(PicturePage, const std::string&) override {}
    void SetWidthAndHeight(PicturePage, int, int) override {}
    void AddKeyItem(PicturePage, const std::string&, const std::string&, int, const KeyRect&,
                    const std::string&) override {}
};

}  // namespace kv::test
