#pragma once
// Stands in for the kernel's input path in the Wayland tests. On a real machine the driver
// service's virtual keyboard is a uhid device that the kernel and libinput hand to the
// compositor like any keyboard. In the tests the service runs with its simulator backend,
// whose virtual device the headless compositor cannot see: this reads the keyboard reports
// the device emits (vhidd's report log) on a thread of its own and turns Ctrl+V into
// compositor key events through the virtual-keyboard protocol (wtype). A wtype keyboard lives
// for one run only, so the chord goes over whole when its last key goes down. The last report
// is kept, so a key left down shows.
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kv::test {

class ReportLogKeyboard {
public:
    // Reads the reports written to `log` from now on; `env` is wtype's (the compositor's).
    ReportLogKeyboard(std::string log, std::vector<std::string> env);
    ~ReportLogKeyboard();
    ReportLogKeyboard(const ReportLogKeyboard&) = delete;
    ReportLogKeyboard& operator=(const ReportLogKeyboard&) = delete;

    // The keyboard usages held in the last keyboard report.
    std::set<int> Held() const;
    // How many Ctrl+V went to the compositor.
    int Pastes() const { return pastes_.load(); }

private:
    void Run();
    void Read();

    std::string log_;
    std::vector<std::string> env_;
    long long offset_ = 0;
    mutable std::mutex mutex_;
    std::set<int> held_;
    std::atomic<int> pastes_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kv::test
