#pragma once
// Every input report the virtual device emits, one line each, flushed per line:
// "<seq> <t_us> program|passthrough <report id> <payload hex>".
#include <cstdint>
#include <string>

#include "driver/VirtualReports.h"

namespace kv::vhid {

class ReportLog {
public:
    ~ReportLog();
    // Starts the log afresh at path (its folder is created, mode 0700, when missing).
    bool Open(const std::string& path, std::string* error);
    void Append(const InputReport& report);
    static std::string Line(uint64_t seq, int64_t t_us, const InputReport& report);

private:
    int fd_ = -1;
    uint64_t seq_ = 0;
};

}  // namespace kv::vhid
