/*
 * Wraps each update in a task for the poster, which runs it later on the UI thread; without a
 * poster the task runs at once on the caller's thread. Tasks capture this, so the bridge must
 * outlive every task it posts.
 */
#include "device/PageBridge.h"

namespace kv {

PageBridge::PageBridge(Poster post) : post_(std::move(post)) {}

void PageBridge::Post(std::function<void()> task) {
    if (post_)
        post_(std::move(task));
    else
        task();
}

void PageBridge::PostAllKeysColour(uint32_t colour) {
    // picture_ is read when the task runs, so an update that finds no picture set at that moment
    // is dropped.
    Post([this, colour] {
        if (picture_) picture_->SetAllKeysColour(colour);
    });
}

void PageBridge::PostKeyColour(int key_code, uint32_t colour) {
    Post([this, key_code, colour] {
        if (picture_) picture_->SetKeyColour(key_code, colour);
    });
}

void PageBridge::PostKeyColours(std::span<const KeyColour> colours) {
    // The colours are copied because the caller's buffer may change before the UI thread runs the
    // task.
    Post([this, frame = std::vector<KeyColour>(colours.begin(), colours.end())] {
        if (picture_) picture_->SetKeyColours(frame);
    });
}

void PageBridge::PostLightModeColor(int mode, int colour) {
    Post([this, mode, colour] {
        if (picture_) picture_->SetLightModeColor(mode, colour);
    });
}

void PageBridge::PostLiveNotice(std::string text) {
    Post([this, text = std::move(text)] {
        if (live_notice_) live_notice_(text);
    });
}

void PageBridge::PostReloadAfterReset() {
    Post([this] {
        for (const auto& reload : reloads_) reload();
    });
}

}  // namespace kv
