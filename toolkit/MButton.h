#pragma once
// A push button with a title; its skin is a strip of 4 frames (normal, hover, pressed,
// disabled) stretched with its corners kept. Sends event 2 when clicked.
#include "toolkit/MControlFont.h"

namespace kv {

class MButton : public MControlFont {
public:
    MButton(MDialog* dialog, int id, QWidget* parent);

    // Takes the focus with its ring shown, as the button Enter presses when a box opens.
    void FocusAsDefault();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Draws the face without the title; the vector look when there is no skin.
    void PaintFace(QPainter& painter);
    virtual void Clicked();
    // The focus came by the keyboard (or FocusAsDefault), so the control shows it.
    bool ShowsFocusRing() const { return m_focusRing && hasFocus(); }

private:
    bool m_focusRing = false;  // only after keyboard navigation
};

}  // namespace kv
