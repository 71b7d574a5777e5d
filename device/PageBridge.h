#pragma once
// What the command sets exchange with the pages: the published selections come in; picture
// colours and the reload after a reset go out as posted updates, so a device or audio thread
// never touches a widget and never waits for the UI thread.
#include <functional>
#include <string>
#include <vector>

#include "device/ILightPicture.h"
#include "device/SelectionBoard.h"

namespace kv {

class PageBridge {
public:
    using Poster = std::function<void(std::function<void()>)>;

    // post runs a task on the UI thread later; without one, tasks run at once (tools, tests).
    explicit PageBridge(Poster post = {});

    SelectionBoard& Board() { return board_; }
    const SelectionBoard& Board() const { return board_; }
    Selections Snapshot() const { return board_.Snapshot(); }

    // UI thread: the lighting page's picture (null while there is none) and the reloads of the
    // pages from the store (each page adds its own; they run in the order added).
    void SetPicture(ILightPicture* picture) { picture_ = picture; }
    void AddReloadHandler(std::function<void()> reload) { reloads_.push_back(std::move(reload)); }

    // The two lighting commands the lighting page gives itself rather than by a job: the next
    // lighting job of the legacy family sends the mode again (not only its parameters), and
    // the legacy family switches to the custom colour set now selected. The device side sets
    // them before the window is built; without them they do nothing.
    void SetLightingCommands(std::function<void()> modeReport, std::function<void()> customSet) {
        mode_report_ = std::move(modeReport);
        custom_set_ = std::move(customSet);
    }
    void RequestModeReport() const {
        if (mode_report_) mode_report_();
    }
    void SelectCustomColourSet() const {
        if (custom_set_) custom_set_();
    }

    // Any thread; the work happens on the UI thread.
    void Post(std::function<void()> task);
    void PostAllKeysColour(uint32_t colour);
    void PostKeyColour(int key_code, uint32_t colour);
    // One frame of live colours (copied), drawn at once.
    void PostKeyColours(std::span<const KeyColour> colours);
    void PostLightModeColor(int mode, int colour);
    void PostReloadAfterReset();
    // Why the music or the screen cannot be followed (empty: it can); the lighting page shows it.
    void SetLiveNoticeHandler(std::function<void(const std::string&)> show) { live_notice_ = std::move(show); }
    void PostLiveNotice(std::string text);

private:
    Poster post_;
    SelectionBoard board_;
    ILightPicture* picture_ = nullptr;                     // UI thread only
    std::vector<std::function<void()>> reloads_;           // UI thread only
    std::function<void(const std::string&)> live_notice_;  // UI thread only
    std::function<void()> mode_report_;
    std::function<void()> custom_set_;
};

}  // namespace kv
