// AudioCapture against a real PulseAudio server of the test's own (null sinks, module-sine
// tones), started and killed by the fixture.
#include "lighting/AudioCapture.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/CpuTime.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/PulseServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using kv::AudioCapture;
using kv::AudioPacket;
using Clock = std::chrono::steady_clock;

struct BlockCopy {
    std::vector<int16_t> samples;
    int frames = 0;
    int channels = 0;
    int block_align = 0;
    int bits_per_sample = 0;
    int rate = 0;
    Clock::time_point at;
};

using Packets = std::vector<AudioPacket>;
using Blocks = std::vector<BlockCopy>;

// What the consumers were given, copied on the capture's thread; the test waits on it.
class Recorder {
public:
    void Attach(AudioCapture& capture) {
        capture.SetPacketCallback([this](std::span<const float> samples, int frames, int channels, int rate) {
            AudioPacket p{std::vector<float>(samples.begin(), samples.end()), frames, channels, rate};
            {
                std::lock_guard lock(mutex_);
                packets_.push_back(std::move(p));
            }
            changed_.notify_all();
            if (after_packet) after_packet();
        });
        AttachBlocks(capture);
    }
    void AttachBlocks(AudioCapture& capture) {
        capture.SetBlockCallback([this](const AudioCapture::Block& b) {
            BlockCopy copy{std::vector<int16_t>(b.samples.begin(), b.samples.end()),
                           b.frames,
                           b.channels,
                           b.block_align,
                           b.bits_per_sample,
                           b.rate,
                           Clock::now()};
            {
                std::lock_guard lock(mutex_);
                blocks_.push_back(std::move(copy));
            }
            changed_.notify_all();
        });
    }
    bool WaitFor(const std::function<bool(const Packets&, const Blocks&)>& done, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return done(packets_, blocks_); });
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        packets_.clear();
        blocks_.clear();
    }
    Packets TakePackets() {
        std::lock_guard lock(mutex_);
        return std::exchange(packets_, {});
    }
    Blocks TakeBlocks() {
        std::lock_guard lock(mutex_);
        return std::exchange(blocks_, {});
    }
    size_t Count() {
        std::lock_guard lock(mutex_);
        return packets_.size() + blocks_.size();
    }

    // Runs on the capture's thread after each packet is stored; set before the capture starts.
    std::function<void()> after_packet;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Packets packets_;
    Blocks blocks_;
};

template <typename T>
double Peak(const std::vector<T>& samples, double full_scale) {
    double peak = 0;
    for (T s : samples) peak = std::max(peak, std::abs(static_cast<double>(s)) / full_scale);
    return peak;
}

// Frames of packets that carry the tone (amplitude 0.5) rather than silence.
size_t LoudFrames(const Packets& packets) {
    size_t frames = 0;
    for (const AudioPacket& p : packets)
        if (Peak(p.samples, 1.0) > 0.25) frames += static_cast<size_t>(p.frames);
    return frames;
}

double PacketsPeak(const Packets& packets) {
    double peak = 0;
    for (const AudioPacket& p : packets) peak = std::max(peak, Peak(p.samples, 1.0));
    return peak;
}

size_t LoudBlocks(const Blocks& blocks) {
    return static_cast<size_t>(std::count_if(blocks.begin(), blocks.end(),
                                             [](const BlockCopy& b) { return Peak(b.samples, 32767.0) > 0.25; }));
}

// The longest run of blocks that all carry the tone. A zero block in the middle of the tone
// is one the filler sent while sound was still coming; it ends a run.
Blocks LongestLoudRun(const Blocks& blocks) {
    Blocks best, run;
    for (const BlockCopy& b : blocks) {
        if (Peak(b.samples, 32767.0) > 0.25) {
            run.push_back(b);
            if (run.size() > best.size()) best = run;
        } else {
            run.clear();
        }
    }
    return best;
}

