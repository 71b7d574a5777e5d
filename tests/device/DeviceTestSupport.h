#pragma once
// What the device tests share: a keyboard simulator process in a temp folder with its report
// log, a database in a temp folder, and the main window's inputs as plain fields.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/HidKeyboard.h"
#include "device/JobSnapshot.h"
#include "device/PageBridge.h"
#include "store/ProfileStore.h"
#include "tests/support/TempDir.h"

namespace kv::test {

// One line of the simulator's report log.
struct LoggedReport {
    uint64_t seq = 0;
    int64_t t_us = 0;
    int interface_number = -1;
    std::string op;      // "write", "set-feature", "get-feature"
    std::string status;  // "ok", "ignored", "failed"
    std::vector<uint8_t> bytes;
    std::string what;
};

std::vector<uint8_t> Bytes(std::initializer_list<int> values);
std::string Hex(const std::vector<uint8_t>& bytes);

// keyvane-kbsim running keyboards in its own temp folder; ended and removed with the object.
class Kbsim {
public:
    Kbsim();
    ~Kbsim();
    Kbsim(const Kbsim&) = delete;
    Kbsim& operator=(const Kbsim&) = delete;

    // Starts one keyboard and waits until its control socket answers; extra options follow.
    bool Start(int model, int mode, const std::string& name = "kb0", const std::vector<std::string>& extra = {});
    const std::string& Folder() const { return folder_; }

    // A control command; the reply body (after "ok"), or "error ..." when it failed.
    std::string Command(const std::string& line, const std::string& name = "kb0") const;
    std::vector<LoggedReport> Log(const std::string& name = "kb0") const;
    // The log without the get-feature reads and failed attempts: what the keyboard took.
    std::vector<LoggedReport> Received(const std::string& name = "kb0") const;
    void ClearLog(const std::string& name = "kb0") const { Command("clear-log", name); }

private:
    TempDir dir_;
    std::string folder_;
    std::vector<pid_t> pids_;
};

// A HidKeyboard on the simulator backend with the shipped catalogue rows, opened, connected
// and set to device type `device_type` as the device refresh leaves it.
std::unique_ptr<HidKeyboard> OpenKeyboard(const Kbsim& sim, int device_type);

// A fresh database in a temp folder, removed with the object.
class TempStore {
public:
    TempStore();
    ~TempStore();
    ProfileStore& store() { return *store_; }

    // A macro with the given events (type 2 press / 3 release, virtual key, delay).
    struct Event {
        int type;
        int vk;
        int delay;
    };
    int AddMacro(int play_times, const std::vector<Event>& events);
    void Assign(int profile, int key_code, int kind, int value);

private:
    TempDir dir_;
    std::string root_;
    std::unique_ptr<ProfileStore> store_;
};

// The pages' selections as fields, and the lighting picture as the command sets colour it.
class TestHost : public ILightPicture {
public:
    TestHost() {
        bridge.SetPicture(this);
        bridge.AddReloadHandler([this] { ++reloads; });
    }

    int device_type = 201;
    int connection_mode = 0;
    int profile = 1;
    int layer = 0;
    int lighting_profile = 1;
    int light_mode = 1;
    int custom_set = 0;
    int tab = 3;
    uint32_t mode_flags = 0;
    MusicLevelSettings music;
    std::vector<KeyColour> picture;
    KeyboardModel model;
    std::map<int, uint32_t> coloured;  // SetKeyColour calls
    uint32_t all_keys_colour = 0;
    int light_mode_colour_calls = 0;
    int reloads = 0;
    // Updates run at once (there is no UI thread here).
    PageBridge bridge;

    // A job's snapshot of the fields; the bridge's board is brought up to date too.
    JobSnapshot Job() {
        Publish();
        JobSnapshot job;
        job.selections = bridge.Snapshot();
        job.model = std::make_shared<const KeyboardModel>(model);
        job.device_type = device_type;
        job.connection_mode = connection_mode;
        return job;
    }
    void Publish() {
        bridge.Board().Publish([this](Selections& s) {
            s.profile = profile;
            s.layer = layer;
            s.lighting_profile = lighting_profile;
            s.light_mode = light_mode;
            s.custom_set = custom_set;
            s.tab = tab;
            s.light_mode_flags = mode_flags;
            s.music = music;
            s.window_visible = true;
        });
    }

    void SetAllKeysColour(uint32_t colour) override { all_keys_colour = colour; }
    void SetKeyColour(int key_code, uint32_t colour) override { coloured[key_code] = colour; }
    void SetLightModeColor(int, int) override { ++light_mode_colour_calls; }
};

}  // namespace kv::test
