#include "toolkit/CRecordList.h"

#include "toolkit/ListRows.h"

#include "toolkit/Theme.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QWheelEvent>

#include <algorithm>

namespace kv {

namespace {
constexpr int kScrollBarWidth = ListRows::kScrollBarWidth;
constexpr int kMinThumb = 20;
constexpr int kDelayDigits = 6;  // up to 999999 ms
}  // namespace

CRecordList::CRecordList(MDialog* dialog, int id, QWidget* parent) : MItemControl(dialog, id, parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

CRecordList::~CRecordList() {
    // The editor dies with the base widget; keep its last focus change away from us.
    if (m_editor) {
        m_editor->removeEventFilter(this);
    }
    m_editIndex = -1;
}

void CRecordList::SetColumns(int keyX, int actionX, int delayX) {
    m_keyX = keyX;
    m_actionX = actionX;
    m_delayX = delayX;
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
    EndEdit(false);
    if (index < 0 || index > GetCount()) {
        index = GetCount();
    }
    m_items.insert(m_items.begin() + index, item);
    if (m_current >= index) {
        ++m_current;
    }
    EnsureVisible(index);
    update();
}

void CRecordList::UpdateDelayTime(int delay) {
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
    if (m_current == a) {
        m_current = b;
    } else if (m_current == b) {
        m_current = a;
    }
    EnsureVisible(m_current);
    update();
    return true;
}

bool CRecordList::DeleteItem(int index) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    EndEdit(false);
    m_items.erase(m_items.begin() + index);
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

void CRecordList::DeleteAllItems() {
    EndEdit(false);
    m_items.clear();
    m_current = -1;
    m_hot = -1;
    m_scroll = 0;
    update();
}

RecordItem CRecordList::GetItem(int index) const {
    return index >= 0 && index < GetCount() ? m_items[index] : RecordItem{};
}

void CRecordList::SetCurSel(int index) {
    const int next = index >= 0 && index < GetCount() ? index : -1;
    if (IsEditing() && next != m_editIndex) {
        EndEdit(false);
    }
    m_current = next;
    EnsureVisible(m_current);
    update();
}

void CRecordList::UserSelect(int index) {
    if (index == m_current) {
        return;
    }
    SetCurSel(index);
    Notify(ev::kSelChange, static_cast<unsigned>(m_current));
}

bool CRecordList::ShowDelayEdit(int index) {
    if (index < 0 || index >= GetCount() || !isEnabled()) {
        return false;
    }
    if (IsEditing()) {
        if (m_editIndex == index) {
            m_editor->setFocus(Qt::OtherFocusReason);
            return true;
        }
        EndEdit(false);
    }
    if (!m_editor) {
        m_editor = new QLineEdit(this);
        m_editor->setFrame(false);
        m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
        m_editor->setMaxLength(kDelayDigits);
        m_editor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_editor));
        m_editor->setStyleSheet(
            QStringLiteral("QLineEdit { background: %4; border: 1px solid %2; border-radius: 4px;"
                           " padding: 0px 4px; color: %1; selection-background-color: %2;"
                           " selection-color: %3; }")
                .arg(theme::Text().name(), theme::Accent().name(), theme::Base().name(), theme::Base().name()));
        m_editor->installEventFilter(this);
        m_editor->hide();
    }
    m_current = index;
    m_editIndex = index;
    EnsureVisible(index);
    m_editor->setFont(TitleFont());
    m_editor->setText(QString::number(m_items[index].delay));
    m_editor->selectAll();
    PlaceEditor();
    m_editor->show();
    setFocusProxy(m_editor);
    m_editor->setFocus(Qt::OtherFocusReason);
    update();
    return true;
}

void CRecordList::EndEdit(bool accept) {
    if (m_editIndex < 0) {
        return;
    }
    const int index = m_editIndex;
    m_editIndex = -1;
    const QString text = m_editor->text();
    const bool refocus = m_editor->hasFocus();
    setFocusProxy(nullptr);
    if (refocus) {
        setFocus(Qt::OtherFocusReason);
    }
    m_editor->hide();
    update();
    bool ok = false;
    const int delay = text.toInt(&ok);
    // An emptied field is no value: the row keeps its delay.
    if (accept && ok && index < GetCount()) {
        m_items[index].delay = delay;
        Notify(ev::kEditEnd, static_cast<unsigned>(index));
    }
}

void CRecordList::PlaceEditor() {
    if (!m_editor || m_editIndex < 0) {
        return;
    }
    const QRect cell = DelayRect(m_editIndex).adjusted(-4, 3, -6, -3);
    m_editor->setGeometry(cell.left(), cell.top(), std::max(24, cell.width()), std::max(10, cell.height()));
}

bool CRecordList::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_editor || m_editIndex < 0) {
        return MItemControl::eventFilter(watched, event);
    }
    switch (ListRows::ForEditor(*event)) {
        case ListRows::EditorAction::EndKeep: EndEdit(true); return true;
        case ListRows::EditorAction::EndDrop: EndEdit(false); return true;
        case ListRows::EditorAction::Swallow: event->accept(); return true;
        case ListRows::EditorAction::FocusLost: EndEdit(true); break;
        case ListRows::EditorAction::None: break;
    }
    return MItemControl::eventFilter(watched, event);
}