// The first channel of everything from the first loud piece on, joined.
template <typename Piece>
std::vector<double> LoudChannel0(const std::vector<Piece>& pieces, double full_scale) {
    std::vector<double> out;
    bool loud = false;
    for (const Piece& p : pieces) {
        loud = loud || Peak(p.samples, full_scale) > 0.25;
        if (!loud) continue;
        for (size_t i = 0; i < p.samples.size(); i += static_cast<size_t>(p.channels))
            out.push_back(static_cast<double>(p.samples[i]) / full_scale);
    }
    return out;
}

// The tone's frequency from its rising zero crossings: whole cycles between the first and the
// last crossing, so silence before the tone does not count. A gap inside lowers it.
double ToneHz(const std::vector<double>& samples, int rate) {
    std::optional<size_t> first;
    size_t last = 0;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (!first) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - *first);
}

// Mean time between blocks from their arrival times.
double MeanBlockGapMs(const Blocks& blocks) {
    if (blocks.size() < 2) return 0;
    const auto span = blocks.back().at - blocks.front().at;
    return std::chrono::duration<double, std::milli>(span).count() / static_cast<double>(blocks.size() - 1);
}

class AudioCaptureTest : public ::testing::Test {
protected:
    void TearDown() override {
        capture_.reset();
        env_.clear();
        server_.reset();
    }

    // A private server with these null sinks (the first is the default), not started yet,
    // and this process's libpulse pointed at it.
    void MakeServer(std::vector<std::string> sinks = {"kv_a", "kv_b"}) {
        server_ = std::make_unique<kv::test::PulseServer>(std::move(sinks));
        env_.clear();
        env_.push_back(std::make_unique<kv::test::ScopedEnv>("PULSE_SERVER", server_->Address()));
        env_.push_back(std::make_unique<kv::test::ScopedEnv>("HOME", server_->Home()));
        env_.push_back(std::make_unique<kv::test::ScopedEnv>("XDG_RUNTIME_DIR", server_->RuntimeDir()));
        env_.push_back(std::make_unique<kv::test::ScopedEnv>("XDG_CONFIG_HOME", server_->Home() + "/.config"));
    }
    void StartServer(std::vector<std::string> sinks = {"kv_a", "kv_b"}) {
        MakeServer(std::move(sinks));
        ASSERT_TRUE(server_->Start()) << "pulseaudio did not start";
    }
    // A capture feeding recorder_ with both consumers active (packets through the callback).
    void StartCapture(bool packets = true, bool blocks = true) {
        capture_ = std::make_unique<AudioCapture>();
        recorder_.Attach(*capture_);
        capture_->Start();
        capture_->SetActive(AudioCapture::Consumer::kPackets, packets);
        capture_->SetActive(AudioCapture::Consumer::kBlocks, blocks);
    }
    int SinkRate(const std::string& sink) const {
        std::istringstream lines(server_->Pactl({"list", "short", "sinks"}).out);
        std::string line;
        const std::regex row("^[0-9]+\t([^\t]+)\t[^\t]*\t[^\t]* ([0-9]+)Hz");
        std::smatch m;
        while (std::getline(lines, line))
            if (std::regex_search(line, m, row) && m[1] == sink) return std::stoi(m[2]);
        return 0;
    }
    // The latency the server configured for a source, in ms (-1 when not found).
    int MonitorLatencyMs(const std::string& source) const {
        const std::string out = server_->Pactl({"list", "sources"}).out;
        const size_t at = out.find("Name: " + source + "\n");
        if (at == std::string::npos) return -1;
        std::smatch m;
        const std::string rest = out.substr(at);
        if (!std::regex_search(rest, m, std::regex("configured ([0-9]+) usec"))) return -1;
        return std::stoi(m[1]) / 1000;
    }
    bool WaitForLoudPackets(size_t frames, std::chrono::milliseconds limit = 10s) {
        return recorder_.WaitFor([&](const Packets& p, const Blocks&) { return LoudFrames(p) >= frames; }, limit);
    }

