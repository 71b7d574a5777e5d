/*
 * Runs the screen lighting mode's sampler. Start connects a capture on the caller's thread and
 * then hands it to a thread running Run. Run sleeps on wake_ until there is a request, an
 * activation, quit, or (while following) a deactivation. On each wake it copies the flags under
 * mutex_, drops the lock, and either lets the capture unfollow or calls Serve. Serve reconnects on
 * a fresh activation, starts following, and samples when forced or when the screen changed. Sample
 * writes the cells atomically, and Lose drops the capture and keeps its reason.
 */
#include "lighting/ScreenLight.h"

#include <utility>

#include "lighting/PortalScreenCapture.h"
#include "lighting/XScreenCapture.h"

namespace kv {

ScreenLight::ScreenLight(std::string display, PortalSession::TokenStore tokens)
    : display_(std::move(display)), tokens_(std::move(tokens)) {}

ScreenLight::~ScreenLight() {
    {
        std::lock_guard lock(mutex_);
        // quit_ is set under the lock so the wait's predicate cannot miss it, and Run returns
        // before touching the capture.
        quit_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void ScreenLight::SetActive(bool active) {
    std::lock_guard lock(mutex_);
    // Repeated calls with the same state are ignored, so activations_ counts only real changes to
    // active.
    if (active_.load() == active) return;
    active_ = active;
    if (active) ++activations_;
    wake_.notify_one();
}

void ScreenLight::Start(int columns, int rows) {
    if (columns <= 0 || rows <= 0) return;
    std::lock_guard start(start_mutex_);
    columns_ = columns;
    rows_ = rows;
    // Later calls only update the counts, which the sampler reads afresh for each sample.
    if (thread_.joinable()) return;
    // The capture is opened before the thread exists, so only one thread ever uses capture_.
    Connect();
    uint64_t activations = 0;
    {
        std::lock_guard lock(mutex_);
        started_ = true;
        // An activation made before Start is not counted as fresh; force_ starts true, so the
        // first request samples anyway.
        activations = activations_;
    }
    thread_ = std::thread(&ScreenLight::Run, this, activations);
}

void ScreenLight::RequestSample() {
    if (!active_.load() || !available_.load()) return;
    std::lock_guard lock(mutex_);
    // A request already pending covers this one, so a burst of requests wakes the sampler once.
    if (!started_ || requested_) return;
    requested_ = true;
    wake_.notify_one();
}

uint32_t ScreenLight::Cell(int x, int y) const {
    if (x < 0 || x >= kColumns || y < 0 || y >= kRows) return 0;
    return cells_[y * kColumns + x].load(std::memory_order_relaxed);
}

std::string ScreenLight::Unavailable() const {
    std::lock_guard lock(mutex_);
    return reason_;
}

void ScreenLight::Run(uint64_t activations) {
    bool following = false;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(
            lock, [&] { return quit_ || requested_ || activations_ != activations || (following && !active_.load()); });
        if (quit_) return;
        const bool fresh = activations_ != activations;
        activations = activations_;
        // Clearing requested_ here lets a request that arrives during Serve wake the next loop.
        const bool request = std::exchange(requested_, false);
        const bool active = active_.load();
        lock.unlock();
        if (!active) {
            if (capture_) capture_->Unfollow();
        } else {
            Serve(fresh, request);
        }
        // Computed outside the lock so the next wait knows whether a deactivation needs handling.
        following = capture_ && capture_->Following();
        lock.lock();
    }
}

void ScreenLight::Serve(bool fresh, bool request) {
    if (fresh) force_ = true;
    if (!capture_) {
        // Tried again only when the page shows the mode again, never per request.
        if (fresh) Connect();
        if (!capture_) return;
    }
    if (!request) return;
    if (!capture_->Following()) {
        if (!capture_->Follow()) return Lose();
        force_ = true;
    }
    const int columns = columns_.load();
    const int rows = rows_.load();
    // New counts change which cells are written, so the old cells cannot stand.
    if (columns != sampled_columns_ || rows != sampled_rows_) force_ = true;
    const bool changed = capture_->Changed();
    if (force_ || changed) Sample(columns, rows);
    if (capture_->Lost()) return Lose();
    // A lost capture counts no served request.
    served_.fetch_add(1, std::memory_order_release);
}

void ScreenLight::Sample(int columns, int rows) {
    const ScreenImage* picture = capture_->Capture();
    if (!picture) {
        force_ = true;  // the damage is already taken: try again on the next request
        return;
    }
    ScreenGrid::Fill(grid_.Reduce(*picture), columns, rows, [this](int x, int y, uint32_t colour) {
        cells_[y * kColumns + x].store(colour, std::memory_order_relaxed);
    });
    sampled_columns_ = columns;
    sampled_rows_ = rows;
    // force_ clears only after a sample was written.
    force_ = false;
    samples_.fetch_add(1, std::memory_order_release);
}

void ScreenLight::Connect() {
    std::string why;
    if (display_.empty() && PortalScreenCapture::WaylandSession())
        capture_ = PortalScreenCapture::Open(tokens_, &why);
    else
        capture_ = XScreenCapture::Open(display_, &why);
    available_ = capture_ != nullptr;
    std::lock_guard lock(mutex_);
    reason_ = why;
}

void ScreenLight::Lose() {
    // The reason is read before reset destroys the capture that holds it.
    const std::string why = capture_->LostReason();
    capture_.reset();
    available_ = false;
    std::lock_guard lock(mutex_);
    reason_ = why;
}

}  // namespace kv
