/*
 * Builds a pop-up menu window of command items and separators, sized and placed from its item
 * list. Create must run first: AddItem and AddSeparator call Relayout to resize the widget, and
 * Relayout does nothing while there is no widget. Track shows the menu modally and returns
 * m_chosen, which only ChooseIndex sets; a press outside the window ends it with 0. Painting
 * highlights the enabled item under the cursor, found through the same ItemRect layout that
 * hit-testing uses.
 */
#include "toolkit/MenuWnd.h"

#include "toolkit/Theme.h"
#include "toolkit/WindowWidget.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace kv {

namespace {
// Inner margin on every side, so the list starts 6 pixels down and items are inset 6 pixels from
// each edge.
constexpr int kPad = 6;
constexpr int kSeparatorHeight = 9;
}  // namespace

bool MenuWnd::Create(MWindow* owner, QPoint point, unsigned message, const QString& title, int itemHeight, int width) {
    m_message = message;
    m_title = title;
    m_point = point;
    // Zero or negative sizes fall back to the header's defaults of 30 and 200.
    m_itemHeight = itemHeight > 0 ? itemHeight : 30;
    m_width = width > 0 ? width : 200;
    // The first height is only the two margins, since no items exist yet; Relayout grows it as
    // items are added.
    if (!MWindow::Create(owner, QStringLiteral("Menu Window"), ws::kPopup, ws::kExToolWindow | ws::kExTopMost,
                         Rect(point.x(), point.y(), point.x() + m_width, point.y() + 2 * kPad))) {
        return false;
    }
    Widget()->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    Widget()->setMouseTracking(true);
    return true;
}

void MenuWnd::AddItem(unsigned commandId, const QString& text, bool enabled) {
    m_items.push_back({commandId, text, enabled, false});
    Relayout();
}

void MenuWnd::AddSeparator() {
    m_items.push_back({0, {}, false, true});
    Relayout();
}

// Item tops come from summing the heights of all earlier rows. With a 30-pixel item height, rows
// [item, separator, item] give index 2 a top of 6 + 30 + 9 = 45 and a width of 200 - 12 = 188.
QRect MenuWnd::ItemRect(int index) const {
    int top = kPad;
    for (int i = 0; i < index; ++i) {
        top += m_items[i].separator ? kSeparatorHeight : m_itemHeight;
    }
    const int h = m_items[index].separator ? kSeparatorHeight : m_itemHeight;
    return QRect(kPad, top, m_width - 2 * kPad, h);
}

void MenuWnd::Relayout() {
    if (!Widget()) {
        return;
    }
    // Two items and one separator at 30 pixels give 12 + 60 + 9 = 81.
    int height = 2 * kPad;
    for (const Item& item : m_items) {
        height += item.separator ? kSeparatorHeight : m_itemHeight;
    }
    QRect r(m_point, QSize(m_width, height));
    // Keep it on screen: open to the left or upwards near the edges.
    if (QScreen* screen = QGuiApplication::screenAt(m_point) ? QGuiApplication::screenAt(m_point)
                                                             : QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        if (r.right() > avail.right()) {
            // This puts the right edge on the anchor point, so the menu opens leftwards.
            // moveBottom below opens it upwards in the same way.
            r.moveRight(m_point.x());
        }
        if (r.bottom() > avail.bottom()) {
            r.moveBottom(m_point.y());
        }
    }
    Widget()->setGeometry(r);
}

// Separators are skipped, so a press on one, or in the margins, returns -1, which ChooseIndex
// ignores.
int MenuWnd::ItemAt(QPoint local) const {
    for (int i = 0; i < GetItemCount(); ++i) {
        if (!m_items[i].separator && ItemRect(i).contains(local)) {
            return i;
        }
    }
    return -1;
}

unsigned MenuWnd::Track() {
    // Reset first so that a dismissal returns 0 rather than an earlier choice.
    m_chosen = 0;
    ShowModal(sw::kShow);
    return m_chosen;
}

void MenuWnd::ChooseIndex(int index) {
    // Out-of-range indices, separators and disabled items are ignored, and the menu stays open.
    if (index < 0 || index >= GetItemCount() || m_items[index].separator || !m_items[index].enabled) {
        return;
    }
    m_chosen = m_items[index].id;
    if (GetOwner() && m_message != 0) {
        // The command id goes in both wParam and lParam.
        GetOwner()->PostMessage(m_message, m_chosen, static_cast<LParam>(m_chosen));
    }
    EndModal(1);
    ShowWindow(sw::kHide);
}

LResult MenuWnd::OnWindowMessage(unsigned message, WParam wParam, LParam lParam) {
    return MWindow::OnWindowMessage(message, wParam, lParam);
}

void MenuWnd::OnMousePress(QMouseEvent* event) {
    const QPoint local = event->position().toPoint();
    // As a Qt::Popup, the window also receives presses outside its own rectangle; those dismiss
    // the menu with a result of 0.
    if (!Widget()->rect().contains(local)) {
        EndModal(0);
        ShowWindow(sw::kHide);
        return;
    }
    ChooseIndex(ItemAt(local));
}

void MenuWnd::OnShown() { Widget()->setFocus(); }

void MenuWnd::PaintWindow(QPainter& p, const QRect&) {
    QWidget* w = Widget();
    const QRectF r(w->rect());
    p.fillRect(r, theme::Raised());
    p.setPen(QPen(theme::Line(), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the 1-pixel border on whole pixels inside the widget.
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    // The hot row is taken from the live cursor position, so no hover state is stored between
    // paints.
    const QPoint mouse = w->mapFromGlobal(QCursor::pos());
    const int hot = w->rect().contains(mouse) ? ItemAt(mouse) : -1;
    QFont f(QString::fromLatin1(theme::FontFamily()));
    f.setPixelSize(13);
    p.setFont(f);
    for (int i = 0; i < GetItemCount(); ++i) {
        const QRectF ir(ItemRect(i));
        if (m_items[i].separator) {
            p.setPen(QPen(theme::Line(), 1));
            p.drawLine(QPointF(ir.left() + 6, ir.center().y()), QPointF(ir.right() - 6, ir.center().y()));
            continue;
        }
        if (i == hot && m_items[i].enabled) {
            QColor fill = theme::Accent();
            fill.setAlpha(50);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(ir, 5, 5);
        }
        // Disabled items are drawn dim and are never highlighted, even under the cursor.
        p.setPen(!m_items[i].enabled ? theme::TextDim() : (i == hot ? theme::Accent() : theme::Text()));
        p.drawText(ir.adjusted(12, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, m_items[i].text);
    }
}

}  // namespace kv
