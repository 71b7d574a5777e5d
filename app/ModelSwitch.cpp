/*
 * Pauses the device worker for the whole switch. ModelSelector switches the database and loads the
 * layout into a copy of the current model, and the copy replaces the model whole. The published
 * selections are then reset from the new database.
 */
#include "app/ModelSwitch.h"

#include <memory>

#include "app/ModelSelector.h"
#include "device/DeviceWorker.h"
#include "device/SelectionBoard.h"
#include "store/ProfileStore.h"

namespace kv {

ModelSwitch::ModelSwitch(ProfileStore& store, std::string dataRoot, std::string programDir, CurrentModel& model,
                         DeviceWorker& worker, SelectionBoard& selections)
    : store_(store),
      data_root_(std::move(dataRoot)),
      program_dir_(std::move(programDir)),
      model_(model),
      worker_(worker),
      selections_(selections) {}

bool ModelSwitch::Select(int deviceType, const std::vector<CatalogueEntry>& keyboardList, IModelView& view) {
    // The pause object lives until Select returns, so the publish below also happens with no job
    // running.
    const auto paused = worker_.Pause();
    // Fields the new layout leaves out keep their values, so the new model starts as a copy.
    KeyboardModel next = *model_.Get();
    const bool loaded =
        ModelSelector(store_, data_root_, program_dir_).SelectKeyboardModel(deviceType, keyboardList, next, view);
    // Published even when the layout failed to load: the copy then keeps the old layout with the
    // new device type and name, and firmware_url emptied.
    model_.Set(std::make_shared<const KeyboardModel>(std::move(next)));
    const int profile = store_.GetActiveProfile();
    const int lightMode = store_.GetActiveLightMode(1);
    selections_.Publish([&](Selections& s) {
        // A stored profile of 0 or below becomes 1 and a light mode of 0 or below becomes 0. The
        // layer always restarts at 0.
        s.profile = profile > 0 ? profile : 1;
        s.layer = 0;
        s.light_mode = lightMode > 0 ? lightMode : 0;
    });
    return loaded;
}

}  // namespace kv
