#pragma once
// vhidd with the simulator backend: the control socket, the key source and the virtual device
// around KeyFilter and VirtualReports, served from one thread until SIGINT or SIGTERM.
#include <sys/types.h>

#include <map>
#include <span>
#include <string>
#include <vector>

#include "driver/ControlServer.h"
#include "driver/KeyFilter.h"
#include "driver/ReportLog.h"
#include "driver/SimKeySource.h"
#include "driver/SimVirtualDevice.h"
#include "driver/VirtualReports.h"

namespace kv::vhid {

struct ServiceOptions {
    std::string simulator;  // the simulator folder
    std::string keyboard = "kb0";
    std::string socket;      // the control socket
    std::string report_log;  // where emitted input reports are logged
};

class VhidService {
public:
    explicit VhidService(ServiceOptions options);
    // Serves until SIGINT/SIGTERM; the process's exit code (0, or 1 when it could not start).
    int Run();

private:
    void SetTable(pid_t client, std::span<const TableEntry> entries);
    void Connected(pid_t client);
    void Closed(pid_t client);
    void Apply(const std::vector<FilterAction>& actions);
    void Emit(const std::vector<InputReport>& reports);
    void Emit(const std::optional<InputReport>& report);
    void Shutdown();

    ServiceOptions options_;
    std::map<pid_t, int> connections_;  // open connections per client, both sockets
    pid_t table_owner_ = 0;
    KeyFilter filter_;
    VirtualReports reports_;
    ReportLog log_;
    ControlServer control_;
    SimKeySource keys_;
    SimVirtualDevice device_;
};

}  // namespace kv::vhid
