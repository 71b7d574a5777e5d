/*
 * Runs vhidd on one thread. The constructor routes the control socket's callbacks and the
 * backend's hooks to the same handlers. Run polls signals, the seat gate, the key source, the
 * control socket and the virtual device until a signal, a poll error or the idle limit ends it.
 * Keys from the backend go through recording_ or filter_; filter actions either go to the table's
 * program through control_ or become pass-through reports, and every report reaches the backend,
 * and the report log, through Emit. connections_ and table_owner_ tie a client's table and held
 * reports to its pid, so they are dropped when its last connection closes or the seat changes.
 */
#include "driver/VhidService.h"

#include <fcntl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "driver/LocalSocket.h"
#include "driver/Log.h"

namespace kv::vhid {

// Both sources report connects, closes, output reports and peers to the same handlers, so
// connections_ counts a pid's connections on either socket and one gate decides for both.
VhidService::VhidService(ServiceOptions options, SessionGate gate, const BackendFactory& make_backend)
    : options_(std::move(options)),
      gate_(std::move(gate)),
      control_({[this](pid_t c, std::span<const TableEntry> e) { SetTable(c, e); }, [this](pid_t c) { Connected(c); },
                [this](pid_t c) { Closed(c); }, [this](const ucred& peer) { return gate_.Allows(peer); },
                [this](pid_t c, std::span<const uint8_t> report) { return Output(c, report); },
                [this] { return Grab(); },
                [this](uint64_t connection, const ucred& peer) { return StartRecording(connection, peer); },
                [this](uint64_t connection) { StopRecording(connection); }}) {
    VhidBackend::Hooks hooks;
    hooks.key = [this](uint16_t usage, bool pressed) { Key(usage, pressed); };
    hooks.pass = [this](uint8_t channel, uint16_t usage, bool pressed) { Pass(channel, usage, pressed); };
    // The key source is gone, so every key the filter still holds is released through Apply.
    hooks.lost = [this] { Apply(filter_.ReleaseAllHeld()); };
    hooks.output = [this](pid_t c, std::span<const uint8_t> report) { return Output(c, report); };
    hooks.client_connected = [this](pid_t c) { Connected(c); };
    hooks.client_closed = [this](pid_t c) { Closed(c); };
    hooks.allowed = [this](const ucred& peer) { return gate_.Allows(peer); };
    backend_ = make_backend(std::move(hooks));
}

// The filter's actions for the new table are applied before HoldKeyboard, which reads the new
// table size; an empty table leaves no owner, so that pid's later close clears nothing.
void VhidService::SetTable(pid_t client, std::span<const TableEntry> entries) {
    Apply(filter_.SetTable(entries));
    HoldKeyboard();
    table_owner_ = entries.empty() ? 0 : client;
    VHID_TRACE("table of %zu keys from pid %d", filter_.TableSize(), static_cast<int>(client));
}

// Both calls go out on every change; TableActive stays true with an empty table as long as a
// recording runs.
void VhidService::HoldKeyboard() {
    backend_->Recording(recording_.Recording());
    backend_->TableActive(filter_.TableSize() > 0 || recording_.Recording());
}

void VhidService::Key(uint16_t usage, bool pressed) {
    // filter_.Holds tells the gate whether the filter currently holds this usage down, so the
    // route can depend on it.
    switch (recording_.OnKey(usage, pressed, filter_.Holds(usage))) {
        case RecordingGate::Route::kFilter: return Apply(filter_.OnKey(usage, pressed));
        case RecordingGate::Route::kDrop: return;
        case RecordingGate::Route::kRecord: {
            // Recorded keys carry a steady_clock time in microseconds, which does not jump when
            // the wall clock is set.
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
            control_.SendRecorded(recording_.Recorder(), {usage, 7, pressed, static_cast<uint64_t>(us)});
            return;
        }
    }
}

// Returns 0 on success, else an errno code: EPERM when the peer no longer passes the gate, EBUSY
// when recording_ refuses to start.
uint32_t VhidService::StartRecording(uint64_t connection, const ucred& peer) {
    // The connection passed the gate when it came; the seat may have moved on since.
    if (!gate_.Allows(peer)) return EPERM;
    if (!recording_.Start(connection)) return EBUSY;
    HoldKeyboard();
    VHID_TRACE("recording for pid %d", static_cast<int>(peer.pid));
    return 0;
}

void VhidService::StopRecording(uint64_t connection) {
    // A stop that recording_ does not accept for this connection changes nothing, and the keyboard
    // stays as held.
    if (!recording_.Stop(connection)) return;
    HoldKeyboard();
    VHID_TRACE("recording stopped");
}

// Called once per connection on either socket; a pid with two open connections counts 2.
void VhidService::Connected(pid_t client) { ++connections_[client]; }

void VhidService::Closed(pid_t client) {
    auto it = connections_.find(client);
    // Unknown pids are ignored, and only the pid's last close goes on: with a count of 2 the first
    // close leaves 1 and returns.
    if (it == connections_.end() || --it->second > 0) return;
    connections_.erase(it);
    // The client is gone: nothing it set or held may outlive it.
    if (table_owner_ == client) {
        Apply(filter_.Clear());
        HoldKeyboard();
        // Comes after Apply, so it also covers what the clear's actions just handed to control_.
        control_.DropPending();
        table_owner_ = 0;
        VHID_TRACE("pid %d gone; table cleared", static_cast<int>(client));
    }
    // Runs for every client, table owner or not, so reports it set through the device node are let
    // go while other clients' keys stay down.
    Emit(reports_.ReleaseClient(client));
}

bool VhidService::Output(pid_t client, std::span<const uint8_t> report) {
    // The merged report is emitted when VirtualReports takes it; false means it was not a valid
    // output report and nothing was written.
    auto r = reports_.Output(client, report);
    Emit(r);
    return r.has_value();
}

GrabState VhidService::Grab() const {
    // With no table and no recording the state is idle whatever the backend holds.
    return filter_.TableSize() == 0 && !recording_.Recording() ? GrabState::kIdle : backend_->Grab();
}

void VhidService::SeatChanged() {
    const auto& active = gate_.Active();
    Say("the seat's active session is now %s", active ? active->id.c_str() : "none");
    // None of the new session's keys may reach the old session's program: its connections go
    // first (which clears its table and lets go what it held), then whatever is left.
    control_.DropPending();
    control_.Recheck();
    // A recording of the same user's program ends too: the keys typed now are another session's.
    if (const uint64_t recorder = recording_.End()) control_.EndRecording(recorder);
    // HoldKeyboard then sees no table and no recording, so the keyboard is given back; the second
    // DropPending covers what the clear's actions delivered.
    Apply(filter_.Clear());
    HoldKeyboard();
    control_.DropPending();
    table_owner_ = 0;
    // Every channel's report goes out, so nothing the old session held stays down.
    Emit(reports_.ReleaseAll());
}

void VhidService::Apply(const std::vector<FilterAction>& actions) {
    for (const auto& a : actions) {
        // kReport actions go to the table's program as key events; the others change the
        // pass-through keyboard map.
        if (a.kind == FilterAction::kReport)
            control_.Deliver({a.usage, 7, a.pressed});
        else
            Emit(reports_.PassThrough(a.usage, a.pressed));
    }
}

void VhidService::Pass(uint8_t channel, uint16_t usage, bool pressed) {
    // Any channel other than consumer is taken as a mouse button bit.
    Emit(channel == kConsumer ? reports_.PassConsumer(usage, pressed) : reports_.PassButton(usage, pressed));
}

void VhidService::Emit(const std::vector<InputReport>& reports) {
    for (const auto& r : reports) Emit(std::optional<InputReport>(r));
}

void VhidService::Emit(const std::optional<InputReport>& report) {
    // An empty optional means the input was refused or changed nothing to send, so nothing is
    // written or logged.
    if (!report) return;
    backend_->Write(*report);
    if (!options_.report_log.empty()) log_.Append(*report);
}

void VhidService::Shutdown() {
    // Keys the backend holds are let go through the filter before everything is reset.
    recording_.End();
    // The release reports are emitted before backend_->Stop, so they still reach the device before
    // it is withdrawn.
    backend_->Recording(false);
    backend_->TableActive(false);
    Emit(reports_.ReleaseAll());
    control_.Stop();
    backend_->Stop();
    ::unlink((options_.socket + ".pid").c_str());
}

int VhidService::Run() {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    // SIGINT and SIGTERM are blocked so they only arrive through signal_fd in the poll loop;
    // SIGPIPE is ignored so a write to a closed client socket returns an error instead of ending
    // the process.
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int signal_fd = ::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);

