/*
 * Tails a report log on a background thread. Every 10 ms, Read picks up complete lines past the
 * saved offset and decodes keyboard reports into the set of held usages. On each new press of V it
 * runs wtype to send V, wrapped in Ctrl when left Ctrl is held in the same report. Held reads the
 * last set under the mutex, and the destructor stops and joins the thread.
 */
#include "tests/support/ReportLogKeyboard.h"

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/Spawn.h"

namespace kv::test {

namespace {
constexpr int kLeftCtrl = 0xE0;
constexpr int kV = 0x19;
}  // namespace

ReportLogKeyboard::ReportLogKeyboard(std::string log, std::vector<std::string> env)
    : log_(std::move(log)), env_(std::move(env)) {
    // Reports emitted before went elsewhere.
    std::error_code none;
    const auto size = std::filesystem::file_size(log_, none);
    // A missing log counts as empty, so every report written to it later is read.
    offset_ = none ? 0 : static_cast<long long>(size);
    thread_ = std::thread([this] { Run(); });
}

ReportLogKeyboard::~ReportLogKeyboard() {
    stop_ = true;
    thread_.join();
}

std::set<int> ReportLogKeyboard::Held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void ReportLogKeyboard::Run() {
    while (!stop_) {
        Read();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ReportLogKeyboard::Read() {
    std::ifstream in(log_);
    if (!in) return;
    in.seekg(offset_);
    for (std::string line; std::getline(in, line);) {
        // A last line with no newline yet is left for the next pass, since the offset is not
        // advanced past it.
        if (in.eof()) break;  // a line still being written
        offset_ += static_cast<long long>(line.size() + 1);
        // <seq> <t_us> <source> <report id> <payload hex>; report 1 is the keyboard's usage map.
        std::istringstream words(line);
        unsigned long long seq = 0, time = 0;
        std::string source, hex;
        int id = 0;
        // The hex holds 33 bytes. Byte 0 is skipped and bytes 1 to 32 form a 256-bit map where
        // usage = (byte-1)*8+bit. Example: usage 0x19 is byte 4, bit 1.
        if (!(words >> seq >> time >> source >> id >> hex) || id != 1 || hex.size() != 66) continue;
        std::set<int> held;
        for (int byte = 1; byte < 33; ++byte) {
            const int bits = std::stoi(hex.substr(static_cast<size_t>(byte) * 2, 2), nullptr, 16);
            for (int bit = 0; bit < 8; ++bit)
                if (bits & (1 << bit)) held.insert((byte - 1) * 8 + bit);
        }
        bool paste = false;
        {
            std::lock_guard lock(mutex_);
            // Only the edge counts: V must be held now but not in the previous report, so a key
            // held down pastes once.
            paste = held.count(kV) && !held_.count(kV);
            held_ = held;
        }
        if (!paste) continue;
        const bool ctrl = held.count(kLeftCtrl) > 0;
        std::vector<std::string> args = {"/usr/bin/wtype"};
        if (ctrl) args.insert(args.end(), {"-M", "ctrl"});
        args.insert(args.end(), {"-P", "v", "-p", "v"});
        if (ctrl) args.insert(args.end(), {"-m", "ctrl"});
        pid_t pid = SpawnQuiet(args, &env_);
        int status = 0;
        // Each wtype run is waited for, so presses go out one after another in log order.
        if (pid > 0) ::waitpid(pid, &status, 0);
        ++pastes_;
    }
}

}  // namespace kv::test
