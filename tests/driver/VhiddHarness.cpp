/*
 * Sets up, in a fresh temporary folder, a keyvane-kbsim in a `sim` subfolder with a control
 * client, then spawns vhidd with `--backend sim` on that folder, a control socket and a report log
 * under `run/`. The harness counts as ready only once the simulator is up and the socket answers
 * the service probe. Tests drive physical keys through the control client and read results back
 * from the report log, which `Log` parses and `LogAfter` polls. `KeyboardHex` builds the expected
 * payload text for those comparisons.
 */
#include "tests/driver/VhiddHarness.h"

#include <sys/stat.h>

#include <csignal>

#include <fstream>
#include <sstream>

#include "driver/ServiceProbe.h"
#include "tests/support/Spawn.h"

namespace kv::test {

std::string VhiddHarness::Vhidd() { return std::string(KEYVANE_BIN_DIR) + "/vhidd"; }
std::string VhiddHarness::Vhidctl() { return std::string(KEYVANE_BIN_DIR) + "/vhidctl"; }

VhiddHarness::VhiddHarness(std::vector<std::string> extra)
    : dir_("kv-vhidd"),
      sim_(dir_.path() + "/sim"),
      socket_(dir_.path() + "/run/vhidflt"),
      log_(dir_.path() + "/run/reports.log") {
    ::mkdir(sim_.c_str(), 0700);
    kbsim_ = std::make_unique<KbsimProcess>(sim_, 201, 0);
    control_ = std::make_unique<KbsimControl>(sim_);
    // Without a simulator, vhidd is never spawned, so `ready_` stays false and `pid_` stays -1.
    if (!kbsim_->Ready()) return;
    std::vector<std::string> args{Vhidd(),    "--backend", "sim",          "--simulator", sim_,
                                  "--socket", socket_,     "--report-log", log_};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = SpawnQuiet(args);
    // Ready needs a successful spawn and the socket answering within `WaitUntil`'s limit;
    // otherwise the fixtures' `SetUp` fails.
    ready_ = pid_ > 0 && WaitUntil([&] { return vhid::ServiceProbe::Probe(socket_) == vhid::ServiceProbe::kAnswers; });
}

VhiddHarness::~VhiddHarness() { Stop(); }

void VhiddHarness::Stop() {
    // vhidd is ended before the simulator it is attached to.
    EndProcess(pid_);
    if (kbsim_) kbsim_->Stop();
}

bool VhiddHarness::RestartKbsim(bool crash) {
    // Killed outright it leaves its sockets behind; the next one of the name takes them over.
    if (crash) ::kill(kbsim_->Pid(), SIGKILL);
    kbsim_.reset();
    // The new simulator gets the same folder and arguments, so vhidd finds it again under the old
    // name.
    kbsim_ = std::make_unique<KbsimProcess>(sim_, 201, 0);
    return kbsim_->Ready();
}

bool VhiddHarness::Key(const std::string& press_or_release, int usage) const {
    return control_->Send(press_or_release + " " + std::to_string(usage)).code == 0;
}

bool VhiddHarness::SimCommand(const std::string& command) const { return control_->Send(command).code == 0; }

std::vector<LoggedReport> VhiddHarness::Log() const {
    std::vector<LoggedReport> out;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        LoggedReport r;
        int64_t t_us = 0;
        // The time field is read but not kept; a line lacking any of the five fields is skipped
        // and not counted.
        if (words >> r.seq >> t_us >> r.source >> r.report_id >> r.hex) out.push_back(r);
    }
    return out;
}

std::vector<LoggedReport> VhiddHarness::LogAfter(size_t after, size_t at_least) const {
    std::vector<LoggedReport> all;
    WaitUntil([&] {
        all = Log();
        return all.size() >= after + at_least;
    });
    // If the wait times out, this returns what did arrive after `after`, which may be fewer than
    // `at_least` or none, so callers check the size.
    if (all.size() <= after) return {};
    return {all.begin() + static_cast<std::ptrdiff_t>(after), all.end()};
}

std::string KeyboardHex(const std::vector<int>& usages) {
    // Byte 0 stays zero, and bytes 1..32 form a bitmap of usages 0..255: usage u sets bit u%8 of
    // byte 1+u/8. For example, 0xE1 (225) sets 0x02 in byte 29. The result is always 66 hex
    // digits.
    uint8_t payload[33] = {};
    for (int u : usages) payload[1 + u / 8] |= static_cast<uint8_t>(1 << (u % 8));
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : payload) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

}  // namespace kv::test