    backend_->Prepare();
    std::string error;
    const auto slash = options_.socket.rfind('/');
    const mode_t socket_mode = gate_.SocketMode();
    // A socket only its owner may use (0600) gets a folder only its owner may enter (0700); any
    // other mode gets 0755.
    const mode_t folder_mode = socket_mode == 0600 ? 0700 : 0755;
    // The steps short-circuit in order, so the first failure skips the rest; control_ is stopped
    // in case it started before the backend failed. The folder is only made when the path has a
    // slash past its first character.
    if (signal_fd < 0 ||
        (slash != std::string::npos && slash > 0 &&
         !LocalSocket::OwnFolder(options_.socket.substr(0, slash), folder_mode, &error)) ||
        (!options_.report_log.empty() && !log_.Open(options_.report_log, &error)) ||
        !control_.Start(options_.socket, socket_mode, &error) || !backend_->Start(&error)) {
        // Steps that fill error give their text; a failed signalfd leaves it empty, so errno's
        // text is shown.
        Say("%s", error.empty() ? std::strerror(errno) : error.c_str());
        control_.Stop();
        if (signal_fd >= 0) ::close(signal_fd);
        return 1;
    }
    const std::string pid_path = options_.socket + ".pid";
    // O_NOFOLLOW refuses a symbolic link at the pid file's path; not getting the file open is not
    // fatal.
    const int pid_fd = ::open(pid_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (pid_fd >= 0) {
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::write(pid_fd, pid.data(), pid.size()) < 0) Say("cannot write %s", pid_path.c_str());
        ::close(pid_fd);
    }
    // The device starts with nothing held, as a freshly plugged one does.
    Emit(reports_.ReleaseAll());
    Say("serving %s (%s; %s)", options_.socket.c_str(), backend_->Describe().c_str(),
        gate_.FollowsSeat() ? "for the seat's active session" : "for its own user");
    if (!options_.report_log.empty()) Say("logging the virtual device's reports to %s", options_.report_log.c_str());

