/*
 * Serves one simulated keyboard over Unix sockets in a private folder. Run loops on one thread,
 * polling the control listener, the HID listener, an eventfd that Stop writes to and an optional
 * signalfd. Control requests are one text line each and are answered inline by Command, while each
 * HID connection gets a thread running ServeHid, which opens one interface and then passes reports
 * to SimKeyboard::Handle. Plug writes one entry file per interface for clients to find; Unplug
 * deletes them and then cancels and joins every HID connection. Control connections that ask for
 * watch-keys stay open and receive a line per key event.
 */
#include "tools/kbsim/SimServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "wire/SimProtocol.h"

namespace kv {

namespace {

// Base 0 accepts hex with 0x and octal with a leading 0, and the whole string must be a number
// within [lo, hi]: "0x10" gives 16, while "10ms" is refused.
bool ParseInt(const std::string& s, long lo, long hi, long* out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Sends until everything is out, retrying after EINTR; on an error or a closed peer the rest is
// dropped silently, and MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE.
void SendAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

// Formats one key event as "seq microseconds press|release usage", for example "7 5120033 press
// 4".
std::string KeyLine(const SimKeyEvent& k) {
    return std::to_string(k.seq) + " " + std::to_string(k.t_us) + " " + (k.press ? "press " : "release ") +
           std::to_string(k.usage) + "\n";
}

}  // namespace

SimServer::SimServer(std::string folder, SimKeyboard& keyboard) : folder_(std::move(folder)), keyboard_(keyboard) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

SimServer::~SimServer() {
    // Only a started server owns the socket names; Unplug also removes the entries and joins every
    // HID thread before the fds are closed.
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
    // Only the owner may connect: whoever can, can drive the keyboard. The folder is the
    // owner's alone, and the socket is made private before it gets its public name.
    if (!a.ok || s < 0 || ::bind(s, a.get(), a.size()) != 0 || ::chmod(temp.c_str(), 0600) != 0 ||
        ::listen(s, 16) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
        if (s >= 0) ::close(s);
        ::unlink(temp.c_str());
        return false;
    }
    *fd = s;
    return true;
}

bool SimServer::CheckFolder(const std::string& folder, std::string* error) {
    auto refuse = [&](const std::string& why) {
        if (error) *error = "refusing the simulator folder " + folder + ": " + why;
        return false;
    };
    std::error_code ec;
    const auto parent = std::filesystem::path(folder).parent_path();
    // Errors while making the parents are ignored here; mkdir below reports them.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return refuse(std::string("cannot create it: ") + std::strerror(errno));
    struct stat st {};
    // stat follows links, so the checks apply to what the name leads to.
    if (::stat(folder.c_str(), &st) != 0) return refuse(std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return refuse("it is not a folder");
    if (st.st_uid != ::geteuid())
        return refuse("it belongs to user " + std::to_string(st.st_uid) + ", not to you (user " +
                      std::to_string(::geteuid()) + ")");
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        char mode[8];
        // Prints the mode as four octal digits, for example 0775 for a group-writable folder.
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return refuse(std::string("group or others may write to it (mode ") + mode +
                      "); remove that (chmod go-w) or use a folder of your own");
    }
    return true;
}

void SimServer::RemoveLeftovers() {
    // Whatever a simulator of this name left when it was killed: its interface entries (of
    // any ids and bus) and half-written temporary files.
    const std::string& name = keyboard_.Name();
    std::error_code ec;
    // If the folder cannot be listed, nothing is removed.
    for (const auto& e : std::filesystem::directory_iterator(folder_, ec)) {
        const std::string file = e.path().filename().string();
        auto entry = sim::ParseEntryName(file);
        bool ours = entry && entry->keyboard == name;
        // Temporary files start with a dot and end in .tmp. The name between them is tried as an
        // entry name, and the name followed by a dot covers listener temp files, such as
        // ".kb1.4242.tmp" for keyboard kb1.
        if (!ours && file.starts_with("." + name) && file.ends_with(".tmp")) {
            // substr drops the leading dot and the trailing ".tmp", five characters in all.
            auto inner = sim::ParseEntryName(file.substr(1, file.size() - 5));
            ours = (inner && inner->keyboard == name) || file.starts_with("." + name + ".");
        }
        if (ours) ::unlink(e.path().c_str());
    }
}

bool SimServer::Start(std::string* error) {
    if (!CheckFolder(folder_, error)) return false;
    const std::string ctl = sim::ControlSocketPath(folder_, keyboard_.Name());
    // A successful connect means a live simulator owns the name; a failed one means any socket
    // file there is stale.
    int probe = sim::ConnectUnix(ctl, SOCK_STREAM);
    if (probe >= 0) {
        ::close(probe);
        if (error) *error = "a keyboard named " + keyboard_.Name() + " already runs in " + folder_;
        return false;
    }
    // Leftovers of a simulator that did not end cleanly.
    ::unlink(ctl.c_str());
    ::unlink(sim::HidSocketPath(folder_, keyboard_.Name()).c_str());
    RemoveLeftovers();
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0 || !MakeListener(sim::HidSocketPath(folder_, keyboard_.Name()), SOCK_SEQPACKET, &hid_fd_, error) ||
        !MakeListener(ctl, SOCK_STREAM, &control_fd_, error))
        return false;
    // Set only when every socket exists, so the destructor unlinks the names only after a full
    // start.
    started_ = true;
    return true;
}

void SimServer::Stop() {
    stop_ = true;
    // Writing 1 to the eventfd makes Run's poll return at once rather than at its 1000 ms timeout.
    uint64_t one = 1;
    if (wake_fd_ >= 0) [[maybe_unused]]
        auto n = ::write(wake_fd_, &one, sizeof one);
}

std::vector<std::string> SimServer::EntryNames() const {
    std::vector<std::string> names;
    for (const auto& i : keyboard_.Interfaces()) {
        // Built the same way as in WriteEntries, so RemoveEntries deletes exactly the names that
        // were written.
        sim::InterfaceEntry e{keyboard_.Name(), keyboard_.Bluetooth(), keyboard_.Identity().vendor_id,
                              keyboard_.Identity().product_id, i.number};
        names.push_back(sim::EntryName(e));
    }
    return names;
}

void SimServer::WriteEntries(std::chrono::milliseconds gap) {
    bool first = true;
    for (const auto& i : keyboard_.Interfaces()) {
        // The gap falls between interfaces, not before the first: four interfaces with a 50 ms gap
        // take 150 ms.
        if (!first && gap.count() > 0) std::this_thread::sleep_for(gap);
        first = false;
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
        c.extra_usages = i.extra_usages;
        const std::string final_name = folder_ + "/" + sim::EntryName(e);
        const std::string temp = folder_ + "/." + sim::EntryName(e) + ".tmp";
        const std::string text = sim::FormatEntryContent(c);
        // A fresh file of our own: never through a link someone placed under that name.
        ::unlink(temp.c_str());
        // O_EXCL and O_NOFOLLOW refuse any file or link that reappeared after the unlink.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            std::fprintf(stderr, "keyvane-kbsim: cannot create %s: %s\n", temp.c_str(), std::strerror(errno));
            // One interface failing does not stop the others from being published.
            continue;
        }
        bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        // The rename makes the complete file appear in one step, so readers never see a
        // half-written entry.
        if (!written || ::rename(temp.c_str(), final_name.c_str()) != 0) {
            std::fprintf(stderr, "keyvane-kbsim: cannot publish %s: %s\n", final_name.c_str(), std::strerror(errno));
            ::unlink(temp.c_str());
        }
    }
}

