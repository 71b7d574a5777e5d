/*
 * Makes a keyboard model current at start, on the user's choice or by following the plugged
 * keyboard. Start only calls the switch callback; Choose and Follow go through SwitchTo, which
 * also remembers the model in settings and queues two jobs.
 */
#include "app/ModelChoice.h"

#include <algorithm>

#include "platform/Settings.h"
#include "ui/IJobQueue.h"

namespace kv {

namespace {
// Job numbers pushed after every switch, this one first.
constexpr int kModelChosen = 4;
constexpr int kRefresh = 2;
}  // namespace

ModelChoice::ModelChoice(Settings& settings, IJobQueue& jobs, std::function<void(int)> switchModel)
    : settings_(settings), jobs_(jobs), switch_model_(std::move(switchModel)) {}

void ModelChoice::Start(int catalogueFirst, const std::vector<CatalogueEntry>& keyboards) {
    const int last = settings_.ReadDeviceType();
    // A stored value of 0 or below never counts as known, even if a catalogue entry has that
    // device type, so catalogueFirst is used.
    const bool known = std::any_of(keyboards.begin(), keyboards.end(),
                                   [&](const CatalogueEntry& k) { return last > 0 && k.device_type == last; });
    // Nothing is written to settings and no job is queued here.
    switch_model_(known ? last : catalogueFirst);
}

bool ModelChoice::Choose(int current, int deviceType) {
    if (deviceType == current) return false;
    SwitchTo(deviceType);
    return true;
}

bool ModelChoice::Follow(int current, const std::vector<int>& present) {
    const int next = rule_.Next(current, present);
    // The rule answers 0 when nothing should change.
    if (next == 0) return false;
    SwitchTo(next);
    return true;
}

void ModelChoice::SwitchTo(int deviceType) {
    // The refresh finds the new model's keyboard, and the pages reload from its store.
    switch_model_(deviceType);
    settings_.WriteDeviceType(deviceType);
    // The order matters: the model is switched and remembered before either job can run.
    jobs_.Push(kModelChosen);
    jobs_.Push(kRefresh);
}

}  // namespace kv
