// Per-report cost of the simulator: the firmware's decoding alone, with the log and fault
// checks, and a whole round trip through the simulator backend's socket. A bare seqpacket
// round trip between two threads is the floor the socket figure compares with.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <thread>

#include "device/HidKeyboard.h"
#include "device/SimHidApi.h"
#include "tools/kbsim/SimServer.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Eight bytes with a leading 7, like the start block in BM_FirmwareDecode; the decode, handle and
// backend benchmarks all send this same report, so their figures compare.
const Bytes kFeature{7, 0x00, 1, 2, 3, 4, 5, 6};  // a macro block part, the most frequent report

// A 65-byte output report with byte 0 left zero and only bytes 1 and 2 set; each benchmark builds
// it once, outside its timed loop.
Bytes OutputReport() {
    Bytes r(65, 0);
    r[1] = 0x8B;
    r[2] = 60;
    return r;
}

// Each iteration feeds one start block and then 27 feature parts straight into the firmware, with
// no socket or log involved.
void BM_FirmwareDecode(benchmark::State& state) {
    kv::KeyboardFirmware fw({201, 0, 1, 2, 0x100});
    Bytes start{7, 0xF1, 1, 1, 4, 1, 0, 0};
    for (auto _ : state) {
        fw.Receive(kv::InterfaceRole::Command, kv::ReportKind::SetFeature, start);
        for (int i = 0; i < 27; ++i) fw.Receive(kv::InterfaceRole::Command, kv::ReportKind::SetFeature, kFeature);
    }
    // 28 reports per iteration (1 start + 27 parts), so items per second counts reports.
    state.SetItemsProcessed(state.iterations() * 28);
}
BENCHMARK(BM_FirmwareDecode);

// The keyboard's Handle path, which adds the log and fault checks to the decoding; DoNotOptimize
// keeps the compiler from dropping either result.
void BM_KeyboardHandleWithLog(benchmark::State& state) {
    kv::SimKeyboard kb("kb0", {201, 0, 1, 2, 0x100});
    kb.SetPlugged(true);
    Bytes out = OutputReport();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kb.Handle(1, 'S', kFeature));
        benchmark::DoNotOptimize(kb.Handle(1, 'W', out));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_KeyboardHandleWithLog);

// Mean microseconds of n bare seqpacket round trips to an echoing thread.
double BareRoundTripMicros(int n) {
    int sv[2];
    // A socketpair failure returns 0, which BM_BackendRoundTrip reads as "no floor" and turns into
    // a ratio of 0; n must be positive, since the total is divided by it.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) return 0;
    std::thread echo([fd = sv[1]] {
        uint8_t buf[128];
        for (;;) {
            ssize_t got = recv(fd, buf, sizeof buf, 0);
            if (got <= 0) return;
            // Only 4 bytes go back whatever arrived; SEQPACKET keeps message boundaries, so each
            // recv on the other side takes exactly one reply. MSG_NOSIGNAL makes a send to a
            // closed peer fail instead of raising SIGPIPE.
            send(fd, buf, 4, MSG_NOSIGNAL);
        }
    });
    Bytes msg(66, 0);
    uint8_t reply[128];
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        send(sv[0], msg.data(), msg.size(), 0);
        recv(sv[0], reply, sizeof reply, 0);
    }
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / n;
    // Shutting down this end makes the echo thread's recv return 0, so it leaves its loop; without
    // this, join would wait forever.
    shutdown(sv[0], SHUT_RDWR);
    echo.join();
    close(sv[0]);
    close(sv[1]);
    return us;
}

void BM_BareSocketRoundTrip(benchmark::State& state) {
    int sv[2];
    socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv);
    std::thread echo([fd = sv[1]] {
        uint8_t buf[128];
        for (;;) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            send(fd, buf, 4, MSG_NOSIGNAL);
        }
    });
    Bytes msg(66, 0);
    uint8_t reply[128];
    for (auto _ : state) {
        send(sv[0], msg.data(), msg.size(), 0);
        recv(sv[0], reply, sizeof reply, 0);
    }
    shutdown(sv[0], SHUT_RDWR);
    echo.join();
    close(sv[0]);
    close(sv[1]);
    state.SetItemsProcessed(state.iterations());
}
// Real time, because most of each round trip is spent waiting on the echo thread, which this
// thread's CPU time would not show.
BENCHMARK(BM_BareSocketRoundTrip)->UseRealTime();

