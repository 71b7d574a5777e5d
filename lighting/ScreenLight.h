#pragma once
// The screen lighting mode's colours: every key shows the colour the screen has where the
// key sits on the keyboard. A thread of its own captures the screen, reduces it to 18 x 6
// colours (ScreenGrid: a box average, 480 x 270 then 18 x 6) and spreads them over a grid of
// 30 x 8 cells, which the device worker reads at its rhythm.
//
// On an X session the screen is the default screen's root window (XScreenCapture); on a
// Wayland session it is the desktop portal's screen cast, a PipeWire stream
// (PortalScreenCapture), which the desktop may first ask the user for. A named display always
// means X.
//
// It samples at most once per RequestSample, and only when the screen changed since the last
// sample (XDamage on X; on Wayland the compositor sends a frame only when something was
// drawn); the first request after Start, after an activation or after new counts always
// samples. So a still screen costs nothing and a changing one is read at most at the asker's
// rhythm. While inactive the thread sleeps until woken, and the capture's buffers and change
// records are let go (on Wayland the portal session is closed too).
//
// Threading: every function may be called from any thread. Cell, Samples, RequestsServed,
// Active, Available and the counts are lock-free reads; RequestSample, SetActive and
// Unavailable take a lock the sampler holds only to read its flags, never across X calls. The first Start
// connects to the X server on the calling thread (a local connection takes about a
// millisecond; on Wayland it only checks for a session bus); after that only the sampler
// thread speaks to X, on a connection of its own whose breaking ends that connection, never
// the program. The portal's handshake runs on a thread of its own, so neither the caller nor
// the sampler waits for the user's answer. Destruction wakes and joins the threads.
//
// Colours are 0x00BBGGRR, red in the low byte.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lighting/IScreenEngine.h"
#include "lighting/PortalSession.h"
#include "lighting/ScreenGrid.h"

namespace kv {

class ScreenCapture;

class ScreenLight : public IScreenEngine {
public:
    static constexpr int kColumns = 30;
    static constexpr int kRows = 8;

    // `display` names the X display to follow; empty follows the session: the portal on
    // Wayland, $DISPLAY otherwise. `tokens` keeps the portal's restore token between starts.
    explicit ScreenLight(std::string display = {}, PortalSession::TokenStore tokens = {});
    ~ScreenLight() override;
    ScreenLight(const ScreenLight&) = delete;
    ScreenLight& operator=(const ScreenLight&) = delete;

    // Set by the lighting page while it shows the screen mode. A change to active makes the
    // next request sample; after the connection was lost or could not be made, it also
    // tries to connect again.
    void SetActive(bool active) override;
    bool Active() const override { return active_.load(); }

    // The keyboard matrix's column and row counts, read afresh for every sample; at most 30
    // columns and 8 rows are sampled. The first call connects (see above) and starts the
    // sampler thread, so Available() answers when it returns. Nothing happens when either
    // count is 0 or less.
    void Start(int columns, int rows) override;
    int Columns() const { return columns_.load(); }
    int Rows() const { return rows_.load(); }

    // Asks for a sample and returns at once: the sampler wakes and samples if the screen
    // changed. Does nothing while inactive, before Start or without a screen.
    void RequestSample() override;

    // Cell (column x, row y), 0x00BBGGRR; 0 until a sample wrote it, and outside the grid.
    // Each cell is one atomic value: a reader may see cells of two samples, never a torn one.
    uint32_t Cell(int x, int y) const override;
    // Samples written so far: a reader sends the cells again only when this moved.
    uint64_t Samples() const override { return samples_.load(std::memory_order_acquire); }
    // Requests the sampler has answered, by a sample or by finding the screen unchanged.
    uint64_t RequestsServed() const { return served_.load(std::memory_order_acquire); }

    // Whether a screen is followed (on Wayland also while the desktop is still asking); when
    // not, why, in a short line the page can show ("No X display to follow: ...", "No screen
    // to follow: ..."). Before Start: not available, and no reason.
    bool Available() const override { return available_.load(); }
    std::string Unavailable() const override;

private:
    void Run(uint64_t activations);
    // On the sampler thread: a change to active, a request, or both.
    void Serve(bool fresh, bool request);
    void Connect();
    void Sample(int columns, int rows);
    void Lose();

    const std::string display_;
    const PortalSession::TokenStore tokens_;
    std::atomic<bool> active_{false};
    std::atomic<int> columns_{0};
    std::atomic<int> rows_{0};
    std::atomic<bool> available_{false};
    std::atomic<uint64_t> samples_{0};
    std::atomic<uint64_t> served_{0};
    std::atomic<uint32_t> cells_[kColumns * kRows] = {};

    // Guards the flags below and the reason; the sampler waits on `wake_`. SetActive changes
    // active_ under it too, so the sampler never misses that.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool started_ = false;
    bool quit_ = false;
    bool requested_ = false;
    uint64_t activations_ = 0;  // changes to active so far
    std::string reason_;

    std::mutex start_mutex_;  // the first Start connects outside `mutex_`
    // The first Start's until the thread starts, then the sampler thread's own.
    std::unique_ptr<ScreenCapture> capture_;
    ScreenGrid grid_;
    int sampled_columns_ = 0;
    int sampled_rows_ = 0;
    bool force_ = true;

    std::thread thread_;
};

}  // namespace kv
