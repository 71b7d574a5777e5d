#pragma once
// What a page receives from the main window. Everything lives as long as the window.
#include <functional>

namespace kv {

class CurrentModel;
class IJobQueue;
class MDialog;
class ProfileStore;
class SelectionBoard;
class Settings;

struct PageContext {
    MDialog& window;
    IJobQueue& jobs;
    ProfileStore& store;
    // The current keyboard model; take a copy (Get) for as long as you need one model.
    const CurrentModel& model;
    Settings& settings;
    // Where the page publishes what the device jobs and the audio thread read from it.
    SelectionBoard& selections;
    // Closes or hides the secondary windows (menus, tips, dialogs).
    std::function<void()> close_popups;
};

}  // namespace kv
