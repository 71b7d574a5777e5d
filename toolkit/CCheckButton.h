#pragma once
// A check box with its title to the right of the box. The skin is a strip of 8 frames:
// normal, hover, pressed, disabled, then the same four checked; without a skin the box is
// drawn. A click, or Space/Enter with the focus, toggles the box and sends event 2 with
// the new state as param (1 checked, 0 not); SetCheck is silent.
#include "toolkit/MButton.h"

namespace kv {

class CCheckButton : public MButton {
public:
    CCheckButton(MDialog* dialog, int id, QWidget* parent);
    void SetCheck(bool check) override;
    bool GetCheck() const override { return m_checked; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void Clicked() override;
    // Vector box or dot when there is no skin.
    virtual void PaintIndicator(QPainter& painter, const QRectF& box);

    bool m_checked = false;
};

}  // namespace kv