void SimServer::RemoveEntries() {
    for (const auto& name : EntryNames()) ::unlink((folder_ + "/" + name).c_str());
}

void SimServer::Plug(std::chrono::milliseconds gap) {
    // plug_mutex_ keeps Plug and Unplug from interleaving between the GUI, signals and control
    // commands.
    std::lock_guard lock(plug_mutex_);
    // Plugging an already plugged keyboard changes nothing and rewrites no entries.
    if (keyboard_.Plugged()) return;
    // The keyboard accepts opens before its entries appear, so a client that finds an entry can
    // open it.
    keyboard_.SetPlugged(true);
    // A negative gap means the server's configured interface gap.
    WriteEntries(gap.count() < 0 ? interface_gap_.load() : gap);
}

void SimServer::Unplug() {
    std::lock_guard plug_lock(plug_mutex_);
    // Unplugged first, so new opens and requests already fail while the entries and connections
    // are being removed.
    keyboard_.SetPlugged(false);
    RemoveEntries();
    // Open handles die with the device, as on a real bus.
    {
        std::lock_guard lock(connections_mutex_);
        for (auto& c : connections_) {
            {
                std::lock_guard cancel_lock(c->mutex);
                // cancel is set under the connection's mutex, so a ServeHid wait cannot miss it
                // between checking and sleeping.
                c->cancel = true;
            }
            // Wakes a delayed reply at once, and the shutdown makes a blocked recvmsg return 0.
            c->wake.notify_all();
            ::shutdown(c->fd, SHUT_RDWR);
        }
    }
    // Every connection is joined and closed, not only the finished ones.
    ReapConnections(true);
}