    using Clock = std::chrono::steady_clock;
    auto last_busy = Clock::now();
    bool stop = false;
    while (!stop) {
        backend_->Tick();
        // A connected client or a present key source counts as busy and restarts the idle clock.
        if (!connections_.empty() || backend_->SourcePresent()) last_busy = Clock::now();
        int timeout = backend_->TimeoutMs();
        if (options_.idle_exit_s > 0) {
            const auto left = last_busy + std::chrono::seconds(options_.idle_exit_s) - Clock::now();
            if (left <= Clock::duration::zero()) {
                Say("no program and no keyboard for %d s; ending", options_.idle_exit_s);
                break;
            }
            // Rounded up so the poll does not wake just short of the limit: 29.2 s idle with a 30
            // s limit leaves 800 ms; a backend timeout of -1 becomes 800, while 500 stays 500.
            const int left_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            timeout = timeout < 0 ? left_ms : std::min(timeout, left_ms);
        }
        // The set is rebuilt every round, so descriptors Tick reconnected are polled as they are
        // now.
        PollSet set;
        set.Add(signal_fd, POLLIN, [&](short) { stop = true; });
        if (gate_.Fd() >= 0)
            set.Add(gate_.Fd(), POLLIN, [this](short) {
                // Only a change the gate confirms triggers SeatChanged.
                if (gate_.Changed()) SeatChanged();
            });
        backend_->AddKeysTo(set);
        control_.AddTo(set);
        backend_->AddDeviceTo(set);
        // A failed Wait ends the loop as a signal does, and the service still shuts down.
        if (!set.Wait(timeout)) {
            Say("poll: %s", std::strerror(errno));
            break;
        }
    }
    Say("stopping");
    Shutdown();
    ::close(signal_fd);
    return 0;
}

}  // namespace kv::vhid
