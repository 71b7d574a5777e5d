/*
 * Writes one text line per emitted input report to a file truncated on each Open. Lines are
 * numbered from 1 and stamped with steady-clock microseconds. After a failed write the log stops
 * without a word.
 */
#include "driver/ReportLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kv::vhid {

ReportLog::~ReportLog() {
    if (fd_ >= 0) ::close(fd_);
}

bool ReportLog::Open(const std::string& path, std::string* error) {
    const auto slash = path.rfind('/');
    // Only the last folder level is created, and its failure is ignored; open then reports the
    // error. A path like "/log" skips mkdir.
    if (slash != std::string::npos && slash > 0) ::mkdir(path.substr(0, slash).c_str(), 0700);
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0 && error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return fd_ >= 0;
}

std::string ReportLog::Line(uint64_t seq, int64_t t_us, const InputReport& report) {
    static const char* digits = "0123456789abcdef";
    std::string line = std::to_string(seq) + " " + std::to_string(t_us) + " " +
                       (report.source == InputReport::kProgram ? "program " : "passthrough ") +
                       std::to_string(report.report_id) + " ";
    for (uint8_t b : report.payload) {
        // Each byte becomes two lowercase hex digits, high nibble first: 0x4A gives "4a".
        line += digits[b >> 4];
        line += digits[b & 15];
    }
    return line + "\n";
}

void ReportLog::Append(const InputReport& report) {
    if (fd_ < 0) return;
    const auto t_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const std::string line = Line(++seq_, t_us, report);
    // One write per line with O_APPEND: a reader never sees half a line from us.
    if (::write(fd_, line.data(), line.size()) < 0) {
        ::close(fd_);
        // A failed write closes the log for good, so later Appends return at once.
        fd_ = -1;
    }
}

}  // namespace kv::vhid
