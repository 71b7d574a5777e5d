#pragma once
// The device side as the program wires it, for tests that run whole jobs: a keyboard on a
// simulator folder with the shipped catalogue, presence, the queues, the page bridge, the
// current model and the worker.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/DeviceWorker.h"
#include "device/HidKeyboard.h"
#include "device/PageBridge.h"
#include "device/SimHidApi.h"
#include "model/CurrentModel.h"
#include "tests/support/ShippedCatalogue.h"
#include "tests/worker/RecordingWindow.h"

namespace kv::test {

struct WorkerRig {
    explicit WorkerRig(const std::string& simulatorDir)
        : keyboard(std::make_unique<SimHidApi>(simulatorDir)), presence(keyboard, jobs, window) {
        EXPECT_TRUE(ReadShippedCatalogue(config, keyboard));
        presence.SetModeList(config.ModeList());
    }

    void SetDeviceType(int type) {
        KeyboardModel m;
        m.device_type = type;
        model.Set(std::make_shared<const KeyboardModel>(m));
    }
    // Runs one refresh by hand, as the arrival of a keyboard would, and drops what it queued.
    void Refresh() {
        jobs.Push(DeviceWorker::kArrivalRefresh);
        worker.Step();
        jobs.Clear();
    }

    HidKeyboard keyboard;
    SoftwareConfig config;
    LockedQueue<int> jobs;
    RecordingWindow window;
    DevicePresence presence;
    PageBridge pages;
    CurrentModel model;
    DeviceWorker worker{presence, jobs, window, pages.Board(), model};
};

}  // namespace kv::test
