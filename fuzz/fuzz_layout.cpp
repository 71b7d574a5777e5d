// Feeds arbitrary bytes to the layout reader and applies what it accepts to a model state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/KeyboardModelLoader.h"
#include "model/LayoutDescription.h"

namespace {

// Counts the key items that applying a layout adds; every other view call is accepted and ignored.
class CountingView : public kv::IModelView {
public:
    size_t keys = 0;
    void SetTabItemVisible(int, bool) override {}
    void SetFirmwareButtonVisible(bool) override {}
    void SetBrightnessMax(int) override {}
    void SetSpeedMax(int) override {}
    void ClearItem(kv::PicturePage) override {}
    void SetRect(kv::PicturePage, const kv::KeyRect&) override {}
    void SetKeyboardImage(kv::PicturePage, const std::string&) override {}
    void SetWidthAndHeight(kv::PicturePage, int, int) override {}
    void AddKeyItem(kv::PicturePage, const std::string&, const std::string&, int, const kv::KeyRect&,
                    const std::string&) override {
        ++keys;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto layout = kv::ParseLayout(bytes);
    // An input the reader refuses ends the run; only accepted layouts are applied.
    if (!layout) return 0;
    kv::KeyboardModel model;
    CountingView view;
    kv::ApplyLayout(*layout, model, view);
    // A layout with no keyboard section counts as zero keys.
    const size_t layoutKeys = layout->keyboard ? layout->keyboard->keys.size() : 0;
    size_t pages = 0;
    // Counts how many of the three page bits the model has set; flags 0x05 give 2.
    for (uint32_t bit : {0x01u, 0x04u, 0x40u}) pages += (model.page_flags & bit) != 0;
    // Each layout key must become exactly one model key and be added once on each page that is
    // set, so 10 keys on 2 pages give 20 items.
    if (model.keys.size() != layoutKeys || view.keys != layoutKeys * pages) std::abort();
    // There can't be more slots than keys, and the key slots must equal the light slots.
    if (model.key_slots.size() > layoutKeys || model.key_slots != model.light_slots) std::abort();
    return 0;
}
