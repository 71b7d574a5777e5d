#include "app/ModelSelector.h"

#include "model/KeyboardModelLoader.h"
#include "model/LayoutDescription.h"
#include "store/ProfileStore.h"

namespace kv {

ModelSelector::ModelSelector(ProfileStore& store, std::string dataRoot, std::string programDir)
    : store_(store), data_root_(std::move(dataRoot)), program_dir_(std::move(programDir)) {}

bool ModelSelector::SelectKeyboardModel(int deviceType, const std::vector<CatalogueEntry>& keyboardList,
                                        KeyboardModel& model, IModelView& view) {
    model.firmware_url.clear();

    std::string name;
    std::string layoutName;
    for (const CatalogueEntry& entry : keyboardList) {
        if (entry.device_type == deviceType) {
            name = entry.name;
            layoutName = entry.device_info;
            break;
        }
    }
    model.device_type = deviceType;

    // A connection left over from a failed creation counts as open too: keeping it would
    // make the new model write into the previous model's file.
    if (store_.Opened() || store_.IsOpen()) store_.Close();
    store_.OpenDeviceDatabase(data_root_, name);
    model.name = name;

    return LoadKeyboardLayout(LayoutPath(program_dir_, layoutName), model, view);
}

}  // namespace kv
