/*
 * Follows the simulator's key stream over its control socket. Tick connects and sends the watch
 * request, retrying every 200 ms while down, and AddTo puts the socket into each poll round.
 * Readable splits newline-ended lines, expecting "ok" first, then grab-busy notices and key lines
 * for the key hook. Every close, refusal or overlong tail goes through Disconnect, which schedules
 * the next try.
 */
#include "driver/SimKeySource.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "driver/Log.h"
#include "wire/SimProtocol.h"

namespace kv::vhid {

namespace {
constexpr auto kRetry = std::chrono::milliseconds(200);
// An unterminated tail longer than this drops the connection.
constexpr size_t kMaxLine = 256;
}  // namespace

SimKeySource::SimKeySource(std::string folder, std::string keyboard, Hooks hooks)
    : path_(sim::ControlSocketPath(folder, keyboard)), hooks_(std::move(hooks)) {}

SimKeySource::~SimKeySource() {
    if (fd_ >= 0) ::close(fd_);
}

bool SimKeySource::ParseLine(const std::string& line, uint16_t* usage, bool* pressed) {
    unsigned long long seq = 0;
    long long t = 0;
    char what[8] = {};
    unsigned u = 0;
    int used = 0;
    // %n counts the consumed characters, so any text after the usage rejects the line, as does a
    // usage above 0xFFFF.
    if (std::sscanf(line.c_str(), "%llu %lld %7s %u%n", &seq, &t, what, &u, &used) != 4 ||
        used != static_cast<int>(line.size()) || u > 0xFFFF)
        return false;
    const std::string w = what;
    if (w != "press" && w != "release") return false;
    *usage = static_cast<uint16_t>(u);
    *pressed = w == "press";
    return true;
}

int SimKeySource::TimeoutMs() const {
    // While connected, answered or not, the socket wakes the loop and no timer is needed.
    if (fd_ >= 0) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(next_try_ - std::chrono::steady_clock::now());
    // An overdue retry gives 0, never a negative wait.
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

void SimKeySource::Tick() {
    const auto now = std::chrono::steady_clock::now();
    if (fd_ >= 0 || now < next_try_) return;
    // The retry time moves before the attempt, so a failed connect or send also waits 200 ms.
    next_try_ = now + kRetry;
    const int fd = sim::ConnectUnix(path_, SOCK_STREAM);
    if (fd < 0) {
        if (!said_waiting_) Say("waiting for the simulator keyboard at %s", path_.c_str());
        said_waiting_ = true;
        return;
    }
    static const char kRequest[] = "watch-keys\n";
    if (::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kRequest - 1)) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    answered_ = false;
    buffer_.clear();
}

void SimKeySource::ConnectNow(int timeout_ms) {
    Tick();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (fd_ >= 0 && !answered_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd pfd{fd_, POLLIN, 0};
        // On timeout or poll error the connection is left to the normal poll loop.
        if (left <= 0 || ::poll(&pfd, 1, static_cast<int>(left)) <= 0) return;
        Readable();
    }
}

void SimKeySource::AddTo(PollSet& set) {
    if (fd_ >= 0) set.Add(fd_, POLLIN, [this](short) { Readable(); });
}

void SimKeySource::Disconnect() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    next_try_ = std::chrono::steady_clock::now() + kRetry;
    if (answered_) {
        Say("simulator keyboard gone; reconnecting");
        // Only a watch that had been answered counts as lost, so refused attempts fire no hook.
        if (hooks_.lost) hooks_.lost();
    }
    answered_ = false;
    // A new connection starts as not busy until the simulator says otherwise.
    held_elsewhere_ = false;
}

void SimKeySource::Readable() {
    char buf[4096];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    // The read does not block: an interrupt or an empty socket keeps the connection, while zero
    // bytes or another error ends it.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) return Disconnect();
    buffer_.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = buffer_.find('\n')) != std::string::npos) {
        const std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        if (!answered_) {
            if (line != "ok") {
                Say("simulator refused watch-keys: %s", line.c_str());
                return Disconnect();
            }
            answered_ = true;
            said_waiting_ = false;
            Say("following the simulator keyboard at %s", path_.c_str());
            continue;
        }
        if (line == "grab-busy on" || line == "grab-busy off") {
            held_elsewhere_ = line == "grab-busy on";
            Say(held_elsewhere_ ? "another program holds the keyboard" : "the keyboard is free again");
            continue;
        }
        uint16_t usage = 0;
        bool pressed = false;
        // Lines that are neither notices nor valid key lines are skipped.
        if (ParseLine(line, &usage, &pressed) && hooks_.key) hooks_.key(usage, pressed);
    }
    if (buffer_.size() > kMaxLine) return Disconnect();
}

}  // namespace kv::vhid
