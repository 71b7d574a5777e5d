/*
 * A left press sets the pressed state, and a later left release inside the button clicks it, as do
 * Space, Return and Enter while it has the focus; Clicked notifies the dialog. Painting draws the
 * skin frame chosen by StateIndex, or else a rounded vector face. It then draws the title and,
 * when m_focusRing is set and the button has the focus, a ring.
 */
#include "toolkit/MButton.h"

#include "toolkit/Theme.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kv {

MButton::MButton(MDialog* dialog, int id, QWidget* parent) : MControlFont(dialog, id, parent) {
    SetAlignment(HAlign::Center);
    SetFontSize(14);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a mouse click does not move the focus to the button.
    setFocusPolicy(Qt::TabFocus);
}

void MButton::PaintFace(QPainter& p) {
    const QRectF r = QRectF(rect());
    // When a skin is drawn, the vector face is skipped; the frame is 3 when disabled, 2 when
    // pressed, 1 when hovered and 0 otherwise.
    if (DrawSkin(p, r, StateIndex(), SkinFit::NineSlice)) {
        return;
    }
    QColor fill = theme::AccentDeep();
    if (!isEnabled()) {
        fill = theme::Raised();
    } else if (IsPressed()) {
        fill = fill.darker(120);
    } else if (IsHovered()) {
        fill = theme::Accent();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void MButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    PaintFace(p);
    QColor text = TextColor();
    if (!isEnabled()) {
        text = theme::TextDim();
    }
    DrawTitle(p, QRectF(rect()).adjusted(8, 0, -8, 0), text);
    if (m_focusRing && hasFocus()) {
        p.setPen(QPen(theme::Text(), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    }
}

void MButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        SetPressed(true);
        event->accept();
    } else {
        // Other buttons are ignored, so the press goes on to the parent.
        event->ignore();
    }
}

void MButton::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no press recorded does nothing. This includes a press that was cleared when
    // the mouse left the button.
    if (event->button() != Qt::LeftButton || !IsPressed()) {
        return;
    }
    SetPressed(false);
    // A release outside still clears the pressed look but does not click.
    if (rect().contains(event->position().toPoint())) {
        Clicked();
    }
}

void MButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Clicked();
        return;
    }
    MControlFont::keyPressEvent(event);
}

void MButton::FocusAsDefault() {
    m_focusRing = true;
    setFocus(Qt::OtherFocusReason);
    update();
}

void MButton::focusInEvent(QFocusEvent* event) {
    switch (event->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason: m_focusRing = true; break;
        // The window coming to the front gives the focus back as it was shown; FocusAsDefault
        // has set the ring before its own focus arrives.
        case Qt::ActiveWindowFocusReason:
        case Qt::OtherFocusReason: break;
        default: m_focusRing = false; break;
    }
    MControlFont::focusInEvent(event);
    update();
}

void MButton::focusOutEvent(QFocusEvent* event) {
    // Losing the focus because the window went to the back keeps the ring, so it is still there
    // when the window gives the focus back.
    if (event->reason() != Qt::ActiveWindowFocusReason) m_focusRing = false;
    MControlFont::focusOutEvent(event);
    update();
}

void MButton::Clicked() { Notify(ev::kClick); }

}  // namespace kv
