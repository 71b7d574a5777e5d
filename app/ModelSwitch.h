#pragma once
// Changes the current keyboard model: between two device jobs, never under one, it switches
// the database and loads the layout into a new model that replaces the old one whole. The
// published selections then start from what the new database remembers.
#include <string>
#include <vector>

#include "model/CatalogueEntry.h"
#include "model/CurrentModel.h"
#include "model/IModelView.h"

namespace kv {

class DeviceWorker;
class ProfileStore;
class SelectionBoard;

class ModelSwitch {
public:
    ModelSwitch(ProfileStore& store, std::string dataRoot, std::string programDir, CurrentModel& model,
                DeviceWorker& worker, SelectionBoard& selections);

    // Waits for a running job to end first. Returns whether the layout was loaded.
    bool Select(int deviceType, const std::vector<CatalogueEntry>& keyboardList, IModelView& view);

private:
    ProfileStore& store_;
    std::string data_root_;
    std::string program_dir_;
    CurrentModel& model_;
    DeviceWorker& worker_;
    SelectionBoard& selections_;
};

}  // namespace kv
