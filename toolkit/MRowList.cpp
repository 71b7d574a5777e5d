/*
 * Keeps a selected row, a pixel scroll offset and one lazily made QLineEdit over the edited row,
 * while subclasses own the rows and the editor hooks. Deleting a row, resizing or changing the row
 * height re-clamps the offset through ScrollTo, which re-places the editor when the offset moves.
 * m_editIndex alone marks an open edit and is cleared first when the edit ends, so focus changes
 * raised while closing pass through eventFilter untouched. Wheel scrolling, hiding and disabling
 * accept an open edit; selecting another row or deleting drops it.
 */
#include "toolkit/MRowList.h"

#include "toolkit/ListRows.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

#include <algorithm>

namespace kv {

namespace {
constexpr int kMinThumb = 20;
}  // namespace

MRowList::MRowList(MDialog* dialog, int id, QWidget* parent, int rowHeight, unsigned selectEvent)
    : MItemControl(dialog, id, parent),
      m_defaultHeight(rowHeight),
      m_selectEvent(selectEvent),
      m_itemHeight(rowHeight) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

MRowList::~MRowList() {
    // The editor dies with the base widget; keep its last focus change away from us.
    if (m_editor) {
        m_editor->removeEventFilter(this);
    }
    m_editIndex = -1;
}

void MRowList::SetCurSel(int index) {
    // Out-of-range indexes clear the selection (5 in a five-row list gives -1, which EnsureVisible
    // ignores); an edit on any other row is dropped, not accepted.
    const int next = index >= 0 && index < GetCount() ? index : -1;
    if (IsEditing() && next != m_editIndex) {
        EndEdit(false);
    }
    m_current = next;
    EnsureVisible(m_current);
    update();
}

void MRowList::UserSelect(int index) {
    if (index == m_current) {
        return;
    }
    SetCurSel(index);
    Notify(m_selectEvent, static_cast<unsigned>(m_current));
}

bool MRowList::OpenEditor(int row, const QString& text) {
    if (IsEditing()) {
        // Asking again for the row already being edited only gives the editor back its focus.
        if (m_editIndex == row) {
            m_editor->setFocus(Qt::OtherFocusReason);
            return true;
        }
        EndEdit(false);
    }
    // Made once and reused; the filter routes the editor's keys and focus loss to eventFilter.
    if (!m_editor) {
        m_editor = new QLineEdit(this);
        m_editor->setFrame(false);
        m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
        StyleEditor(*m_editor);
        m_editor->installEventFilter(this);
        m_editor->hide();
    }
    m_current = row;
    m_editIndex = row;
    EnsureVisible(row);
    m_editor->setFont(TitleFont());
    m_editor->setText(text);
    m_editor->selectAll();
    PlaceEditor();
    m_editor->show();
    // Focus given to the list (a page does so right after) belongs to the editor now.
    setFocusProxy(m_editor);
    m_editor->setFocus(Qt::OtherFocusReason);
    update();
    return true;
}

void MRowList::EndEdit(bool accept) {
    if (m_editIndex < 0) {
        return;
    }
    const int index = m_editIndex;
    // Cleared first: moving focus off the editor below sends it a focus-out, and eventFilter must
    // not end the edit a second time.
    m_editIndex = -1;
    const QString text = m_editor->text();
    // Read while the proxy is still set; the proxy is removed before setFocus, otherwise focus
    // given to the list would go straight back to the editor.
    const bool refocus = m_editor->hasFocus();
    setFocusProxy(nullptr);
    if (refocus) {
        setFocus(Qt::OtherFocusReason);
    }
    m_editor->hide();
    update();
    // AcceptEdit runs last, with the edit state already closed, and only if the row still exists.
    if (accept && index < GetCount()) {
        AcceptEdit(index, text);
    }
}

void MRowList::PlaceEditor() {
    if (m_editor && m_editIndex >= 0) {
        m_editor->setGeometry(EditorRect(m_editIndex));
    }
}

bool MRowList::DeleteItem(int index) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    EndEdit(false);
    EraseRow(index);
    // Rows after the removed one shift up, e.g. removing row 2 with row 4 selected leaves row 3
    // selected; removing the selected row clears the selection.
    if (m_current == index) {
        m_current = -1;
    } else if (m_current > index) {
        --m_current;
    }
    m_hot = -1;
    ScrollTo(m_scroll);
    update();
    return true;
}

void MRowList::DeleteAllItems() {
    EndEdit(false);
    ClearRows();
    m_current = -1;
    m_hot = -1;
    m_scroll = 0;
    update();
}