// One simulated keyboard in a fresh folder, served on its own thread for one benchmark.
class ServedFolder {
public:
    explicit ServedFolder(benchmark::State& state) : keyboard_("kb0", {201, 0, 0x1EA7, 0x0907, 0x100}) {
        dir_ = (std::filesystem::temp_directory_path() / "kbsim-bench-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in dir_ in place; on failure dir_ is cleared so the
        // destructor removes nothing.
        if (!mkdtemp(dir_.data())) {
            dir_.clear();
            state.SkipWithError("no temp folder");
            return;
        }
        server_ = std::make_unique<kv::SimServer>(dir_, keyboard_);
        std::string error;
        if (!server_->Start(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        server_->Plug();
        // The thread starts last, so Ready(), which is run_.joinable(), is true only when every
        // earlier step succeeded.
        run_ = std::thread([this] { server_->Run(); });
    }
    ~ServedFolder() {
        // Stop is called only for a running server, and the server is reset before its folder is
        // removed.
        if (run_.joinable()) {
            server_->Stop();
            run_.join();
        }
        server_.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    bool Ready() const { return run_.joinable(); }
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
    // Declared before server_, so it is built before the server receives it and destroyed after
    // it.
    kv::SimKeyboard keyboard_;
    std::unique_ptr<kv::SimServer> server_;
    std::thread run_;
};

// The whole path a report takes: HidDevice -> socket -> server thread -> firmware + log -> reply.
void BM_BackendRoundTrip(benchmark::State& state) {
    const ServedFolder served(state);
    if (!served.Ready()) return;
    const std::string& dir = served.Dir();
    {
        kv::SimHidApi api(dir);
        api.Init();
        auto list = api.EnumerateAll();
        // Exactly four interfaces are expected and the second is opened; any other count skips the
        // benchmark.
        auto dev = list.size() == 4 ? api.OpenPath(list[1].path) : nullptr;
        if (!dev) {
            state.SkipWithError("cannot open the simulated interface");
        } else {
            Bytes out = OutputReport();
            const bool write = state.range(0) != 0;
            // Timed by hand around the whole loop; dividing by max(1, iterations) avoids a zero
            // divisor. For example, 20 us per report against a 5 us floor gives a ratio of 4.
            auto t0 = std::chrono::steady_clock::now();
            for (auto _ : state) {
                int n = write ? dev->Write(out) : dev->SendFeatureReport(kFeature);
                if (n < 0) state.SkipWithError("report failed");
            }
            double per_report =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
                static_cast<double>(std::max<int64_t>(1, state.iterations()));
            // The floor, measured right after: what any socket hop between two threads costs here.
            double floor = BareRoundTripMicros(2000);
            state.counters["us_per_report"] = per_report;
            state.counters["bare_socket_us"] = floor;
            state.counters["ratio_to_bare"] = floor > 0 ? per_report / floor : 0;
            state.SetItemsProcessed(state.iterations());
        }
    }
}
BENCHMARK(BM_BackendRoundTrip)->Arg(0)->Arg(1)->ArgName("write")->UseRealTime();

// A feature report through HidKeyboard: the music level's SendFeatureNow (paused 0) against
// SendFeature with its 16 ms lead pause (paused 1). The first must stay far below the second.
void BM_HidKeyboardFeature(benchmark::State& state) {
    const ServedFolder served(state);
    if (!served.Ready()) return;
    const std::string& dir = served.Dir();
    {
        kv::HidKeyboard kb(std::make_unique<kv::SimHidApi>(dir));
        kb.AddSupportedDevice(0x1EA7, 0x0907, "", 201, 0, "");
        // Open returning 0 is treated as failure here.
        if (kb.Open() == 0) {
            state.SkipWithError("cannot open the simulated keyboard");
        } else {
            kb.SetConnected(true);
            const std::array<uint8_t, kv::HidKeyboard::kFeatureBytes> level{7, 0x23, 0x45, 0x67, 0x89, 2, 5, 100};
            // range(0) selects SendFeature (1) or SendFeatureNow (0) for the same 8-byte level
            // report.
            const bool paused = state.range(0) != 0;
            auto t0 = std::chrono::steady_clock::now();
            for (auto _ : state) {
                bool ok = paused ? kb.SendFeature(level) : kb.SendFeatureNow(level);
                if (!ok) state.SkipWithError("report failed");
            }
            state.counters["us_per_report"] =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
                static_cast<double>(std::max<int64_t>(1, state.iterations()));
            state.SetItemsProcessed(state.iterations());
        }
    }
}
BENCHMARK(BM_HidKeyboardFeature)->Arg(0)->Arg(1)->ArgName("paused")->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
