#pragma once
// vhidd: the control socket and a backend (key source and virtual device) around KeyFilter and
// VirtualReports, served from one thread until SIGINT or SIGTERM.
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/ControlServer.h"
#include "driver/KeyFilter.h"
#include "driver/RecordingGate.h"
#include "driver/ReportLog.h"
#include "driver/SessionGate.h"
#include "driver/VhidBackend.h"
#include "driver/VirtualReports.h"

namespace kv::vhid {

struct ServiceOptions {
    std::string socket;      // the control socket
    std::string report_log;  // where emitted input reports are logged; empty: nowhere
    // Ends the service once no client has been connected and the key source has been absent
    // for this long (a simulator's service left behind); 0: never.
    int idle_exit_s = 0;
};

class VhidService {
public:
    using BackendFactory = std::function<std::unique_ptr<VhidBackend>(VhidBackend::Hooks)>;
    VhidService(ServiceOptions options, SessionGate gate, const BackendFactory& make_backend);
    // Serves until SIGINT/SIGTERM; the process's exit code (0, or 1 when it could not start).
    int Run();

private:
    void SetTable(pid_t client, std::span<const TableEntry> entries);
    // A key of the keyboard: to the recorder while one records, else through the key filter.
    void Key(uint16_t usage, bool pressed);
    uint32_t StartRecording(uint64_t connection, const ucred& peer);
    void StopRecording(uint64_t connection);
    // The keyboard is held while a table is set or a macro is recorded.
    void HoldKeyboard();
    void Connected(pid_t client);
    void Closed(pid_t client);
    // A client's output report for the virtual device; false when it is not one.
    bool Output(pid_t client, std::span<const uint8_t> report);
    void Apply(const std::vector<FilterAction>& actions);
    void Emit(const std::vector<InputReport>& reports);
    void Emit(const std::optional<InputReport>& report);
    void Pass(uint8_t channel, uint16_t usage, bool pressed);
    void Shutdown();
    // The seat's active session changed: nothing set or held for the old one stays, and its
    // user's connections go.
    void SeatChanged();
    GrabState Grab() const;

    ServiceOptions options_;
    SessionGate gate_;
    std::map<pid_t, int> connections_;  // open connections per client, both sockets
    pid_t table_owner_ = 0;
    KeyFilter filter_;
    RecordingGate recording_;
    VirtualReports reports_;
    ReportLog log_;
    ControlServer control_;
    std::unique_ptr<VhidBackend> backend_;
};

}  // namespace kv::vhid