    std::unique_ptr<kv::test::PulseServer> server_;
    std::vector<std::unique_ptr<kv::test::ScopedEnv>> env_;
    Recorder recorder_;
    std::unique_ptr<AudioCapture> capture_;
};

TEST_F(AudioCaptureTest, ToneReachesBothConsumers) {
    StartServer();
    ASSERT_TRUE(server_->PlayTone("kv_a", 1000));
    StartCapture();
    const int rate = SinkRate("kv_a");
    ASSERT_GT(rate, 0);
    ASSERT_TRUE(recorder_.WaitFor(
        [&](const Packets& p, const Blocks& b) {
            return LoudFrames(p) >= static_cast<size_t>(rate / 2) && LongestLoudRun(b).size() >= 12;
        },
        10s));
    EXPECT_TRUE(capture_->Available());
    EXPECT_EQ(capture_->Reason(), "");

    const Packets packets = recorder_.TakePackets();
    for (const AudioPacket& p : packets) {
        ASSERT_EQ(p.channels, 2);
        ASSERT_EQ(p.rate, rate) << "recorded at the output's own rate";
        ASSERT_EQ(p.samples.size(), static_cast<size_t>(p.frames) * 2);
    }
    EXPECT_NEAR(ToneHz(LoudChannel0(packets, 1.0), rate), 1000.0, 10.0);

    const Blocks blocks = recorder_.TakeBlocks();
    const int frames = rate * 33 / 1000;
    for (const BlockCopy& b : blocks) {
        ASSERT_EQ(b.frames, frames);
        ASSERT_EQ(b.samples.size(), static_cast<size_t>(frames) * 2);
        ASSERT_EQ(b.channels, 2);
        ASSERT_EQ(b.block_align, 4);
        ASSERT_EQ(b.bits_per_sample, 16);
        ASSERT_EQ(b.rate, rate);
    }
    // Once the tone began every block carries it: the filler sends no zeros while sound comes
    // (one or two allowed for a stall of a very busy machine).
    const auto first =
        std::find_if(blocks.begin(), blocks.end(), [](const BlockCopy& b) { return Peak(b.samples, 32767.0) > 0.25; });
    EXPECT_LE(std::count_if(first, blocks.end(), [](const BlockCopy& b) { return Peak(b.samples, 32767.0) <= 0.25; }),
              2);
    // Full-scale 16-bit samples of the same tone, with no block missing or doubled in between.
    const std::vector<double> tone = LoudChannel0(LongestLoudRun(blocks), 32767.0);
    EXPECT_NEAR(Peak(tone, 1.0), 0.5, 0.05);
    EXPECT_NEAR(ToneHz(tone, rate), 1000.0, 10.0);
}

// Nothing plays: the server sends silence and the blocks come at each period, changed while
// the capture runs.
TEST_F(AudioCaptureTest, SilentOutputGivesZeroBlocksAtThePeriod) {
    StartServer();
    StartCapture(false, true);
    const int rate = SinkRate("kv_a");
    for (int ms : {33, 66, 99, 33}) {
        SCOPED_TRACE(ms);
        capture_->SetBlockPeriod(std::chrono::milliseconds(ms));
        const int frames = rate * ms / 1000;
        ASSERT_TRUE(recorder_.WaitFor(
            [&](const Packets&, const Blocks& b) { return !b.empty() && b.back().frames == frames; }, 5s));
        recorder_.Clear();
        std::this_thread::sleep_for(1500ms);
        const Blocks blocks = recorder_.TakeBlocks();
        ASSERT_GE(blocks.size(), 2u);
        for (const BlockCopy& b : blocks) {
            ASSERT_EQ(b.frames, frames);
            ASSERT_EQ(Peak(b.samples, 1.0), 0.0);
        }
        EXPECT_NEAR(MeanBlockGapMs(blocks), ms, ms * 0.35);
    }
}

