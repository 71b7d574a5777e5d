#pragma once
// The lighting page's controls: created once, given their texts, and placed in columns under
// the keyboard picture so that the groups a mode shows sit together without gaps.
#include "toolkit/Types.h"

namespace kv {

class MControl;
class MDialog;

class LightingPanel {
public:
    // Beside the mode's own controls: the label of the default colours and the painting hint.
    static constexpr int kDefaultColoursLabel = 260;
    static constexpr int kPaintHint = 261;
    static constexpr int kLiveNotice = 262;  // why the music or the screen cannot be followed

    explicit LightingPanel(MDialog& window) : window_(window) {}

    void Build(MControl& container);
    void ApplyTexts();
    // Remembers the page's rectangle and places everything for what is visible now.
    void Layout(const Rect& page);
    // Places the groups again after a mode changed which of them are visible.
    void Arrange();

private:
    bool Visible(int id) const;
    void Place(int id, const Rect& r) const;
    int PlaceLeftColumn(int left, int top) const;
    int PlaceMiddleColumn(int left, int top) const;
    void PlaceEditor(int left, int top) const;
    void PlaceAreas(int left, int top) const;
    void BuildMusic(MControl& container);
    void PlaceMusic(int leftColumn, int middleColumn, int top) const;

    MDialog& window_;
    Rect page_;
};

}  // namespace kv
