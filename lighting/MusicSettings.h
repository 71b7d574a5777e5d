#pragma once
// The music mode's settings on the lighting page. The spectrum picture of the legacy family
// keeps its four settings in the stored music layer; the current family's level sender keeps
// its effect, sensitivity, update interval and colour in memory. Both are published for the
// music engines, which read them on their own threads.
#include "store/MusicLayerData.h"
#include "ui/PageContext.h"

namespace kv {

class MusicSettings {
public:
    explicit MusicSettings(PageContext& context) : context_(context) {}

    // The stored layer (created for a store without one) on the controls, and published.
    void Load();
    // The stored layer published for the picture, without the controls (a page not built yet).
    void PublishStored();
    // A change of one of the music controls; false for another control.
    bool OnControl(int id, unsigned event);
    static bool Owns(int id) { return id >= 135 && id <= 156; }

private:
    void ShowLevelSettings();
    void PublishLayer(const MusicLayerData& layer);
    void PublishLevel();

    PageContext& context_;
};

}  // namespace kv