// A suspended output sends nothing at all; the running stream still gives zero blocks at the
// period, and the tone's blocks come back when the output wakes.
TEST_F(AudioCaptureTest, SuspendedOutputStillGivesBlocks) {
    StartServer();
    ASSERT_TRUE(server_->PlayTone("kv_a", 1000));
    StartCapture();
    capture_->SetBlockPeriod(66ms);
    ASSERT_TRUE(recorder_.WaitFor([](const Packets&, const Blocks& b) { return LoudBlocks(b) >= 3; }, 10s));

    ASSERT_EQ(server_->Pactl({"suspend-sink", "kv_a", "1"}).code, 0);
    std::this_thread::sleep_for(300ms);  // what was on its way
    recorder_.Clear();
    std::this_thread::sleep_for(1500ms);
    const Packets packets = recorder_.TakePackets();
    const Blocks blocks = recorder_.TakeBlocks();
    EXPECT_TRUE(packets.empty()) << "a suspended output sends no sound";
    ASSERT_GE(blocks.size(), 2u);
    for (const BlockCopy& b : blocks) EXPECT_EQ(Peak(b.samples, 1.0), 0.0);
    EXPECT_NEAR(MeanBlockGapMs(blocks), 66, 66 * 0.35);

    ASSERT_EQ(server_->Pactl({"suspend-sink", "kv_a", "0"}).code, 0);
    EXPECT_TRUE(recorder_.WaitFor([](const Packets&, const Blocks& b) { return LoudBlocks(b) >= 3; }, 10s));
}

// The server sends sound as often as the active consumers need it: 10 ms at a time for the
// visualiser's packets, half a period for blocks alone.
TEST_F(AudioCaptureTest, ServerSendsAsOftenAsTheConsumersNeed) {
    StartServer();
    StartCapture(false, true);
    capture_->SetBlockPeriod(99ms);
    const int rate = SinkRate("kv_a");
    ASSERT_TRUE(recorder_.WaitFor(
        [&](const Packets&, const Blocks& b) { return !b.empty() && b.back().frames == rate * 99 / 1000; }, 5s));
    EXPECT_TRUE(kv::test::WaitUntil([&] { return MonitorLatencyMs("kv_a.monitor") >= 40; }))
        << MonitorLatencyMs("kv_a.monitor") << " ms";

    capture_->SetActive(AudioCapture::Consumer::kPackets, true);
    EXPECT_TRUE(kv::test::WaitUntil([&] { return MonitorLatencyMs("kv_a.monitor") <= 20; }))
        << MonitorLatencyMs("kv_a.monitor") << " ms";
    recorder_.Clear();
    ASSERT_TRUE(
        recorder_.WaitFor([](const Packets& p, const Blocks& b) { return p.size() >= 20 && b.size() >= 3; }, 5s));
}

TEST_F(AudioCaptureTest, FollowsTheDefaultOutput) {
    StartServer();
    ASSERT_TRUE(server_->PlayTone("kv_b", 1000));  // the second output only
    StartCapture(true, false);
    ASSERT_TRUE(recorder_.WaitFor([](const Packets& p, const Blocks&) { return p.size() >= 30; }, 10s));
    EXPECT_EQ(PacketsPeak(recorder_.TakePackets()), 0.0) << "kv_a plays nothing";

    ASSERT_TRUE(server_->SetDefaultSink("kv_b"));
    const int rate = SinkRate("kv_b");
    ASSERT_TRUE(WaitForLoudPackets(static_cast<size_t>(rate / 2)));
    EXPECT_NEAR(ToneHz(LoudChannel0(recorder_.TakePackets(), 1.0), rate), 1000.0, 10.0);
    EXPECT_EQ(server_->SourceOutputs().size(), 1u) << "the old recording is gone";
}

TEST_F(AudioCaptureTest, OutputThatAppearsLaterIsRecorded) {
    StartServer({});
    StartCapture();
    ASSERT_TRUE(kv::test::WaitUntil([&] { return capture_->GetState() == AudioCapture::State::kNoOutput; }));
    EXPECT_FALSE(capture_->Available());
    EXPECT_NE(capture_->Reason(), "");

    ASSERT_EQ(server_->Pactl({"load-module", "module-null-sink", "sink_name=kv_late"}).code, 0);
    ASSERT_TRUE(server_->PlayTone("kv_late", 1000));
    EXPECT_TRUE(WaitForLoudPackets(4410));
    EXPECT_TRUE(capture_->Available());
}

