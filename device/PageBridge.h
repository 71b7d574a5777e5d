#pragma once
// What the command sets exchange with the pages: the published selections come in; picture
// colours and the reload after a reset go out as posted updates, so a device or audio thread
// never touches a widget and never waits for the UI thread.
#include <functional>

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

    // UI thread: the lighting page's picture (null while there is none) and the reload of the
    // pages from the store.
    void SetPicture(ILightPicture* picture) { picture_ = picture; }
    void SetReloadHandler(std::function<void()> reload) { reload_ = std::move(reload); }

    // Any thread; the work happens on the UI thread.
    void PostAllKeysColour(uint32_t colour);
    void PostKeyColour(int key_code, uint32_t colour);
    void PostLightModeColor(int mode, int colour);
    void PostReloadAfterReset();

private:
    void Post(std::function<void()> task);

    Poster post_;
    SelectionBoard board_;
    ILightPicture* picture_ = nullptr;  // UI thread only
    std::function<void()> reload_;      // UI thread only
};

}  // namespace kv
