#include "driver/VhidService.h"

#include <fcntl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "driver/LocalSocket.h"
#include "driver/Log.h"

namespace kv::vhid {

VhidService::VhidService(ServiceOptions options, const BackendFactory& make_backend)
    : options_(std::move(options)),
      control_({[this](pid_t c, std::span<const TableEntry> e) { SetTable(c, e); }, [this](pid_t c) { Connected(c); },
                [this](pid_t c) { Closed(c); }}) {
    VhidBackend::Hooks hooks;
    hooks.key = [this](uint16_t usage, bool pressed) { Apply(filter_.OnKey(usage, pressed)); };
    hooks.pass = [this](uint8_t channel, uint16_t usage, bool pressed) { Pass(channel, usage, pressed); };
    hooks.lost = [this] { Apply(filter_.ReleaseAllHeld()); };
    hooks.output = [this](pid_t c, std::span<const uint8_t> report) {
        auto r = reports_.Output(c, report);
        Emit(r);
        return r.has_value();
    };
    hooks.client_connected = [this](pid_t c) { Connected(c); };
    hooks.client_closed = [this](pid_t c) { Closed(c); };
    backend_ = make_backend(std::move(hooks));
}

void VhidService::SetTable(pid_t client, std::span<const TableEntry> entries) {
    Apply(filter_.SetTable(entries));
    backend_->TableActive(filter_.TableSize() > 0);
    table_owner_ = entries.empty() ? 0 : client;
    VHID_TRACE("table of %zu keys from pid %d", filter_.TableSize(), static_cast<int>(client));
}

void VhidService::Connected(pid_t client) { ++connections_[client]; }

void VhidService::Closed(pid_t client) {
    auto it = connections_.find(client);
    if (it == connections_.end() || --it->second > 0) return;
    connections_.erase(it);
    // The client is gone: nothing it set or held may outlive it.
    if (table_owner_ == client) {
        Apply(filter_.Clear());
        backend_->TableActive(false);
        control_.DropPending();
        table_owner_ = 0;
        VHID_TRACE("pid %d gone; table cleared", static_cast<int>(client));
    }
    Emit(reports_.ReleaseClient(client));
}

void VhidService::Apply(const std::vector<FilterAction>& actions) {
    for (const auto& a : actions) {
        if (a.kind == FilterAction::kReport)
            control_.Deliver({a.usage, 7, a.pressed});
        else
            Emit(reports_.PassThrough(a.usage, a.pressed));
    }
}

void VhidService::Pass(uint8_t channel, uint16_t usage, bool pressed) {
    Emit(channel == kConsumer ? reports_.PassConsumer(usage, pressed) : reports_.PassButton(usage, pressed));
}

void VhidService::Emit(const std::vector<InputReport>& reports) {
    for (const auto& r : reports) Emit(std::optional<InputReport>(r));
}

void VhidService::Emit(const std::optional<InputReport>& report) {
    if (!report) return;
    backend_->Write(*report);
    log_.Append(*report);
}

void VhidService::Shutdown() {
    // Keys the backend holds are let go through the filter before everything is reset.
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
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int signal_fd = ::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);

    backend_->Prepare();
    std::string error;
    const auto slash = options_.socket.rfind('/');
    if (signal_fd < 0 ||
        (slash != std::string::npos && slash > 0 &&
         !LocalSocket::PrivateFolder(options_.socket.substr(0, slash), &error)) ||
        !log_.Open(options_.report_log, &error) || !control_.Start(options_.socket, &error) ||
        !backend_->Start(&error)) {
        Say("%s", error.empty() ? std::strerror(errno) : error.c_str());
        control_.Stop();
        if (signal_fd >= 0) ::close(signal_fd);
        return 1;
    }
    const std::string pid_path = options_.socket + ".pid";
    const int pid_fd = ::open(pid_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (pid_fd >= 0) {
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::write(pid_fd, pid.data(), pid.size()) < 0) Say("cannot write %s", pid_path.c_str());
        ::close(pid_fd);
    }
    // The device starts with nothing held, as a freshly plugged one does.
    Emit(reports_.ReleaseAll());
    Say("serving %s (%s)", options_.socket.c_str(), backend_->Describe().c_str());

    bool stop = false;
    while (!stop) {
        backend_->Tick();
        PollSet set;
        set.Add(signal_fd, POLLIN, [&](short) { stop = true; });
        backend_->AddKeysTo(set);
        control_.AddTo(set);
        backend_->AddDeviceTo(set);
        if (!set.Wait(backend_->TimeoutMs())) {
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