TEST_F(AudioCaptureTest, ServerThatComesBackIsFoundAgain) {
    StartServer();
    ASSERT_TRUE(server_->PlayTone("kv_a", 1000));
    StartCapture();
    ASSERT_TRUE(WaitForLoudPackets(4410));

    server_->Kill(SIGKILL);
    ASSERT_TRUE(kv::test::WaitUntil([&] { return !capture_->Available(); }));
    EXPECT_EQ(capture_->GetState(), AudioCapture::State::kNoServer);
    EXPECT_NE(capture_->Reason(), "");
    recorder_.Clear();

    ASSERT_TRUE(server_->Start());
    ASSERT_TRUE(server_->PlayTone("kv_a", 1000));
    ASSERT_TRUE(WaitForLoudPackets(static_cast<size_t>(SinkRate("kv_a") / 2)));
    EXPECT_TRUE(capture_->Available());
    EXPECT_NEAR(ToneHz(LoudChannel0(recorder_.TakePackets(), 1.0), SinkRate("kv_a")), 1000.0, 10.0);
    EXPECT_TRUE(recorder_.WaitFor([](const Packets&, const Blocks& b) { return LoudBlocks(b) >= 3; }, 5s));
}

// The server ends the recording stream itself: it is made again, and stderr hears of it once.
TEST_F(AudioCaptureTest, KilledStreamIsStartedAgain) {
    StartServer();
    ASSERT_TRUE(server_->PlayTone("kv_a", 1000));
    testing::internal::CaptureStderr();
    StartCapture();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(WaitForLoudPackets(4410));
        const std::vector<int> streams = server_->SourceOutputs();
        ASSERT_EQ(streams.size(), 1u);
        ASSERT_TRUE(server_->KillSourceOutput(streams[0]));
        recorder_.Clear();
        ASSERT_TRUE(WaitForLoudPackets(4410));
        EXPECT_NE(server_->SourceOutputs(), streams);
    }
    capture_.reset();
    const std::string said = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = said.find("recording stream failed"); at != std::string::npos;
         at = said.find("recording stream failed", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << said;
}

// No server behind the address: the capture says so, calls no one and its thread sleeps; a
// server that starts there later is found.
TEST_F(AudioCaptureTest, NoServerIsSaidAndWaitedFor) {
    MakeServer();
    StartCapture();
    ASSERT_TRUE(kv::test::WaitUntil([&] { return capture_->GetState() == AudioCapture::State::kNoServer; }));
    EXPECT_FALSE(capture_->Available());
    EXPECT_NE(capture_->Reason().find("sound server"), std::string::npos) << capture_->Reason();

    // The thread names itself once it runs.
    ASSERT_TRUE(kv::test::WaitUntil([] { return kv::test::ThreadCpuSeconds("kv-audio").has_value(); }));
    const std::optional<double> before = kv::test::ThreadCpuSeconds("kv-audio");
    std::this_thread::sleep_for(1500ms);
    const std::optional<double> after = kv::test::ThreadCpuSeconds("kv-audio");
    ASSERT_TRUE(after.has_value());
    // A thread that sleeps between attempts uses a little for each attempt (a third of a second
    // under the thread checker); a spinning one, most of the 1.5 s.
    EXPECT_LT(*after - *before, 0.5);
    EXPECT_EQ(recorder_.Count(), 0u);
    EXPECT_EQ(capture_->GetState(), AudioCapture::State::kNoServer);

    ASSERT_TRUE(server_->Start());
    ASSERT_TRUE(server_->PlayTone("kv_a", 1000));
    EXPECT_TRUE(WaitForLoudPackets(4410));
    EXPECT_TRUE(capture_->Available());
}

