/*
 * Shared helpers for the device tests. Bytes and Hex build and print byte lists. Kbsim spawns
 * keyvane-kbsim processes into its own temp folder, sends control commands through KbsimControl
 * and parses the simulator's report log. OpenKeyboard builds a HidKeyboard on the SimHidApi
 * backend pointing at the same folder. TempStore opens a ProfileStore database in a temp folder
 * and writes macros and key assignments. A keyboard must be started before Command, Log or
 * OpenKeyboard can see it.
 */
#include "tests/device/DeviceTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "device/SimHidApi.h"
#include "tests/support/KbsimControl.h"
#include "tests/support/Spawn.h"
#include "wire/SimProtocol.h"

namespace kv::test {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    // Each int keeps only its low 8 bits, so 0x1FF and -1 both become 0xFF.
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* d = "0123456789ABCDEF";
    // Upper-case pairs separated by one space, e.g. {0x07, 0xFA} gives "07 FA"; an empty input
    // gives "".
    std::string s;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) s += ' ';
        s += d[bytes[i] >> 4];
        s += d[bytes[i] & 15];
    }
    return s;
}

// folder_ is built from dir_, which works because dir_ is declared first.
Kbsim::Kbsim() : dir_("kv-proto-sim"), folder_(dir_.path()) {}

Kbsim::~Kbsim() {
    // Ends every spawned process, including ones whose Start timed out, since the pid is stored
    // before the wait.
    for (pid_t pid : pids_) EndProcess(pid);
}

bool Kbsim::Start(int model, int mode, const std::string& name, const std::vector<std::string>& extra) {
    const std::string exe = std::string(KEYVANE_BIN_DIR) + "/keyvane-kbsim";
    std::vector<std::string> args{exe,
                                  "--simulator",
                                  folder_,
                                  "--model",
                                  std::to_string(model),
                                  "--mode",
                                  std::to_string(mode),
                                  "--name",
                                  name,
                                  "--config",
                                  std::string(KEYVANE_SOURCE_DIR) + "/data/config.xml"};
    // Extra options follow the fixed ones.
    args.insert(args.end(), extra.begin(), extra.end());
    const pid_t pid = SpawnQuiet(args);
    if (pid <= 0) return false;
    // Recorded before the wait so the destructor ends the process even if it never answers.
    pids_.push_back(pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Polls every 10 ms for up to 10 s; any reply that does not start with "error" means the
        // control socket is answering.
        if (Command("ping", name).rfind("error", 0) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string Kbsim::Command(const std::string& line, const std::string& name) const {
    const ToolResult r = KbsimControl(folder_, name).Send(line);
    // A negative code becomes "error no reply", any other nonzero code becomes "error " plus the
    // output, and success returns the output as is.
    return r.code == 0 ? r.out : "error " + (r.code < 0 ? std::string("no reply") : r.out);
}

std::vector<LoggedReport> Kbsim::Log(const std::string& name) const {
    // "<seq> <t_us> <interface> <op> <status> <hex bytes...> [-> <reply>] # <what>"
    std::vector<LoggedReport> out;
    std::istringstream in(Command("log", name));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        LoggedReport r;
        const auto hash = line.find(" # ");
        // Text after " # " becomes the description; without it hash stays npos and substr(0, npos)
        // keeps the whole line.
        if (hash != std::string::npos) r.what = line.substr(hash + 3);
        std::istringstream words(line.substr(0, hash));
        words >> r.seq >> r.t_us >> r.interface_number >> r.op >> r.status;
        std::string word;
        while (words >> word && word != "->") r.bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<LoggedReport> Kbsim::Received(const std::string& name) const {
    std::vector<LoggedReport> out;
    for (auto& r : Log(name))
        if (r.op != "get-feature" && r.status != "failed") out.push_back(std::move(r));
    return out;
}

std::unique_ptr<HidKeyboard> OpenKeyboard(const Kbsim& sim, int device_type) {
    auto keyboard = std::make_unique<HidKeyboard>(std::make_unique<SimHidApi>(sim.Folder()));
    // The shipped catalogue's rows.
    keyboard->AddSupportedDevice(0x4B56, 0x2010, "", 201, 0, "0003:4B56:2010");
    // All rows share one vendor id: pids 0x2010 through 0x2012 are device type 201 in modes 0, 1
    // and 2, and 0x1000 is type 100 in mode 0.
    keyboard->AddSupportedDevice(0x4B56, 0x2011, "", 201, 1, "0003:4B56:2011");
    keyboard->AddSupportedDevice(0x4B56, 0x2012, "", 201, 2, "0003:4B56:2012");
    keyboard->AddSupportedDevice(0x4B56, 0x1000, "", 100, 0, "0003:4B56:1000");
    // Closed and reopened after the rows are added, then marked connected and filtered to
    // device_type; the tests pass 0 to keep every type.
    keyboard->Close();
    keyboard->Open();
    keyboard->SetConnected(true);
    keyboard->SetSelectedDeviceType(device_type);
    return keyboard;
}

TempStore::TempStore() : dir_("kv-proto-db"), root_(dir_.path()) {
    // The db subfolder is created before the database is opened, and the root is passed with a
    // trailing slash.
    fs::create_directories(fs::path(root_) / "db");
    store_ = std::make_unique<ProfileStore>();
    store_->OpenDeviceDatabase(root_ + "/", "test");
    ProfileData p;
    p.name = "Profile 1";
    // Each fresh store starts with one profile named "Profile 1".
    store_->AddProfile(p);
}

TempStore::~TempStore() { store_.reset(); }

int TempStore::AddMacro(int play_times, const std::vector<Event>& events) {
    MacroData m;
    m.name = "M";
    m.play_times = play_times;
    m.delay_type = 1;
    // The id returned for the macro is stamped on each of its records.
    const int id = store_->AddMacroData(m);
    std::vector<MacroRecord> records;
    for (size_t i = 0; i < events.size(); ++i) {
        MacroRecord r;
        r.macro_id = id;
        r.type = events[i].type;
        // Records are numbered by their 0-based position in the event list.
        r.record_index = static_cast<int>(i);
        r.value = events[i].vk;
        r.delay_time = events[i].delay;
        records.push_back(r);
    }
    store_->SaveMacroRecords(records);
    return id;
}

void TempStore::Assign(int profile, int key_code, int kind, int value) {
    KeyMacroData k;
    k.profile = profile;
    k.key_code = key_code;
    k.macro_type = kind;
    k.macro_value = value;
    k.macro_value2 = value == 0 ? 1 : 0;  // a row with both values 0 would not be stored
    store_->SaveKeyAssignment(k);
}

}  // namespace kv::test
