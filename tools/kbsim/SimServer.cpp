#include "tools/kbsim/SimServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/SimProtocol.h"

namespace kv {

namespace {

bool ParseInt(const std::string& s, long lo, long hi, long* out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

void SendAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

std::string KeyLine(const SimKeyEvent& k) {
    return std::to_string(k.seq) + " " + std::to_string(k.t_us) + " " + (k.press ? "press " : "release ") +
           std::to_string(k.usage) + "\n";
}

}  // namespace

SimServer::SimServer(std::string folder, SimKeyboard& keyboard) : folder_(std::move(folder)), keyboard_(keyboard) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

SimServer::~SimServer() {
    if (started_) {
        Unplug();
        ::unlink(sim::ControlSocketPath(folder_, keyboard_.Name()).c_str());
        ::unlink(sim::HidSocketPath(folder_, keyboard_.Name()).c_str());
    }
    for (int fd : key_watchers_) ::close(fd);
    for (int fd : {control_fd_, hid_fd_, wake_fd_})
        if (fd >= 0) ::close(fd);
}

bool SimServer::MakeListener(const std::string& path, int type, int* fd, std::string* error) {
    // Bound under a hidden name and renamed, so the socket appears ready to accept.
    std::string temp = folder_ + "/." + keyboard_.Name() + "." + std::to_string(::getpid()) + ".tmp";
    ::unlink(temp.c_str());
    sim::UnixAddress a(temp);
    int s = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (!a.ok || s < 0 || ::bind(s, a.get(), a.size()) != 0 || ::listen(s, 16) != 0 ||
        ::rename(temp.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
        if (s >= 0) ::close(s);
        ::unlink(temp.c_str());
        return false;
    }
    *fd = s;
    return true;
}

bool SimServer::Start(std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (!std::filesystem::is_directory(folder_)) {
        if (error) *error = "cannot create " + folder_ + ": " + (ec ? ec.message() : std::strerror(ENOTDIR));
        return false;
    }
    const std::string ctl = sim::ControlSocketPath(folder_, keyboard_.Name());
    int probe = sim::ConnectUnix(ctl, SOCK_STREAM);
    if (probe >= 0) {
        ::close(probe);
        if (error) *error = "a keyboard named " + keyboard_.Name() + " already runs in " + folder_;
        return false;
    }
    // Leftovers of a simulator that did not end cleanly.
    ::unlink(ctl.c_str());
    ::unlink(sim::HidSocketPath(folder_, keyboard_.Name()).c_str());
    RemoveEntries();
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0 || !MakeListener(sim::HidSocketPath(folder_, keyboard_.Name()), SOCK_SEQPACKET, &hid_fd_, error) ||
        !MakeListener(ctl, SOCK_STREAM, &control_fd_, error))
        return false;
    started_ = true;
    return true;
}

void SimServer::Stop() {
    stop_ = true;
    uint64_t one = 1;
    if (wake_fd_ >= 0) [[maybe_unused]]
        auto n = ::write(wake_fd_, &one, sizeof one);
}

std::vector<std::string> SimServer::EntryNames() const {
    std::vector<std::string> names;
    for (const auto& i : keyboard_.Interfaces()) {
        sim::InterfaceEntry e{keyboard_.Name(), keyboard_.Bluetooth(), keyboard_.Identity().vendor_id,
                              keyboard_.Identity().product_id, i.number};
        names.push_back(sim::EntryName(e));
    }
    return names;
}

void SimServer::WriteEntries() {
    for (const auto& i : keyboard_.Interfaces()) {
        sim::InterfaceEntry e{keyboard_.Name(), keyboard_.Bluetooth(), keyboard_.Identity().vendor_id,
                              keyboard_.Identity().product_id, i.number};
        sim::EntryContent c;
        c.path = sim::DevicePath(folder_, e);
        c.vendor_id = e.vendor_id;
        c.product_id = e.product_id;
        c.release = keyboard_.Identity().version;
        c.usage_page = i.usage_page;
        c.usage = i.usage;
        c.interface_number = i.number;
        std::string final_name = folder_ + "/" + sim::EntryName(e);
        std::string temp = folder_ + "/." + sim::EntryName(e) + ".tmp";
        {
            std::ofstream out(temp, std::ios::trunc);
            out << sim::FormatEntryContent(c);
        }
        ::rename(temp.c_str(), final_name.c_str());
    }
}

void SimServer::RemoveEntries() {
    for (const auto& name : EntryNames()) ::unlink((folder_ + "/" + name).c_str());
}

void SimServer::Plug() {
    std::lock_guard lock(plug_mutex_);
    if (keyboard_.Plugged()) return;
    keyboard_.SetPlugged(true);
    WriteEntries();
}

void SimServer::Unplug() {
    std::lock_guard plug_lock(plug_mutex_);
    keyboard_.SetPlugged(false);
    RemoveEntries();
    // Open handles die with the device, as on a real bus.
    {
        std::lock_guard lock(connections_mutex_);
        for (auto& c : connections_) ::shutdown(c->fd, SHUT_RDWR);
    }
    ReapConnections(true);
}

void SimServer::AcceptHid() {
    int fd = ::accept4(hid_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    Connection* raw = c.get();
    std::lock_guard lock(connections_mutex_);
    c->thread = std::thread([this, raw] { ServeHid(raw); });
    connections_.push_back(std::move(c));
}

void SimServer::ServeHid(Connection* c) {
    uint8_t msg[sim::kMaxMessage];
    uint8_t reply[sim::kMaxMessage];
    int interface_number = -1;
    for (;;) {
        ssize_t n = ::recv(c->fd, msg, sizeof msg, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        HidReply r;
        if (interface_number < 0) {
            if (msg[0] != sim::kOpOpen || n != 2 || !keyboard_.FindInterface(msg[1]) || !keyboard_.Plugged()) {
                r.result = -1;
                const char* text = "No such device";
                r.data.assign(text, text + std::strlen(text));
            } else {
                interface_number = msg[1];
                r.result = 0;
            }
        } else {
            r = keyboard_.Handle(interface_number, static_cast<char>(msg[0]),
                                 std::span<const uint8_t>(msg + 1, static_cast<size_t>(n - 1)));
        }
        if (r.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.delay_ms));
        sim::PutI32(reply, r.result);
        size_t len = std::min(r.data.size(), sizeof reply - 4);
        if (len) std::memcpy(reply + 4, r.data.data(), len);
        if (::send(c->fd, reply, 4 + len, MSG_NOSIGNAL) < 0) break;
        if (interface_number < 0) break;  // a refused open ends the connection
    }
    c->done = true;
}

void SimServer::ReapConnections(bool all) {
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(connections_mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished) {
        c->thread.join();
        ::close(c->fd);
    }
}

SimKeyEvent SimServer::PushKey(bool press, uint16_t usage) {
    SimKeyEvent k = keyboard_.PushKey(press, usage);
    NotifyKey(k);
    return k;
}

void SimServer::NotifyKey(const SimKeyEvent& k) {
    std::string line = KeyLine(k);
    std::lock_guard lock(watchers_mutex_);
    for (auto it = key_watchers_.begin(); it != key_watchers_.end();) {
        if (::send(*it, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(line.size())) {
            ::close(*it);
            it = key_watchers_.erase(it);
        } else {
            ++it;
        }
    }
}

std::string SimServer::Command(const std::vector<std::string>& w, int fd, bool* keep_open) {
    auto arg = [&](size_t i) { return i < w.size() ? w[i] : std::string(); };
    const std::string cmd = arg(0);
    long v = 0, count = 1;
    if (cmd == "state") return "ok\n" + keyboard_.StateJson() + "\n";
    if (cmd == "ping") {
        const auto& id = keyboard_.Identity();
        return "ok\n" + keyboard_.Name() + " model " + std::to_string(id.device_type) + " mode " +
               std::to_string(id.mode) + " " + sim::Hex4(id.vendor_id) + ":" + sim::Hex4(id.product_id) +
               (keyboard_.Plugged() ? " plugged" : " unplugged") + "\n";
    }
    if (cmd == "plug") {
        Plug();
        return "ok\n";
    }
    if (cmd == "unplug") {
        Unplug();
        return "ok\n";
    }
    if (cmd == "press" || cmd == "release") {
        if (w.size() != 2 || !ParseInt(w[1], 0, 0xFFFF, &v)) return "error usage: " + cmd + " <usage 0..65535>\n";
        SimKeyEvent k = PushKey(cmd == "press", static_cast<uint16_t>(v));
        return "ok\n" + KeyLine(k);
    }
    if (cmd == "fail-writes" || cmd == "fail-features") {
        if (w.size() != 2 || !ParseInt(w[1], 0, 1000000, &v)) return "error usage: " + cmd + " <count>\n";
        if (cmd == "fail-writes")
            keyboard_.FailWrites(static_cast<int>(v));
        else
            keyboard_.FailFeatures(static_cast<int>(v));
        return "ok\n";
    }
    if (cmd == "fail-read") {
        if (w.size() > 2 || (w.size() == 2 && !ParseInt(w[1], 0, 1000000, &count)))
            return "error usage: fail-read [count]\n";
        keyboard_.FailReads(static_cast<int>(count));
        return "ok\n";
    }
    if (cmd == "delay-reply") {
        if (w.size() < 2 || w.size() > 3 || !ParseInt(w[1], 0, 60000, &v) ||
            (w.size() == 3 && !ParseInt(w[2], 0, 1000000, &count)))
            return "error usage: delay-reply <ms> [count]\n";
        keyboard_.DelayReplies(static_cast<int>(v), static_cast<int>(count));
        return "ok\n";
    }
    if (cmd == "log" || cmd == "keys") {
        long since = 0;
        if (w.size() > 2 || (w.size() == 2 && !ParseInt(w[1], 0, LONG_MAX, &since)))
            return "error usage: " + cmd + " [after-seq]\n";
        std::string out = "ok\n";
        if (cmd == "log")
            for (const auto& e : keyboard_.LogSince(static_cast<uint64_t>(since)))
                out += SimKeyboard::FormatLogEntry(e) + "\n";
        else
            for (const auto& k : keyboard_.KeyEventsSince(static_cast<uint64_t>(since))) out += KeyLine(k);
        return out;
    }
    if (cmd == "clear-log") {
        keyboard_.ClearLog();
        return "ok\n";
    }
    if (cmd == "watch-keys") {
        // Answered and joined under one lock: no key line comes ahead of the reply, and none
        // pushed after the reply is missed.
        *keep_open = true;
        std::lock_guard lock(watchers_mutex_);
        SendAll(fd, "ok\n");
        key_watchers_.push_back(fd);
        return "";
    }
    if (cmd == "quit") {
        stop_ = true;
        return "ok\n";
    }
    return "error unknown command: " + cmd + "\n";
}

void SimServer::HandleControl(int listen_fd) {
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // One request line; a client that sends nothing within a second is dropped.
    std::string line;
    char buf[512];
    while (line.find('\n') == std::string::npos && line.size() < 4096) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    line = line.substr(0, line.find('\n'));
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    bool keep_open = false;
    std::string reply = words.empty() ? "error empty request\n" : Command(words, fd, &keep_open);
    SendAll(fd, reply);
    if (!keep_open) ::close(fd);
}

void SimServer::Run(int signal_fd) {
    while (!stop_) {
        pollfd p[4] = {{control_fd_, POLLIN, 0}, {hid_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {signal_fd, POLLIN, 0}};
        int n = ::poll(p, signal_fd >= 0 ? 4 : 3, 1000);
        if (n < 0 && errno != EINTR) break;
        if (n > 0) {
            if (p[1].revents & POLLIN) AcceptHid();
            if (p[0].revents & POLLIN) HandleControl(control_fd_);
            if (signal_fd >= 0 && (p[3].revents & POLLIN)) {
                signalfd_siginfo si{};
                if (::read(signal_fd, &si, sizeof si) == sizeof si) {
                    if (si.ssi_signo == SIGUSR1)
                        Plug();
                    else if (si.ssi_signo == SIGUSR2)
                        Unplug();
                    else
                        stop_ = true;
                }
            }
        }
        ReapConnections(false);
    }
}

}  // namespace kv