// Something listens at the address but hangs up at once: attempts come after growing pauses,
// not in a loop.
TEST_F(AudioCaptureTest, ReconnectsAreSpacedOut) {
    const kv::test::TempDir dir("kv-hangup");
    const std::string path = dir.path() + "/native";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    std::atomic<int> attempts{0};
    std::thread hangup([&] {
        for (;;) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0) return;  // shut down
            ++attempts;
            ::close(fd);
        }
    });
    {
        const kv::test::ScopedEnv server("PULSE_SERVER", "unix:" + path);
        StartCapture();
        std::this_thread::sleep_for(3s);
        EXPECT_EQ(capture_->GetState(), AudioCapture::State::kNoServer);
        capture_.reset();
    }
    ::shutdown(listener, SHUT_RDWR);
    hangup.join();
    ::close(listener);
    // 0.25, 0.5, 1 and 2 s apart: four or five in three seconds.
    EXPECT_GE(attempts.load(), 3);
    EXPECT_LE(attempts.load(), 8);
    EXPECT_EQ(recorder_.Count(), 0u);
}

TEST_F(AudioCaptureTest, InactiveCapturesNothing) {
    StartServer();
    ASSERT_TRUE(server_->PlayTone("kv_a", 1000));
    StartCapture();
    ASSERT_TRUE(WaitForLoudPackets(4410));

    capture_->SetActive(AudioCapture::Consumer::kPackets, false);
    capture_->SetActive(AudioCapture::Consumer::kBlocks, false);
    const size_t calls = recorder_.Count();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(recorder_.Count(), calls) << "no callback once SetActive(false) returned";
    EXPECT_TRUE(server_->SourceOutputs().empty()) << "the stream is let go";
    EXPECT_TRUE(capture_->Available());

    // Each consumer alone brings the stream back, and only its own callback runs.
    recorder_.Clear();
    capture_->SetActive(AudioCapture::Consumer::kBlocks, true);
    ASSERT_TRUE(recorder_.WaitFor([](const Packets&, const Blocks& b) { return LoudBlocks(b) >= 3; }, 10s));
    EXPECT_TRUE(recorder_.TakePackets().empty());
    capture_->SetActive(AudioCapture::Consumer::kBlocks, false);
    recorder_.Clear();
    capture_->SetActive(AudioCapture::Consumer::kPackets, true);
    ASSERT_TRUE(WaitForLoudPackets(4410));
    EXPECT_TRUE(recorder_.TakeBlocks().empty());
}

// The lighting mode may say "active" again on every change of its settings; that must not
// throw away the block being filled.
TEST_F(AudioCaptureTest, SayingActiveAgainKeepsTheBlockBeingFilled) {
    StartServer();
    ASSERT_TRUE(server_->PlayTone("kv_a", 1000));
    StartCapture(false, true);
    capture_->SetBlockPeriod(99ms);
    ASSERT_TRUE(recorder_.WaitFor([](const Packets&, const Blocks& b) { return LoudBlocks(b) >= 1; }, 10s));
    std::atomic<bool> run{true};
    std::thread again([&] {
        while (run) {
            capture_->SetActive(AudioCapture::Consumer::kBlocks, true);
            std::this_thread::sleep_for(10ms);
        }
    });
    recorder_.Clear();
    std::this_thread::sleep_for(1s);
    run = false;
    again.join();
    EXPECT_GE(LoudBlocks(recorder_.TakeBlocks()), 6u) << "about ten blocks of the tone in a second";
}