void CRecordList::SetItemHeight(int pixels) {
    m_itemHeight = pixels > 0 ? pixels : 30;
    ScrollTo(m_scroll);
    PlaceEditor();
    update();
}

int CRecordList::MaxScroll() const { return ListRows::MaxScroll(GetCount(), m_itemHeight, height()); }

int CRecordList::RowsWidth() const { return MaxScroll() > 0 ? width() - kScrollBarWidth : width(); }

void CRecordList::ScrollTo(int offset) {
    const int clamped = std::clamp(offset, 0, MaxScroll());
    if (clamped != m_scroll) {
        m_scroll = clamped;
        PlaceEditor();
        update();
    }
}

void CRecordList::EnsureVisible(int index) {
    if (index >= 0 && index < GetCount()) ScrollTo(ListRows::Reveal(index, m_scroll, m_itemHeight, height()));
}

QRect CRecordList::ItemRect(int index) const {
    return QRect(0, index * m_itemHeight - m_scroll, RowsWidth(), m_itemHeight);
}

QRect CRecordList::DelayRect(int index) const {
    const QRect row = ItemRect(index);
    return QRect(m_delayX, row.top(), std::max(0, row.right() + 1 - m_delayX), row.height());
}

int CRecordList::HitTest(QPoint local) const {
    if (local.x() < 0 || local.x() >= RowsWidth() || local.y() < 0 || local.y() >= height()) {
        return -1;
    }
    const int index = (local.y() + m_scroll) / m_itemHeight;
    return index < GetCount() ? index : -1;
}

QRectF CRecordList::ThumbRect() const {
    const int max = MaxScroll();
    if (max == 0) {
        return {};
    }
    const qreal track = height() - 4;
    const qreal thumb = std::max<qreal>(kMinThumb, track * height() / (qreal(GetCount()) * m_itemHeight));
    const qreal top = 2 + (track - thumb) * m_scroll / max;
    return QRectF(width() - kScrollBarWidth, top, kScrollBarWidth, thumb);
}

void CRecordList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    EndEdit(true);
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    if (MaxScroll() > 0 && pos.x() >= width() - kScrollBarWidth) {
        const QRectF thumb = ThumbRect();
        if (thumb.contains(pos)) {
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
    if (DelayRect(index).contains(pos)) {
        ShowDelayEdit(index);
    }
    event->accept();
}

void CRecordList::wheelEvent(QWheelEvent* event) {
    if (MaxScroll() == 0) {
        event->ignore();
        return;
    }
    EndEdit(true);
    ScrollTo(m_scroll - ListRows::WheelPixels(*event, m_itemHeight));
    m_hot = HitTest(event->position().toPoint());
    event->accept();
}

void CRecordList::keyPressEvent(QKeyEvent* event) {
    const int count = GetCount();
    const int page = std::max(1, height() / m_itemHeight);
    const int next = ListRows::KeyTarget(event->key(), m_current, count, page);
    switch (event->key()) {
        case Qt::Key_F2:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_current >= 0) {
                ShowDelayEdit(m_current);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Delete:
            if (m_current >= 0) {
                Notify(ev::kDeleteKey, static_cast<unsigned>(m_current));
                event->accept();
                return;
            }
            break;
        default: break;
    }
    if (next == ListRows::kNoMove) {
        MItemControl::keyPressEvent(event);
        return;
    }
    if (count > 0) {
        UserSelect(next);
    }
    event->accept();
}

void CRecordList::resizeEvent(QResizeEvent* event) {
    MItemControl::resizeEvent(event);
    ScrollTo(m_scroll);
    PlaceEditor();
}

void CRecordList::hideEvent(QHideEvent* event) {
    // Leaving the page keeps what was typed, as a focus change would.
    EndEdit(true);
    MItemControl::hideEvent(event);
}

void CRecordList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        EndEdit(true);
    }
    MItemControl::changeEvent(event);
}

void CRecordList::DrawAction(QPainter& p, const QRectF& cell, const RecordItem& item, const QColor& colour) const {
    if (item.type != kPress && item.type != kRelease) {
        p.setPen(colour);
        p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, QString::number(item.type));
        return;
    }
    // A short shaft with a head: pointing down for a press, up for a release.
    const qreal x = cell.left() + 6;
    const qreal mid = cell.center().y();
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
    const int first = std::max(0, m_scroll / m_itemHeight);
    const int last = std::min(GetCount() - 1, (m_scroll + height()) / m_itemHeight);
    for (int i = first; i <= last; ++i) {
        const RecordItem& item = m_items[i];
        const QRectF row(ItemRect(i));
        const bool selected = i == m_current;
        QColor fill = selected ? theme::Accent() : theme::Raised();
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
        if (i != m_editIndex) {
            p.setPen(colour);
            p.drawText(QRectF(DelayRect(i)), Qt::AlignLeft | Qt::AlignVCenter, QString::number(item.delay));
        }
    }

    if (const QRectF thumb = ThumbRect(); !thumb.isNull()) {
        QColor colour = theme::TextDim();
        colour.setAlpha(IsHovered() || m_dragOffset >= 0 ? 150 : 90);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(thumb.left() + 2, thumb.top(), 4, thumb.height()), 2, 2);
    }
}

}  // namespace kv
