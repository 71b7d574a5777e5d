/*
 * Draws a round colour swatch that works as a radio-style choice: SetCheck asks the dialog to
 * settle the group when it checks, and Clicked then notifies. A left press followed by a release
 * inside the control, or Space, Return or Enter, leads to Clicked. Painting layers a state ring,
 * then the swatch or a crossed "no colour" disc, then a veil when disabled, then a dotted focus
 * frame.
 */
#include "toolkit/CColorButton.h"

#include "toolkit/ColorWheel.h"
#include "toolkit/MDialog.h"
#include "toolkit/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kv {

CColorButton::CColorButton(MDialog* dialog, int id, QWidget* parent) : MControl(dialog, id, parent) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void CColorButton::SetColor(std::uint32_t bgr) {
    // Only the low 24 bits are kept, so 0xFF123456 is stored as 0x123456.
    m_bgr = bgr & 0xFFFFFF;
    // The base keeps ARGB, so GetColor through MControl gives the same colour.
    MControl::SetColor(0xFF000000u | static_cast<std::uint32_t>(ColorWheel::Red(m_bgr)) << 16 |
                       static_cast<std::uint32_t>(ColorWheel::Green(m_bgr)) << 8 |
                       static_cast<std::uint32_t>(ColorWheel::Blue(m_bgr)));
}

void CColorButton::SetNoColor(bool none) {
    m_none = none;
    update();
}

void CColorButton::SetCheck(bool check) {
    m_checked = check;
    update();
    // Only checking involves the dialog; unchecking just repaints this swatch.
    if (check && GetDialog()) {
        GetDialog()->CheckGroupMember(this);
    }
}

void CColorButton::Clicked() {
    // Checking an already checked swatch is skipped, but the click is sent either way.
    if (!m_checked) SetCheck(true);
    Notify(ev::kClick);
}

QRectF CColorButton::SwatchRect() const {
    // Room around it for the ring of the checked state.
    const double side = std::max(0, std::min(width(), height()) - 8);
    return QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side);
}

void CColorButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // An ignored press passes on to the parent widget.
        event->ignore();
        return;
    }
    SetPressed(true);
}

void CColorButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !IsPressed()) return;
    SetPressed(false);
    // A press that is dragged off and released outside clears the pressed state without a click.
    if (rect().contains(event->position().toPoint())) Clicked();
}

void CColorButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Clicked();
        return;
    }
    MControl::keyPressEvent(event);
}

void CColorButton::focusInEvent(QFocusEvent* event) {
    MControl::focusInEvent(event);
    update();
}

void CColorButton::focusOutEvent(QFocusEvent* event) {
    MControl::focusOutEvent(event);
    update();
}

void CColorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF swatch = SwatchRect();
    // A control 8 pixels or less on its shorter side has no swatch, so nothing is painted.
    if (swatch.isEmpty()) return;
    const QRectF outer = swatch.adjusted(-3, -3, 3, 3);
    if (m_checked) {
        p.setPen(QPen(isEnabled() ? theme::Accent() : theme::TextDim(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(outer);
    } else if (IsHovered() && isEnabled()) {
        p.setPen(QPen(theme::TextDim(), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(outer);
    }
    // A thin edge so black and dark colours still show on the dark panel.
    p.setPen(QPen(theme::Line(), 1));
    if (m_none) {
        p.setBrush(theme::Raised());
        p.drawEllipse(swatch.adjusted(0.5, 0.5, -0.5, -0.5));
        const double inset = swatch.width() * 0.2;
        p.setPen(QPen(theme::Danger(), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(swatch.left() + inset, swatch.bottom() - inset),
                   QPointF(swatch.right() - inset, swatch.top() + inset));
    } else {
        p.setBrush(QColor(ColorWheel::Red(m_bgr), ColorWheel::Green(m_bgr), ColorWheel::Blue(m_bgr)));
        p.drawEllipse(swatch.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (!isEnabled()) {
        QColor veil = theme::Base();
        // The veil covers the ring too, which dims the whole disabled swatch.
        veil.setAlpha(140);
        p.setPen(Qt::NoPen);
        p.setBrush(veil);
        p.drawEllipse(outer);
    }
    if (hasFocus()) {
        QPen dotted(theme::Text(), 1, Qt::DotLine);
        p.setPen(dotted);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

}  // namespace kv
