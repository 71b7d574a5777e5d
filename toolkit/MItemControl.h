#pragma once
// A control made of items that light up under the mouse (device cards, list rows): tracks
// the item under the mouse and repaints when it changes.
#include "toolkit/MControlFont.h"

namespace kv {

class MItemControl : public MControlFont {
public:
    using MControlFont::MControlFont;

    // The item under a point in the control's own coordinates, or -1.
    virtual int HitTest(QPoint local) const = 0;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Whether the mouse shows the pointing hand over an item.
    virtual bool PointsAtItems() const { return true; }

    int m_hot = -1;  // the item under the mouse, -1 none
};

}  // namespace kv
