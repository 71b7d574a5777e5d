#pragma once
// Which keyboard model the window works with: the one used last at start, the one chosen on
// the home page, or the only one plugged in. Every change goes the way of the home page's
// choice (the model switch, job 4, a refresh that reloads the pages) and is remembered for
// the next start.
#include <functional>
#include <vector>

#include "app/ModelFollowRule.h"
#include "model/CatalogueEntry.h"

namespace kv {

class IJobQueue;
class Settings;

class ModelChoice {
public:
    // `switchModel` makes a device type current (waiting for a running job first).
    ModelChoice(Settings& settings, IJobQueue& jobs, std::function<void(int)> switchModel);

    // The model to start on: the one used last while the catalogue still has it, else
    // `catalogueFirst`. Makes it current.
    void Start(int catalogueFirst, const std::vector<CatalogueEntry>& keyboards);
    // The user's choice on the home page; false when it is already the current model.
    bool Choose(int current, int deviceType);
    // After a refresh found these device types; true when it moved to the plugged keyboard.
    bool Follow(int current, const std::vector<int>& present);

private:
    void SwitchTo(int deviceType);

    Settings& settings_;
    IJobQueue& jobs_;
    std::function<void(int)> switch_model_;
    ModelFollowRule rule_;
};

}  // namespace kv
