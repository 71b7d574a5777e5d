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
#include "device/IDeviceHost.h"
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

// The main window's side, as fields.
class TestHost : public IDeviceHost {
public:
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
    std::map<int, uint32_t> coloured;  // SetPictureKeyColour calls
    uint32_t all_keys_colour = 0;
    int light_mode_colour_calls = 0;
    int reloads = 0;

    int CurrentDeviceType() const override { return device_type; }
    int CurrentConnectionMode() const override { return connection_mode; }
    int CurrentProfile() const override { return profile; }
    int CurrentLayer() const override { return layer; }
    int LightingProfile() const override { return lighting_profile; }
    int CurrentLightMode() const override { return light_mode; }
    int CustomSetIndex() const override { return custom_set; }
    int CurrentTab() const override { return tab; }
    uint32_t CurrentLightModeFlags() const override { return mode_flags; }
    MusicLevelSettings MusicSettings() const override { return music; }
    std::vector<KeyColour> PictureKeyColours() const override { return picture; }
    void SetAllPictureKeysColour(uint32_t colour) override { all_keys_colour = colour; }
    void SetPictureKeyColour(int key_code, uint32_t colour) override { coloured[key_code] = colour; }
    void SetLightModeColor(int, int) override { ++light_mode_colour_calls; }
    void ReloadPagesAfterReset() override { ++reloads; }
};

}  // namespace kv::test
