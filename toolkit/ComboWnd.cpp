/*
 * Shows a combo box's choices as a borderless pop-up list under the field and reports the row the
 * user presses. Open stores the rows, the highlighted index, the font size and the handler, then
 * sizes the window from the row count and the widest text. It creates the window on the first call
 * and only moves it on later calls. PaintWindow highlights the row under the cursor and the
 * current row. A press goes through RowAt to Choose, which hides the list before calling the
 * handler.
 */
#include "toolkit/ComboWnd.h"

#include "toolkit/Theme.h"
#include "toolkit/WindowWidget.h"

#include <algorithm>

#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace kv {

bool ComboWnd::Open(MWindow* owner, const QRect& anchor, const QStringList& rows, int current, int fontSize,
                    ChoiceHandler onChoice) {
    m_rows = rows;
    m_current = current;
    m_fontSize = fontSize;
    m_onChoice = std::move(onChoice);
    // Rows are 32 px each, plus 4 px of padding above and below; an empty list still gets one
    // row's height. Three rows give 3*32+8 = 104 px.
    const int height = std::max(1, static_cast<int>(rows.size())) * kRowHeight + 8;
    // As wide as the field, or wider when an entry would be cut short (up to twice as wide).
    QFont f(QString::fromLatin1(theme::FontFamily()));
    f.setPixelSize(m_fontSize);
    const QFontMetrics metrics(f);
    int width = anchor.width();
    // The 36 px cover the row insets and the text margins used in PaintWindow. With a 150 px field
    // and a 200 px entry the width is 236; a 400 px entry is capped at 300.
    for (const QString& row : rows) width = std::max(width, metrics.horizontalAdvance(row) + 36);
    width = std::min(width, 2 * anchor.width());
    // The list starts 3 px below the field's bottom edge and is laid out in screen coordinates.
    const Rect r(anchor.left(), anchor.bottom() + 3, anchor.left() + width, anchor.bottom() + 3 + height);
    // The window is created once and reused, so reopening the list only moves and resizes it.
    if (!IsWindow()) {
        if (!Create(owner, QStringLiteral("ComboWnd"), ws::kPopup, ws::kExToolWindow, r)) {
            return false;
        }
        // As a Qt popup the window closes when the user clicks outside it; mouse tracking delivers
        // moves without a button held.
        Widget()->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        Widget()->setMouseTracking(true);
    } else {
        SetWindowPos(swp::kTop, r.left, r.top, r.Width(), r.Height(), 0);
    }
    Widget()->setGeometry(r.ToQRect());
    ShowWindow(sw::kShow);
    Widget()->update();
    return true;
}

int ComboWnd::RowAt(QPoint local) const {
    // Subtracting the 4 px top padding turns y into a row index: y = 40 gives (40-4)/32 = 1. The y
    // >= 4 test is needed because integer division rounds toward zero, so y = 1..3 would otherwise
    // give row 0.
    const int row = (local.y() - 4) / kRowHeight;
    return local.y() >= 4 && row >= 0 && row < m_rows.size() ? row : -1;
}

// The list always closes; the handler runs only for a real row, so a press on the padding (-1)
// just dismisses it.
void ComboWnd::Choose(int index) {
    ShowWindow(sw::kHide);
    if (index >= 0 && m_onChoice) {
        m_onChoice(index);
    }
}

void ComboWnd::OnMousePress(QMouseEvent* event) { Choose(RowAt(event->position().toPoint())); }

void ComboWnd::PaintWindow(QPainter& p, const QRect&) {
    QWidget* w = Widget();
    const QRectF r(w->rect());
    p.fillRect(r, theme::Raised());
    p.setPen(QPen(theme::Line(), 1));
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    // The hover row comes from the live cursor position, so there is no hover state to keep in
    // step.
    const QPoint mouse = w->mapFromGlobal(QCursor::pos());
    const int hot = w->rect().contains(mouse) ? RowAt(mouse) : -1;
    QFont f(QString::fromLatin1(theme::FontFamily()));
    f.setPixelSize(m_fontSize);
    p.setFont(f);
    for (int i = 0; i < m_rows.size(); ++i) {
        const QRectF row(4, 4 + i * kRowHeight, r.width() - 8, kRowHeight);
        // A row that is both hovered and current gets the stronger hover alpha (60 against 30).
        if (i == hot || i == m_current) {
            QColor fill = theme::Accent();
            fill.setAlpha(i == hot ? 60 : 30);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(row, 5, 5);
        }
        p.setPen(i == m_current ? theme::Accent() : theme::Text());
        // The text is inset 12 px on the left and 8 px on the right, and it is elided to the row
        // width less 20 px.
        p.drawText(row.adjusted(12, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(m_rows[i], Qt::ElideRight, static_cast<int>(row.width()) - 20));
    }
}

}  // namespace kv
