#pragma once
// What a page receives from the main window. Everything lives as long as the window.
#include <functional>
#include <string>

namespace kv {

class CurrentModel;
class IJobQueue;
class IRemapTable;
class JobTable;
class MDialog;
class PageBridge;
class ProfileStore;
class Settings;

struct PageContext {
    MDialog& window;
    IJobQueue& jobs;
    ProfileStore& store;
    // The current keyboard model; take a copy (Get) for as long as you need one model.
    const CurrentModel& model;
    Settings& settings;
    // The device side: the worker's job table (register in IPage::Connect, before the worker
    // starts), and the bridge: the page publishes on `device.Board()` what the device jobs and
    // the audio thread read from it, and device threads post picture updates through it.
    JobTable& job_table;
    PageBridge& device;
    // The key filter: the current profile's rows after every change of them.
    IRemapTable& remap;
    // Closes or hides the secondary windows (menus, tips, dialogs).
    std::function<void()> close_popups;
    // Lets the user change pages, or not (while a macro is recorded).
    std::function<void(bool)> enable_tabs;
    // The driver service's control socket, where a macro's keys are recorded from; empty:
    // none (the recorder grabs the keyboard through the X server).
    std::string driver_socket;
};

}  // namespace kv
