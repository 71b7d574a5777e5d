/*
 * Holds the recorded rows in m_items and paints three columns whose x-positions come from
 * SetColumns. Row selection, scrolling and the in-place editor belong to MRowList. This class
 * supplies the storage hooks (EraseRow, ClearRows), the editor's rectangle, style and acceptance,
 * and the mouse handling for the scroll thumb. Calls that shift or swap rows close an open delay
 * edit first, because the editor is tied to a row index.
 */
#include "toolkit/CRecordList.h"

#include "toolkit/ListRows.h"
#include "toolkit/Theme.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {
constexpr int kRowHeight = 30;
constexpr int kDelayDigits = 6;  // up to 999999 ms
}  // namespace

CRecordList::CRecordList(MDialog* dialog, int id, QWidget* parent)
    : MRowList(dialog, id, parent, kRowHeight, ev::kSelChange) {}

void CRecordList::SetColumns(int keyX, int actionX, int delayX) {
    m_keyX = keyX;
    m_actionX = actionX;
    m_delayX = delayX;
    // The editor's rectangle depends on m_delayX, so an open editor is moved along with the
    // column.
    PlaceEditor();
    update();
}

int CRecordList::AddString(const QString& desc, int type, int value, int delay) {
    m_items.push_back({desc, type, value, delay});
    const int index = GetCount() - 1;
    EnsureVisible(index);
    update();
    return index;
}

void CRecordList::InsertItem(int index, const RecordItem& item) {
    // Inserting shifts the index of every later row, so an open editor would otherwise point at a
    // different row.
    EndEdit(false);
    if (index < 0 || index > GetCount()) {
        index = GetCount();
    }
    m_items.insert(m_items.begin() + index, item);
    // Keeps the same row selected. Example: with row 5 selected, inserting at 3 or at 5 moves the
    // selection to 6, while inserting at 6 leaves it alone.
    if (m_current >= index) {
        ++m_current;
    }
    EnsureVisible(index);
    update();
}

void CRecordList::UpdateDelayTime(int delay) {
    // An empty list has no last row and is left untouched.
    if (!m_items.empty()) {
        SetItemDelay(GetCount() - 1, delay);
    }
}

void CRecordList::SetItemDelay(int index, int delay) {
    if (index < 0 || index >= GetCount()) {
        return;
    }
    if (index == m_editIndex) {
        EndEdit(false);
    }
    m_items[index].delay = delay;
    update();
}

bool CRecordList::SwapItem(int a, int b) {
    if (a < 0 || b < 0 || a >= GetCount() || b >= GetCount()) {
        return false;
    }
    EndEdit(false);
    std::swap(m_items[a], m_items[b]);
    // The selection follows the row it was on. If neither index is selected, it stays where it
    // was.
    if (m_current == a) {
        m_current = b;
    } else if (m_current == b) {
        m_current = a;
    }
    EnsureVisible(m_current);
    update();
    return true;
}

// Only the storage is changed here. Callers pass a valid index.
void CRecordList::EraseRow(int index) { m_items.erase(m_items.begin() + index); }

void CRecordList::ClearRows() { m_items.clear(); }

RecordItem CRecordList::GetItem(int index) const {
    return index >= 0 && index < GetCount() ? m_items[index] : RecordItem{};
}

bool CRecordList::ShowDelayEdit(int index) {
    if (index < 0 || index >= GetCount() || !isEnabled()) {
        return false;
    }
    return OpenEditor(index, QString::number(m_items[index].delay));
}

bool CRecordList::EditKey(int key) {
    // F2, Return or Enter open the editor on the selected row. With no row selected, ShowDelayEdit
    // rejects the index and this returns false.
    return (key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter) && ShowDelayEdit(m_current);
}

void CRecordList::StyleEditor(QLineEdit& editor) {
    editor.setMaxLength(kDelayDigits);
    // Together with the 6-character limit, only digits are accepted, so a stored delay is at most
    // 999999.
    editor.setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), &editor));
    editor.setStyleSheet(
        QStringLiteral("QLineEdit { background: %4; border: 1px solid %2; border-radius: 4px;"
                       " padding: 0px 4px; color: %1; selection-background-color: %2;"
                       " selection-color: %3; }")
            .arg(theme::Text().name(), theme::Accent().name(), theme::Base().name(), theme::Base().name()));
}

void CRecordList::AcceptEdit(int row, const QString& text) {
    bool ok = false;
    // toInt fails on an empty text, the only non-number the validator lets through.
    const int delay = text.toInt(&ok);
    // An emptied field is no value: the row keeps its delay.
    if (ok) {
        m_items[row].delay = delay;
        Notify(ev::kEditEnd, static_cast<unsigned>(row));
    }
}

QRect CRecordList::EditorRect(int row) const {
    // Starts 4 px left of the delay text and is kept at least 24 by 10 px when the column is
    // narrow.
    const QRect cell = DelayRect(row).adjusted(-4, 3, -6, -3);
    return QRect(cell.left(), cell.top(), std::max(24, cell.width()), std::max(10, cell.height()));
}

QRect CRecordList::DelayRect(int index) const {
    const QRect row = ItemRect(index);
    // Runs from the delay column to the row's right edge, or has zero width when the column starts
    // past that edge.
    return QRect(m_delayX, row.top(), std::max(0, row.right() + 1 - m_delayX), row.height());
}