void MRowList::SetItemHeight(int pixels) {
    m_itemHeight = pixels > 0 ? pixels : m_defaultHeight;
    ScrollTo(m_scroll);
    PlaceEditor();
    update();
}

int MRowList::MaxScroll() const { return ListRows::MaxScroll(GetCount(), m_itemHeight, height()); }

int MRowList::RowsWidth() const { return MaxScroll() > 0 ? width() - ListRows::kScrollBarWidth : width(); }

QRectF MRowList::ThumbRect() const {
    const int max = MaxScroll();
    if (max == 0) {
        return {};
    }
    // 2 px margins above and below; the thumb's share of the track is the visible fraction of the
    // content, at least 20 px. E.g. height 200 with 20 rows of 20 px: track 196, thumb 98, top
    // running from 2 at offset 0 to 100 at the maximum offset.
    const qreal track = height() - 4;
    const qreal thumb = std::max<qreal>(kMinThumb, track * height() / (qreal(GetCount()) * m_itemHeight));
    const qreal top = 2 + (track - thumb) * m_scroll / max;
    return QRectF(width() - ListRows::kScrollBarWidth, top, ListRows::kScrollBarWidth, thumb);
}

void MRowList::ScrollTo(int offset) {
    const int clamped = std::clamp(offset, 0, MaxScroll());
    if (clamped != m_scroll) {
        m_scroll = clamped;
        PlaceEditor();
        update();
    }
}

void MRowList::EnsureVisible(int index) {
    if (index >= 0 && index < GetCount()) ScrollTo(ListRows::Reveal(index, m_scroll, m_itemHeight, height()));
}

QRect MRowList::ItemRect(int index) const {
    return QRect(0, index * m_itemHeight - m_scroll, RowsWidth(), m_itemHeight);
}

int MRowList::HitTest(QPoint local) const {
    if (local.x() < 0 || local.x() >= RowsWidth() || local.y() < 0 || local.y() >= height()) {
        return -1;
    }
    // E.g. y 35 with offset 50 and 20 px rows gives (35 + 50) / 20 = row 4; points below the last
    // row return -1.
    const int index = (local.y() + m_scroll) / m_itemHeight;
    return index < GetCount() ? index : -1;
}

void MRowList::wheelEvent(QWheelEvent* event) {
    if (MaxScroll() == 0) {
        event->ignore();
        return;
    }
    EndEdit(true);
    ScrollTo(m_scroll - ListRows::WheelPixels(*event, m_itemHeight));
    // The rows move under a still mouse, which brings no move event, so the hot row is recomputed
    // here.
    m_hot = HitTest(event->position().toPoint());
    event->accept();
}

void MRowList::keyPressEvent(QKeyEvent* event) {
    const int count = GetCount();
    // Order: an edit key on the selected row wins, then Delete, then navigation, where a page is
    // the whole rows that fit, at least 1.
    if (m_current >= 0 && EditKey(event->key())) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete && m_current >= 0) {
        Notify(ev::kDeleteKey, static_cast<unsigned>(m_current));
        event->accept();
        return;
    }
    const int next = ListRows::KeyTarget(event->key(), m_current, count, std::max(1, height() / m_itemHeight));
    if (next == ListRows::kNoMove) {
        MItemControl::keyPressEvent(event);
        return;
    }
    if (count > 0) {
        UserSelect(next);
    }
    event->accept();
}

void MRowList::resizeEvent(QResizeEvent* event) {
    MItemControl::resizeEvent(event);
    ScrollTo(m_scroll);
    PlaceEditor();
}

void MRowList::hideEvent(QHideEvent* event) {
    // Leaving the page keeps what was typed, as a focus change would.
    EndEdit(true);
    MItemControl::hideEvent(event);
}

void MRowList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        EndEdit(true);
    }
    MItemControl::changeEvent(event);
}

bool MRowList::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_editor || m_editIndex < 0) {
        return MItemControl::eventFilter(watched, event);
    }
    switch (ListRows::ForEditor(*event)) {
        case ListRows::EditorAction::EndKeep: EndEdit(true); return true;
        case ListRows::EditorAction::EndDrop: EndEdit(false); return true;
        case ListRows::EditorAction::Swallow: event->accept(); return true;
        // Focus loss ends the edit, then is passed to the base filter instead of being consumed
        // here.
        case ListRows::EditorAction::FocusLost: EndEdit(true); break;
        case ListRows::EditorAction::None: break;
    }
    return MItemControl::eventFilter(watched, event);
}

}  // namespace kv
