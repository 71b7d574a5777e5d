/*
 * Drives one uhid virtual device through its character device. Opening or attaching sends the
 * create request, closing sends destroy before closing the descriptor, and each input report is a
 * single write. Poll handles one kernel event per call: output, LED and open state go to
 * callbacks, and get and set report requests are refused with EIO.
 */
#include "driver/UhidDevice.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>

#include "driver/UhidReportDescriptor.h"

namespace kv::vhid {
namespace {

std::string ErrnoText(const std::string& what, int err) {
    const char* name = strerrorname_np(err);
    // The symbolic errno name is appended only when strerrorname_np knows the number.
    return what + ": " + strerror(err) + (name ? std::string(" (") + name + ")" : std::string());
}

}  // namespace

UhidDevice::~UhidDevice() { Close(); }

bool UhidDevice::Open(std::string* error, const std::string& path) {
    // Any device already held is destroyed first, so one object drives at most one device.
    Close();
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = ErrnoText(path, errno);
        return false;
    }
    path_ = path;
    return Attach(fd, error);
}

bool UhidDevice::Attach(int fd, std::string* error) {
    // Attaching the descriptor already held keeps it; any other held one is destroyed first.
    if (fd_ != fd) Close();
    fd_ = fd;
    // Open sets the path beforehand; a bare descriptor is named "uhid" in messages.
    if (path_.empty()) path_ = "uhid";
    const uhid_event create = UhidReportDescriptor::CreateRequest();
    if (!Send(&create, sizeof(create), error)) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

void UhidDevice::Close() {
    if (fd_ < 0) return;
    uhid_event destroy{};
    destroy.type = UHID_DESTROY;
    Send(&destroy, sizeof(destroy), nullptr);
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

bool UhidDevice::WriteInput(uint8_t report_id, std::span<const uint8_t> payload, std::string* error) {
    if (fd_ < 0) {
        if (error) *error = "the virtual device is not open";
        return false;
    }
    const auto event = UhidReportDescriptor::InputRequest(report_id, payload);
    // InputRequest gives nothing for a report it cannot build, and the message names the id and
    // length.
    if (!event) {
        if (error)
            *error =
                "no input report " + std::to_string(report_id) + " of " + std::to_string(payload.size()) + " bytes";
        return false;
    }
    return Send(&*event, sizeof(*event), error);
}

bool UhidDevice::Send(const void* event, size_t bytes, std::string* error) {
    ssize_t n;
    do n = ::write(fd_, event, bytes);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (error) *error = ErrnoText("write " + path_, errno);
        return false;
    }
    // Interrupted writes are retried above; a partial write counts as an error.
    if (static_cast<size_t>(n) != bytes) {
        if (error) *error = "write " + path_ + ": short write";
        return false;
    }
    return true;
}

bool UhidDevice::Poll(int timeout_ms, const std::function<void(std::span<const uint8_t>)>& output, std::string* error,
                      const std::function<void(bool)>& opened, const std::function<void(uint8_t)>& leds) {
    if (fd_ < 0) {
        if (error) *error = "the virtual device is not open";
        return false;
    }
    pollfd pfd{fd_, POLLIN, 0};
    int ready;
    do ready = ::poll(&pfd, 1, timeout_ms);
    while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        if (error) *error = ErrnoText("poll " + path_, errno);
        return false;
    }
    // A timeout is not an error: nothing was read.
    if (ready == 0) return true;
    uhid_event event{};
    ssize_t n;
    do n = ::read(fd_, &event, sizeof(event));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (error) *error = ErrnoText("read " + path_, errno);
        return false;
    }
    if (n == 0) {
        if (error) *error = "read " + path_ + ": closed";
        return false;
    }
    switch (event.type) {
        case UHID_OUTPUT:
            // A report that is not taken as an output report may still be an LED report. The LED
            // hook is optional, but the output one is called unchecked.
            if (auto report = UhidReportDescriptor::OutputReport(event))
                output(*report);
            else if (auto lights = UhidReportDescriptor::LedReport(event); lights && leds)
                leds(*lights);
            break;
        case UHID_GET_REPORT: {
            uhid_event reply{};
            reply.type = UHID_GET_REPORT_REPLY;
            reply.u.get_report_reply.id = event.u.get_report.id;
            // Get and set report requests are answered with EIO, echoing the request id in the
            // reply.
            reply.u.get_report_reply.err = EIO;
            return Send(&reply, sizeof(reply), error);
        }
        case UHID_SET_REPORT: {
            uhid_event reply{};
            reply.type = UHID_SET_REPORT_REPLY;
            reply.u.set_report_reply.id = event.u.set_report.id;
            reply.u.set_report_reply.err = EIO;
            return Send(&reply, sizeof(reply), error);
        }
        case UHID_OPEN:
            // UHID_OPEN and UHID_CLOSE reach the optional opened hook as true and false.
            if (opened) opened(true);
            break;
        case UHID_CLOSE:
            if (opened) opened(false);
            break;
        default: break;  // start, stop: nothing to do
    }
    return true;
}

}  // namespace kv::vhid
