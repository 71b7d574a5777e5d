#include "toolkit/DListBox.h"

#include "toolkit/ListRows.h"

#include "toolkit/Theme.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace kv {

namespace {
constexpr int kTextIndent = 12;
constexpr int kIconGap = 10;
constexpr int kScrollBarWidth = ListRows::kScrollBarWidth;
}  // namespace

DListBox::DListBox(MDialog* dialog, int id, QWidget* parent) : MItemControl(dialog, id, parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

DListBox::~DListBox() {
    // The editor dies with the base widget; keep its last focus change away from us.
    if (m_editor) {
        m_editor->removeEventFilter(this);
    }
    m_editIndex = -1;
}

int DListBox::AddString(const QString& text, int data) {
    m_items.push_back({text, data});
    update();
    return GetCount() - 1;
}

bool DListBox::DeleteItem(int index) {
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

void DListBox::DeleteAllItems() {
    EndEdit(false);
    m_items.clear();
    m_current = -1;
    m_hot = -1;
    m_scroll = 0;
    update();
}

bool DListBox::ModifyItemString(int index, const QString& text) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    if (index == m_editIndex) {
        EndEdit(false);
    }
    m_items[index].text = text;
    update();
    return true;
}

QString DListBox::GetItemText(int index) const {
    return index >= 0 && index < GetCount() ? m_items[index].text : QString();
}

bool DListBox::SetItemData(int index, int data) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    m_items[index].data = data;
    return true;
}

int DListBox::GetItemData(int index) const { return index >= 0 && index < GetCount() ? m_items[index].data : 0; }

int DListBox::FindItemData(int data) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (m_items[i].data == data) {
            return i;
        }
    }
    return -1;
}

void DListBox::SetCurSel(int index) {
    const int next = index >= 0 && index < GetCount() ? index : -1;
    if (IsEditing() && next != m_editIndex) {
        EndEdit(false);
    }
    m_current = next;
    EnsureVisible(m_current);
    update();
}

bool DListBox::SetCurData(int data) {
    const int index = FindItemData(data);
    if (index < 0) {
        return false;
    }
    SetCurSel(index);
    return true;
}

void DListBox::UserSelect(int index) {
    if (index == m_current) {
        return;
    }
    SetCurSel(index);
    Notify(ev::kClick, static_cast<unsigned>(m_current));
}

void DListBox::EnableEdit(bool enable) {
    m_editEnabled = enable;
    if (!enable) {
        EndEdit(false);
    }
}

void DListBox::SetEditImage(const QString& image) {
    m_editImage = image;
    update();
}

void DListBox::SetItemIcon(const QString& image) {
    m_itemIcon = image;
    update();
}

bool DListBox::ShowEdit() {
    if (!m_editEnabled || m_current < 0 || !isEnabled()) {
        return false;
    }
    if (IsEditing()) {
        if (m_editIndex == m_current) {
            m_editor->setFocus(Qt::OtherFocusReason);
            return true;
        }
        EndEdit(false);
    }
    if (!m_editor) {
        m_editor = new QLineEdit(this);
        m_editor->setFrame(false);
        m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
        m_editor->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px;"
                                               " color: %1; selection-background-color: %2; selection-color: %3; }")
                                    .arg(theme::Text().name(), theme::Accent().name(), theme::Base().name()));
        m_editor->installEventFilter(this);
        m_editor->hide();
    }
    m_editIndex = m_current;
    EnsureVisible(m_editIndex);
    m_editor->setFont(TitleFont());
    m_editor->setText(m_items[m_editIndex].text);
    m_editor->selectAll();
    PlaceEditor();
    m_editor->show();
    // Focus given to the list (the page does so right after) belongs to the editor now.
    setFocusProxy(m_editor);
    m_editor->setFocus(Qt::OtherFocusReason);
    update();
    return true;
}

void DListBox::EndEdit(bool accept) {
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
    if (accept && index < GetCount()) {
        m_items[index].text = text;
        m_lastEditText = text;
        Notify(ev::kEditEnd, static_cast<unsigned>(index));
    }
}

QString DListBox::GetEditText() const { return IsEditing() ? m_editor->text() : m_lastEditText; }

void DListBox::PlaceEditor() {
    if (!m_editor || m_editIndex < 0) {
        return;
    }
    const QRect item = ItemRect(m_editIndex);
    int left = item.left() + kTextIndent;
    if (!m_itemIcon.isEmpty()) {
        left += 12 + kIconGap;
    }
    const int height = std::min(item.height() - 6, QFontMetrics(TitleFont()).height() + 6);
    m_editor->setGeometry(left, item.center().y() - height / 2 + 1, std::max(10, item.right() - 8 - left), height);
}

bool DListBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_editor || m_editIndex < 0) {
        return MControlFont::eventFilter(watched, event);
    }
    switch (ListRows::ForEditor(*event)) {
        case ListRows::EditorAction::EndKeep: EndEdit(true); return true;
        case ListRows::EditorAction::EndDrop: EndEdit(false); return true;
        case ListRows::EditorAction::Swallow: event->accept(); return true;
        case ListRows::EditorAction::FocusLost: EndEdit(true); break;
        case ListRows::EditorAction::None: break;
    }
    return MControlFont::eventFilter(watched, event);
}

void DListBox::SetItemHeight(int pixels) {
    m_itemHeight = pixels > 0 ? pixels : 36;
    ScrollTo(m_scroll);
    PlaceEditor();
    update();
}

int DListBox::MaxScroll() const { return ListRows::MaxScroll(GetCount(), m_itemHeight, height()); }