// A callback may switch its own consumer off (on the capture's thread, which already holds
// the loop's lock); nothing more arrives, and it can be switched on again from outside.
TEST_F(AudioCaptureTest, CallbackCanSwitchItselfOff) {
    StartServer();
    ASSERT_TRUE(server_->PlayTone("kv_a", 1000));
    std::atomic<int> seen{0};
    capture_ = std::make_unique<AudioCapture>();
    AudioCapture* capture = capture_.get();
    recorder_.after_packet = [&seen, capture] {
        if (++seen == 5) capture->SetActive(AudioCapture::Consumer::kPackets, false);
    };
    recorder_.Attach(*capture_);
    capture_->Start();
    capture_->SetActive(AudioCapture::Consumer::kPackets, true);
    ASSERT_TRUE(kv::test::WaitUntil([&] { return seen.load() >= 5; }, 10s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(seen.load(), 5);
    ASSERT_TRUE(kv::test::WaitUntil([&] { return server_->SourceOutputs().empty(); }));

    capture_->SetActive(AudioCapture::Consumer::kPackets, true);
    EXPECT_TRUE(WaitForLoudPackets(4410));
}

// Without a packet callback the packets wait in the queue: recent sound, bounded, and dropped
// when the consumer is switched off.
TEST_F(AudioCaptureTest, PacketsWaitInABoundedQueue) {
    StartServer();
    ASSERT_TRUE(server_->PlayTone("kv_a", 1000));
    capture_ = std::make_unique<AudioCapture>();
    capture_->Start();
    capture_->SetActive(AudioCapture::Consumer::kPackets, true);
    std::vector<AudioPacket> taken;
    std::vector<double> tone;
    ASSERT_TRUE(kv::test::WaitUntil(
        [&] {
            capture_->TakePackets(taken);
            const std::vector<double> some = LoudChannel0(taken, 1.0);
            tone.insert(tone.end(), some.begin(), some.end());
            return tone.size() >= 22050;
        },
        10s));
    EXPECT_NEAR(ToneHz(tone, SinkRate("kv_a")), 1000.0, 10.0);

    std::this_thread::sleep_for(2s);  // nobody drains
    capture_->TakePackets(taken);
    size_t samples = 0;
    for (const AudioPacket& p : taken) samples += p.samples.size();
    EXPECT_GT(samples, 0u);
    EXPECT_LE(samples, 48000u + 4096u) << "about half a second is kept, not two";

    capture_->SetActive(AudioCapture::Consumer::kPackets, false);
    capture_->TakePackets(taken);
    EXPECT_TRUE(taken.empty());
}

// The controls come from other threads while sound flows (ThreadSanitizer watches this one);
// afterwards the capture still works.
TEST_F(AudioCaptureTest, ControlsFromOtherThreads) {
    StartServer();
    ASSERT_TRUE(server_->PlayTone("kv_a", 1000));
    StartCapture();
    ASSERT_TRUE(WaitForLoudPackets(4410));
    std::atomic<bool> run{true};
    std::thread toggler([&] {
        for (int i = 0; run; ++i) {
            capture_->SetActive(i % 2 ? AudioCapture::Consumer::kPackets : AudioCapture::Consumer::kBlocks, i % 3 != 0);
            std::this_thread::sleep_for(7ms);
        }
    });
    std::thread periods([&] {
        for (int i = 0; run; ++i) {
            capture_->SetBlockPeriod(std::chrono::milliseconds(33 * (1 + i % 3)));
            (void)capture_->Available();
            (void)capture_->Reason();
            std::this_thread::sleep_for(5ms);
        }
    });
    std::thread drainer([&] {
        std::vector<AudioPacket> taken;
        while (run) {
            capture_->TakePackets(taken);
            std::this_thread::sleep_for(15ms);
        }
    });
    std::this_thread::sleep_for(1500ms);
    run = false;
    toggler.join();
    periods.join();
    drainer.join();

    capture_->SetActive(AudioCapture::Consumer::kPackets, true);
    capture_->SetActive(AudioCapture::Consumer::kBlocks, true);
    capture_->SetBlockPeriod(33ms);
    recorder_.Clear();
    EXPECT_TRUE(recorder_.WaitFor(
        [](const Packets& p, const Blocks& b) { return LoudFrames(p) >= 4410 && LoudBlocks(b) >= 3; }, 10s));
}

}  // namespace
