#pragma once
// A colour swatch, round in a square control: a member of a named group (SetGroup) of which
// one is checked per dialog, like CRadioButton; the checked one wears a ring. A click, or
// Space/Enter with the focus, checks it and sends event 2 (also when it was checked).
//
// Unlike the other controls' ARGB colours, SetColor and GetColor take the lighting's
// 0x00BBGGRR: red in the low byte, no alpha. A "no colour" swatch (SetNoColor) is drawn
// crossed out and keeps its colour value for GetColor.
#include "toolkit/MControl.h"

#include <cstdint>

namespace kv {

class CColorButton : public MControl {
public:
    CColorButton(MDialog* dialog, int id, QWidget* parent);

    void SetColor(std::uint32_t bgr) override;  // 0x00BBGGRR
    std::uint32_t GetColor() const { return m_bgr; }
    void SetNoColor(bool none);
    bool IsNoColor() const { return m_none; }

    void SetCheck(bool check) override;  // silent; checking unchecks the rest of the group
    bool GetCheck() const override { return m_checked; }

    // The swatch's circle in the control's coordinates.
    QRectF SwatchRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Clicked();

    std::uint32_t m_bgr = 0;
    bool m_none = false;
    bool m_checked = false;
};

}  // namespace kv