void DListBox::ScrollTo(int offset) {
    const int clamped = std::clamp(offset, 0, MaxScroll());
    if (clamped != m_scroll) {
        m_scroll = clamped;
        PlaceEditor();
        update();
    }
}

void DListBox::EnsureVisible(int index) {
    if (index >= 0 && index < GetCount()) ScrollTo(ListRows::Reveal(index, m_scroll, m_itemHeight, height()));
}

QRect DListBox::ItemRect(int index) const {
    const int width = MaxScroll() > 0 ? this->width() - kScrollBarWidth : this->width();
    return QRect(0, index * m_itemHeight - m_scroll, width, m_itemHeight);
}

int DListBox::HitTest(QPoint local) const {
    if (local.x() < 0 || local.x() >= width() || local.y() < 0 || local.y() >= height()) {
        return -1;
    }
    const int index = (local.y() + m_scroll) / m_itemHeight;
    return index < GetCount() ? index : -1;
}

void DListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        event->ignore();
        return;
    }
    EndEdit(true);
    setFocus(Qt::MouseFocusReason);
    const int index = HitTest(event->position().toPoint());
    // Below the items a left press keeps the selection; a right press still asks for a menu.
    if (index >= 0) {
        UserSelect(index);
    }
    if (event->button() == Qt::RightButton) {
        Notify(ev::kRightClick, static_cast<unsigned>(index));
    }
    event->accept();
}

void DListBox::wheelEvent(QWheelEvent* event) {
    if (MaxScroll() == 0) {
        event->ignore();
        return;
    }
    EndEdit(true);
    ScrollTo(m_scroll - ListRows::WheelPixels(*event, m_itemHeight));
    m_hot = HitTest(event->position().toPoint());
    event->accept();
}

void DListBox::keyPressEvent(QKeyEvent* event) {
    const int count = GetCount();
    const int page = std::max(1, height() / m_itemHeight);
    const int next = ListRows::KeyTarget(event->key(), m_current, count, page);
    switch (event->key()) {
        case Qt::Key_F2:
            if (m_editEnabled && m_current >= 0) {
                ShowEdit();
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
        MControlFont::keyPressEvent(event);
        return;
    }
    if (count > 0) {
        UserSelect(next);
    }
    event->accept();
}

void DListBox::resizeEvent(QResizeEvent* event) {
    MControlFont::resizeEvent(event);
    ScrollTo(m_scroll);
    PlaceEditor();
}

void DListBox::hideEvent(QHideEvent* event) {
    // Leaving the page keeps what was typed, as a focus change would.
    EndEdit(true);
    MControlFont::hideEvent(event);
}

void DListBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        EndEdit(true);
    }
    MControlFont::changeEvent(event);
}

void DListBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(rect());
    const bool enabled = isEnabled();
    const QPixmap icon = m_itemIcon.isEmpty() ? QPixmap() : SkinImage(m_itemIcon, p);
    const QSizeF iconSize = icon.isNull() ? QSizeF() : MRender::FrameSize(icon, 1);
    p.setFont(TitleFont());
    const QFontMetrics metrics = p.fontMetrics();

    const int first = std::max(0, m_scroll / m_itemHeight);
    const int last = std::min(GetCount() - 1, (m_scroll + height()) / m_itemHeight);
    for (int i = first; i <= last; ++i) {
        const QRectF item(ItemRect(i));
        const QRectF body = item.adjusted(2, 2, -2, -2);
        const bool selected = i == m_current;
        const bool editing = i == m_editIndex;
        if (editing) {
            const QPixmap field = m_editImage.isEmpty() ? QPixmap() : SkinImage(m_editImage, p);
            if (!field.isNull()) {
                MRender::DrawFrame(p, body, field, 2, 4, SkinFit::NineSlice, 7);
            } else {
                p.setPen(QPen(theme::Accent(), 1.2));
                p.setBrush(theme::Base());
                p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
            }
        } else if (selected || (i == m_hot && enabled)) {
            QColor fill = selected ? theme::Accent() : theme::Raised();
            fill.setAlpha(selected ? (enabled ? 42 : 22) : 200);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(body, 6, 6);
            if (selected) {
                p.setBrush(enabled ? theme::Accent() : theme::TextDim());
                p.drawRoundedRect(QRectF(body.left(), body.top() + 8, 3, body.height() - 16), 1.5, 1.5);
            }
        }

        qreal textLeft = item.left() + kTextIndent;
        if (!m_itemIcon.isEmpty()) {
            if (!icon.isNull()) {
                const QRectF where(textLeft, item.center().y() - iconSize.height() / 2, iconSize.width(),
                                   iconSize.height());
                const QColor tint = !enabled ? theme::TextDim() : theme::Accent();
                MRender::DrawFrame(p, where, selected || !enabled ? MRender::Tinted(icon, tint) : icon, 0, 1);
            }
            textLeft += 12 + kIconGap;
        }
        if (editing) {
            continue;  // the editor shows the text
        }
        const QRectF textRect(textLeft, item.top(), item.right() - 10 - textLeft, item.height());
        p.setPen(!enabled ? theme::TextDim() : (selected ? theme::Accent() : TextColor()));
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(m_items[i].text, Qt::ElideRight, static_cast<int>(textRect.width())));
    }

    if (const int max = MaxScroll(); max > 0) {
        const qreal track = height() - 4;
        const qreal thumb = std::max<qreal>(20, track * height() / (GetCount() * m_itemHeight));
        const qreal top = 2 + (track - thumb) * m_scroll / max;
        QColor colour = theme::TextDim();
        colour.setAlpha(IsHovered() ? 150 : 90);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(width() - kScrollBarWidth + 2, top, 4, thumb), 2, 2);
    }
}

}  // namespace kv
