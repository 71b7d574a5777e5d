#pragma once
// Makes a keyboard model the current one: opens its database and loads its layout
// description into the model state and the keyboard pictures.
#include <string>
#include <vector>

#include "model/CatalogueEntry.h"
#include "model/IModelView.h"
#include "model/KeyboardModel.h"

namespace kv {

class ProfileStore;

class ModelSelector {
public:
    // dataRoot holds the db folder; programDir the layouts folder.
    ModelSelector(ProfileStore& store, std::string dataRoot, std::string programDir);

    // Selects the first model of keyboardList with this device type (none: empty name and
    // layout name). The database is switched even when the layout cannot be loaded; the
    // model state and pictures then keep what they had, apart from firmware_url, which is
    // always emptied. Returns whether the layout was loaded.
    bool SelectKeyboardModel(int deviceType, const std::vector<CatalogueEntry>& keyboardList, KeyboardModel& model,
                             IModelView& view);

private:
    ProfileStore& store_;
    std::string data_root_;
    std::string program_dir_;
};

}  // namespace kv