void CRecordList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    EndEdit(true);
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    // Presses in the scrollbar strip are handled only when there is something to scroll, and they
    // never select a row.
    if (MaxScroll() > 0 && pos.x() >= width() - ListRows::kScrollBarWidth) {
        const QRectF thumb = ThumbRect();
        if (thumb.contains(pos)) {
            // The grab offset keeps the thumb from jumping so its top lands under the pointer.
            m_dragOffset = pos.y() - static_cast<int>(thumb.top());
        } else {
            // A press on the track pages towards it.
            ScrollTo(m_scroll + (pos.y() < thumb.top() ? -height() : height()));
        }
        event->accept();
        return;
    }
    if (const int index = HitTest(pos); index >= 0) {
        UserSelect(index);
    }
    event->accept();
}

void CRecordList::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragOffset >= 0 && (event->buttons() & Qt::LeftButton)) {
        const QRectF thumb = ThumbRect();
        // The thumb's travel is the height minus 4 px, measured from 2 px below the top. Example:
        // with a height of 300 and a 60 px thumb, room is 236, and a top of 118 scrolls to half of
        // MaxScroll.
        const qreal room = height() - 4 - thumb.height();
        if (room > 0) {
            const qreal top = event->position().y() - m_dragOffset - 2;
            ScrollTo(static_cast<int>(std::lround(top / room * MaxScroll())));
        }
        event->accept();
        return;
    }
    MItemControl::mouseMoveEvent(event);
}

void CRecordList::mouseReleaseEvent(QMouseEvent* event) {
    // Any release ends a thumb drag, so m_dragOffset returns to its idle value of -1.
    m_dragOffset = -1;
    event->accept();
}

void CRecordList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int index = HitTest(pos);
    if (index < 0) {
        event->accept();
        return;
    }
    UserSelect(index);  // the press before it did so already, unless it was synthesized alone
    // Only a double click on the delay cell opens the editor. Clicks on the other cells just
    // select the row.
    if (DelayRect(index).contains(pos)) {
        ShowDelayEdit(index);
    }
    event->accept();
}

void CRecordList::DrawAction(QPainter& p, const QRectF& cell, const RecordItem& item, const QColor& colour) const {
    // Kinds other than press and release print their type number instead of an arrow.
    if (item.type != kPress && item.type != kRelease) {
        p.setPen(colour);
        p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, QString::number(item.type));
        return;
    }
    // A short shaft with a head: pointing down for a press, up for a release.
    const qreal x = cell.left() + 6;
    const qreal mid = cell.center().y();
    // For a press, the shaft runs from mid-6 down to the tip at mid+6, and the head's two strokes
    // go back 4.5 px up and to each side. A release mirrors this vertically.
    const qreal dir = item.type == kPress ? 1 : -1;
    const QPointF tip(x, mid + 6 * dir);
    QPainterPath path;
    path.moveTo(x, mid - 6 * dir);
    path.lineTo(tip);
    path.moveTo(x - 4.5, tip.y() - 4.5 * dir);
    path.lineTo(tip);
    path.lineTo(x + 4.5, tip.y() - 4.5 * dir);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void CRecordList::paintEvent(QPaintEvent*) {
    if (m_items.empty()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    p.setFont(TitleFont());
    const QFontMetrics metrics = p.fontMetrics();
    const bool enabled = isEnabled();
    const bool focused = hasFocus();

    // Only the rows in view: recordings run to thousands of events.
    const int first = std::max(0, m_scroll / GetItemHeight());
    // Example: with 30 px rows, m_scroll 95 and a height of 200, rows 3 to 9 are drawn.
    const int last = std::min(GetCount() - 1, (m_scroll + height()) / GetItemHeight());
    for (int i = first; i <= last; ++i) {
        const RecordItem& item = m_items[i];
        const QRectF row(ItemRect(i));
        const bool selected = i == m_current;
        QColor fill = selected ? theme::Accent() : theme::Raised();
        // The selected row gets a translucent accent. Odd rows get a light stripe, and even rows
        // have alpha 0 and are skipped.
        fill.setAlpha(selected ? (enabled ? 60 : 28) : (i % 2 ? 110 : 0));
        if (fill.alpha() > 0) {
            p.fillRect(row, fill);
        }
        if (selected && focused) {
            p.setPen(QPen(theme::Accent(), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(row.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        const QColor colour = !enabled ? theme::TextDim() : (selected ? theme::Accent() : TextColor());
        p.setPen(colour);
        const QRectF key(m_keyX, row.top(), std::max(0, m_actionX - m_keyX - 6), row.height());
        p.drawText(key, Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(item.desc, Qt::ElideRight, static_cast<int>(key.width())));
        DrawAction(p, QRectF(m_actionX, row.top(), std::max(0, m_delayX - m_actionX - 6), row.height()), item, colour);
        // The row under the editor leaves its delay undrawn so the old number does not show
        // through.
        if (i != m_editIndex) {
            p.setPen(colour);
            p.drawText(QRectF(DelayRect(i)), Qt::AlignLeft | Qt::AlignVCenter, QString::number(item.delay));
        }
    }

    if (const QRectF thumb = ThumbRect(); !thumb.isNull()) {
        QColor colour = theme::TextDim();
        // The thumb darkens while hovered or dragged.
        colour.setAlpha(IsHovered() || m_dragOffset >= 0 ? 150 : 90);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(thumb.left() + 2, thumb.top(), 4, thumb.height()), 2, 2);
    }
}

}  // namespace kv
