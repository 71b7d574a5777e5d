/*
 * A list box of text items, each with an integer data value, that draws its rows and can rename
 * the selected row in place. The MRowList base owns selection, hover, scrolling and the line
 * editor. This class keeps the item vector and answers the base's hooks: EraseRow and ClearRows
 * for storage, EditorRect and StyleEditor for the editor, AcceptEdit when an edit is kept, and
 * EditKey for F2. ShowEdit opens the base editor on the selected row. AcceptEdit writes the new
 * text back and reports event 29.
 */
#include "toolkit/DListBox.h"

#include "toolkit/Theme.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kv {

namespace {
// The text indent, the gap after the item icon and the row height that is passed to the base;
// paintEvent and EditorRect must agree on the first two.
constexpr int kTextIndent = 12;
constexpr int kIconGap = 10;
constexpr int kRowHeight = 36;
}  // namespace

// The base receives the row height and ev::kClick, the event the header lists for a user selection
// change.
DListBox::DListBox(MDialog* dialog, int id, QWidget* parent) : MRowList(dialog, id, parent, kRowHeight, ev::kClick) {}

// Items are appended without a duplicate check; the new item's index is the count less one.
int DListBox::AddString(const QString& text, int data) {
    m_items.push_back({text, data});
    update();
    return GetCount() - 1;
}

// Storage hooks called by the base; they touch only m_items.
void DListBox::EraseRow(int index) { m_items.erase(m_items.begin() + index); }

void DListBox::ClearRows() { m_items.clear(); }

bool DListBox::ModifyItemString(int index, const QString& text) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    // An editor open on this row is closed first, with false, so the new text is what the row
    // keeps.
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

// A bad index and an item whose data is 0 both give 0.
int DListBox::GetItemData(int index) const { return index >= 0 && index < GetCount() ? m_items[index].data : 0; }

// A linear scan in list order; with duplicate data the earliest item wins.
int DListBox::FindItemData(int data) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (m_items[i].data == data) {
            return i;
        }
    }
    return -1;
}

// SetCurSel is the program path, so no selection event is sent.
bool DListBox::SetCurData(int data) {
    const int index = FindItemData(data);
    if (index < 0) {
        return false;
    }
    SetCurSel(index);
    return true;
}

// Turning editing off also closes an editor that is open.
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

// Editing needs the feature enabled, a selected row and an enabled widget; the editor starts with
// the row's current text.
bool DListBox::ShowEdit() {
    if (!m_editEnabled || m_current < 0 || !isEnabled()) {
        return false;
    }
    return OpenEditor(m_current, m_items[m_current].text);
}

// F2 is consumed only when the editor really opens.
bool DListBox::EditKey(int key) { return key == Qt::Key_F2 && ShowEdit(); }

// The editor is transparent and borderless, so the field paintEvent draws behind the editing row
// (skin or rounded outline) shows through it.
void DListBox::StyleEditor(QLineEdit& editor) {
    editor.setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px;"
                                        " color: %1; selection-background-color: %2; selection-color: %3; }")
                             .arg(theme::Text().name(), theme::Accent().name(), theme::Base().name()));
}

// The text is stored before Notify, so the handler of event 29 already sees the renamed item. It
// is also kept in m_lastEditText for GetEditText after the editor closes.
void DListBox::AcceptEdit(int row, const QString& text) {
    m_items[row].text = text;
    m_lastEditText = text;
    Notify(ev::kEditEnd, static_cast<unsigned>(row));
}

QString DListBox::GetEditText() const { return IsEditing() ? Editor()->text() : m_lastEditText; }

// The editor lines up with the painted text: indent 12 px, plus 22 px when an icon name is set.
// Its height is the smaller of the row less 6 px and the font height plus 6 px. With a 36 px row
// and a 17 px font it is min(30, 23) = 23, centred and nudged down 1 px. The width never falls
// below 10 px.
QRect DListBox::EditorRect(int row) const {
    const QRect item = ItemRect(row);
    int left = item.left() + kTextIndent;
    if (!m_itemIcon.isEmpty()) {
        left += 12 + kIconGap;
    }
    const int height = std::min(item.height() - 6, QFontMetrics(TitleFont()).height() + 6);
    return QRect(left, item.center().y() - height / 2 + 1, std::max(10, item.right() - 8 - left), height);
}

void DListBox::mousePressEvent(QMouseEvent* event) {
    // Middle and other buttons are ignored, so they pass on to the parent.
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        event->ignore();
        return;
    }
    // A pending edit is kept (true) before the selection can move away from it.
    EndEdit(true);
    setFocus(Qt::MouseFocusReason);
    const int index = HitTest(event->position().toPoint());
    // Below the items a left press keeps the selection; a right press still asks for a menu.
    if (index >= 0) {
        // UserSelect is the user path, which sends event 2 when the selection changes.
        UserSelect(index);
    }
    if (event->button() == Qt::RightButton) {
        // index is -1 when the right press falls below the last item.
        Notify(ev::kRightClick, static_cast<unsigned>(index));
    }
    event->accept();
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

    // Only the rows in view are painted. With a scroll of 50 px and a height of 200 px, rows 1 to
    // 6 (250/36) are drawn, clamped to the last item.
    const int first = std::max(0, m_scroll / GetItemHeight());
    const int last = std::min(GetCount() - 1, (m_scroll + height()) / GetItemHeight());
    for (int i = first; i <= last; ++i) {
        const QRectF item(ItemRect(i));
        const QRectF body = item.adjusted(2, 2, -2, -2);
        const bool selected = i == m_current;
        const bool editing = i == m_editIndex;
        // The row being edited gets the field skin drawn nine-sliced or, without a skin, an
        // accent-outlined rounded field; the editor paints its text on top.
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
            // The selection fill is fainter when the list is disabled (22 against 42); a hovered,
            // unselected row gets a near-opaque raised fill.
            fill.setAlpha(selected ? (enabled ? 42 : 22) : 200);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(body, 6, 6);
            if (selected) {
                p.setBrush(enabled ? theme::Accent() : theme::TextDim());
                // The selected row gets a 3 px accent bar on its left edge, inset 8 px from the
                // top and the bottom.
                p.drawRoundedRect(QRectF(body.left(), body.top() + 8, 3, body.height() - 16), 1.5, 1.5);
            }
        }

        qreal textLeft = item.left() + kTextIndent;
        if (!m_itemIcon.isEmpty()) {
            if (!icon.isNull()) {
                const QRectF where(textLeft, item.center().y() - iconSize.height() / 2, iconSize.width(),
                                   iconSize.height());
                const QColor tint = !enabled ? theme::TextDim() : theme::Accent();
                // The icon is tinted with the accent colour on the selected row and with the dim
                // text colour when the list is disabled.
                MRender::DrawFrame(p, where, selected || !enabled ? MRender::Tinted(icon, tint) : icon, 0, 1);
            }
            // The text moves right whenever an icon name is set, even if the image fails to load,
            // so it stays where EditorRect places the editor.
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

    // The thumb comes from the base and is empty when nothing scrolls; it brightens while the
    // pointer is over the list.
    if (const QRectF thumb = ThumbRect(); !thumb.isEmpty()) {
        QColor colour = theme::TextDim();
        colour.setAlpha(IsHovered() ? 150 : 90);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(thumb.adjusted(2, 0, -2, 0), 2, 2);
    }
}

}  // namespace kv