void SimServer::AcceptHid() {
    int fd = ::accept4(hid_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    // The raw pointer stays valid because connections_ owns the Connection until ReapConnections
    // has joined its thread.
    Connection* raw = c.get();
    std::lock_guard lock(connections_mutex_);
    c->thread = std::thread([this, raw] { ServeHid(raw); });
    connections_.push_back(std::move(c));
}

void SimServer::ServeHid(Connection* c) {
    // The first message must be kOpOpen plus one interface byte, and every later one is an op byte
    // followed by the report; each reply is a 4-byte result followed by data.
    uint8_t msg[sim::kMaxMessage];
    uint8_t reply[sim::kMaxMessage];
    int interface_number = -1;
    for (;;) {
        iovec io{msg, sizeof msg};
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        ssize_t n = ::recvmsg(c->fd, &m, 0);
        if (n < 0 && errno == EINTR) continue;
        // 0 means the peer closed, or Unplug shut the socket down.
        if (n <= 0) break;
        HidReply r;
        if (m.msg_flags & MSG_TRUNC) {
            // Refused whole: a cut report would reach the firmware as a different one.
            r.result = -1;
            const char* text = std::strerror(EMSGSIZE);
            r.data.assign(text, text + std::strlen(text));
        } else if (interface_number < 0) {
            // Any other first message is answered with -ENODEV. Example: a refused open sends -13
            // with the text for EACCES, and then the connection ends.
            const int opened = msg[0] == sim::kOpOpen && n == 2 ? keyboard_.Open(msg[1]) : -ENODEV;
            if (opened < 0) {
                r.result = opened;
                const char* text = std::strerror(-opened);
                r.data.assign(text, text + std::strlen(text));
            } else {
                interface_number = msg[1];
                r.result = 0;
            }
        } else {
            // n is at least 1 here; a bare op byte gives empty data, which Handle refuses.
            r = keyboard_.Handle(interface_number, static_cast<char>(msg[0]),
                                 std::span<const uint8_t>(msg + 1, static_cast<size_t>(n - 1)));
        }
        if (r.delay_ms > 0) {
            // A slow device; an unplug meanwhile ends the wait (and the connection) at once.
            std::unique_lock lock(c->mutex);
            // A true return means Unplug cancelled the wait, and the connection ends without a
            // reply.
            if (c->wake.wait_for(lock, std::chrono::milliseconds(r.delay_ms), [c] { return c->cancel; })) break;
        }
        sim::PutI32(reply, r.result);
        // Data longer than the message limit minus the 4-byte result is cut.
        size_t len = std::min(r.data.size(), sizeof reply - 4);
        if (len) std::memcpy(reply + 4, r.data.data(), len);
        if (::send(c->fd, reply, 4 + len, MSG_NOSIGNAL) < 0) break;
        if (interface_number < 0) break;  // a refused open ends the connection
    }
    // Marks the thread as finished for ReapConnections, which does the join.
    c->done = true;
}

void SimServer::ReapConnections(bool all) {
    // Connections are taken out under the lock but joined and closed after it is released, so
    // AcceptHid and Unplug are not held up while a thread winds down.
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
    // Recorded first, so a client that reads the keys after being notified finds the event.
    NotifyKey(k);
    return k;
}

void SimServer::NotifyKey(const SimKeyEvent& k) {
    std::lock_guard lock(watchers_mutex_);
    // While another program holds the keyboard, its keys go there and not to the watchers.
    if (!grab_busy_) NotifyWatchersLocked(KeyLine(k));
}

void SimServer::NotifyWatchersLocked(const std::string& line) {
    for (auto it = key_watchers_.begin(); it != key_watchers_.end();) {
        // Non-blocking: a watcher that cannot take the whole line at once is closed and dropped
        // rather than stalling key delivery. Callers must hold watchers_mutex_.
        if (::send(*it, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(line.size())) {
            ::close(*it);
            it = key_watchers_.erase(it);
        } else {
            ++it;
        }
    }
}

std::string SimServer::Command(const std::vector<std::string>& w, int fd, bool* keep_open) {
    // Missing words read as empty strings.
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
        // -1 leaves the gap to Plug's default.
        long gap = -1;
        bool deny = false;
        for (size_t i = 1; i < w.size(); ++i) {
            if (w[i] == "--deny-open")
                deny = true;
            else if (w[i] == "--interface-gap" && i + 1 < w.size() && ParseInt(w[i + 1], 0, 10000, &gap))
                ++i;
            else
                return "error usage: plug [--interface-gap MS] [--deny-open]\n";
        }
        // Refusing opens is switched on before plugging, so the first opens after the entries
        // appear are refused; plug never switches it off.
        if (deny) keyboard_.DenyOpen(true);
        Plug(std::chrono::milliseconds(gap));
        return "ok\n";
    }
    if (cmd == "deny-open") {
        if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return "error usage: deny-open on|off\n";
        keyboard_.DenyOpen(w[1] == "on");
        return "ok\n";
    }
    if (cmd == "grab-busy") {
        if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return "error usage: grab-busy on|off\n";
        std::lock_guard lock(watchers_mutex_);
        // Watchers hear only real changes, as "grab-busy on" or "grab-busy off".
        if (grab_busy_ != (w[1] == "on")) {
            grab_busy_ = w[1] == "on";
            NotifyWatchersLocked("grab-busy " + w[1] + "\n");
        }
        return "ok\n";
    }
    if (cmd == "unplug") {
        Unplug();
        return "ok\n";
    }
    if (cmd == "press" || cmd == "release") {
        // Example: "press 4" pushes usage 4 and replies with its key line.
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
        // count starts at 1, so "fail-read" alone fails one read.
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
        // 0 returns everything still retained, since sequences start at 1.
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
        SendAll(fd, grab_busy_ ? "ok\ngrab-busy on\n" : "ok\n");
        key_watchers_.push_back(fd);
        // Empty because the reply has already been sent; keep_open stops HandleControl from
        // closing the fd, which now belongs to key_watchers_.
        return "";
    }
    if (cmd == "quit") {
        // Run sees stop_ after this request and leaves its loop.
        stop_ = true;
        return "ok\n";
    }
    return "error unknown command: " + cmd + "\n";
}

void SimServer::HandleControl(int listen_fd) {
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // One request line of at most kMaxControlLine bytes within kControlTimeout; the keyboard
    // serves nothing else meanwhile, so a client that overruns either gets an error and is
    // dropped rather than the line being cut or waited for.
    constexpr size_t kMaxControlLine = 4096;
    constexpr auto kControlTimeout = std::chrono::seconds(3);
    // One deadline covers the whole line, not each read, so a client that dribbles bytes still
    // gets 3 seconds in all.
    const auto deadline = std::chrono::steady_clock::now() + kControlTimeout;
    std::string line;
    const char* fault = nullptr;
    char buf[512];
    while (line.find('\n') == std::string::npos) {
        if (line.size() > kMaxControlLine) {
            fault = "error request line longer than 4096 bytes\n";
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // Running out of time, before or during the wait, ends the read with an error reply.
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
            fault = "error no complete request line within 3 seconds\n";
            break;
        }
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // On a closed peer or a read error, reading stops, and whatever has arrived is taken as
        // the request even without a newline.
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    // A newline past byte 4096 that arrived in the last chunk read still makes the line too long.
    if (!fault && line.find('\n') > kMaxControlLine && line.find('\n') != std::string::npos)
        fault = "error request line longer than 4096 bytes\n";
    if (fault) {
        SendAll(fd, fault);
        ::close(fd);
        return;
    }
    // Only the first line counts; any bytes after the newline are dropped.
    line = line.substr(0, line.find('\n'));
    std::istringstream in(line);
    std::vector<std::string> words;
    // Words are split on any whitespace, so extra spaces do not matter.
    for (std::string w; in >> w;) words.push_back(w);
    bool keep_open = false;
    std::string reply = words.empty() ? "error empty request\n" : Command(words, fd, &keep_open);
    SendAll(fd, reply);
    if (!keep_open) ::close(fd);
}

void SimServer::Run(int signal_fd) {
    while (!stop_) {
        // The signal fd comes last, so polling only 3 entries leaves it out.
        pollfd p[4] = {{control_fd_, POLLIN, 0}, {hid_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {signal_fd, POLLIN, 0}};
        // The 1000 ms timeout means a stop_ set from another thread is seen, and finished
        // connections are reaped, at least once a second.
        int n = ::poll(p, signal_fd >= 0 ? 4 : 3, 1000);
        if (n < 0 && errno != EINTR) break;
        if (n > 0) {
            // HID accepts are served before a control request, which can block this thread for up
            // to 3 seconds.
            if (p[1].revents & POLLIN) AcceptHid();
            if (p[0].revents & POLLIN) HandleControl(control_fd_);
            if (signal_fd >= 0 && (p[3].revents & POLLIN)) {
                signalfd_siginfo si{};
                // SIGUSR1 plugs, SIGUSR2 unplugs, and any other signal read from the fd stops the
                // server.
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
        // Finished HID threads are joined on every turn, whether or not anything was ready.
        ReapConnections(false);
    }
}

}  // namespace kv
