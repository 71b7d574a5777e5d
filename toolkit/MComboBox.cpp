/*
 * Keeps the items and the current index. SetCurSel and SetCurData change the selection silently.
 * ChooseItem is also the callback of the drop-down that a left press opens, and it selects and
 * notifies the dialog. Painting draws the field skin or a rounded box, then a chevron in a square
 * at the right end, then the current item's text, cut with an ellipsis to fit.
 */
#include "toolkit/MComboBox.h"

#include "toolkit/ComboWnd.h"
#include "toolkit/MDialog.h"
#include "toolkit/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kv {

MComboBox::MComboBox(MDialog* dialog, int id, QWidget* parent) : MControlFont(dialog, id, parent) {
    SetFontSize(14);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

MComboBox::~MComboBox() = default;

int MComboBox::AddString(const QString& text, std::intptr_t data) {
    m_items.push_back({text, data});
    update();
    return GetCount() - 1;
}

int MComboBox::InsertString(int index, const QString& text, std::intptr_t data) {
    // The index is clamped to 0..count, so an index out of range inserts at the start or the end
    // instead of failing; the returned index is where the item went.
    index = std::clamp(index, 0, GetCount());
    m_items.insert(m_items.begin() + index, Item{text, data});
    // Moves the selection so it still names the same item; -1 stays -1 because the clamped index
    // is never negative.
    if (m_current >= index) {
        ++m_current;
    }
    update();
    return index;
}

bool MComboBox::SetItemText(int index, const QString& text) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    m_items[index].text = text;
    update();
    return true;
}

QString MComboBox::GetItemText(int index) const {
    // A bad index, including -1 for no selection, gives an empty string, so paintEvent draws no
    // text when nothing is selected.
    return index >= 0 && index < GetCount() ? m_items[index].text : QString();
}

bool MComboBox::SetItemData(int index, std::intptr_t data) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    m_items[index].data = data;
    return true;
}

std::intptr_t MComboBox::GetItemData(int index) const {
    return index >= 0 && index < GetCount() ? m_items[index].data : 0;
}

void MComboBox::DeleteAllItems() {
    m_items.clear();
    m_current = -1;
    update();
}

void MComboBox::SetCurSel(int index) {
    // Any index out of range clears the selection rather than keeping the old one.
    m_current = index >= 0 && index < GetCount() ? index : -1;
    update();
}

bool MComboBox::SetCurData(std::intptr_t data) {
    // With duplicate data the first match wins; when nothing matches, the selection stays as it
    // was.
    for (int i = 0; i < GetCount(); ++i) {
        if (m_items[i].data == data) {
            SetCurSel(i);
            return true;
        }
    }
    return false;
}

void MComboBox::ChooseItem(int index) {
    // Invalid indexes are ignored and nothing is sent.
    if (index < 0 || index >= GetCount()) {
        return;
    }
    SetCurSel(index);
    Notify(ev::kClick, static_cast<unsigned>(index));
}

void MComboBox::ShowDropDown() {
    // The pop-up is created on the first opening and reused for later ones.
    if (!m_popup) {
        m_popup = std::make_unique<ComboWnd>();
    }
    QStringList rows;
    for (const Item& item : m_items) {
        rows << item.text;
    }
    // The combo box's own rectangle in screen coordinates is passed as the anchor.
    const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
    // The user's pick goes through ChooseItem, so a choice both selects the item and notifies the
    // dialog.
    m_popup->Open(GetDialog(), anchor, rows, m_current, GetFontSize(), [this](int index) { ChooseItem(index); });
}

void MComboBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    ShowDropDown();
}

void MComboBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(rect());
    if (!DrawSkin(p, r, StateIndex(), SkinFit::NineSlice)) {
        p.setPen(QPen(IsHovered() ? theme::Accent() : theme::Line(), 1));
        p.setBrush(theme::Raised());
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    // Chevron drawn here so it stays crisp at any width.
    const qreal cx = r.right() - height() / 2.0;
    const qreal cy = r.center().y();
    QPainterPath chevron;
    chevron.moveTo(cx - 5, cy - 2.5);
    chevron.lineTo(cx, cy + 2.5);
    chevron.lineTo(cx + 5, cy - 2.5);
    p.setPen(QPen(isEnabled() ? theme::Accent() : theme::TextDim(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
    // The 14 px left inset and the right inset of height() keep the text clear of the chevron's
    // square.
    const QRectF textRect = r.adjusted(14, 0, -height(), 0);
    QFont f = TitleFont();
    p.setFont(f);
    p.setPen(isEnabled() ? TextColor() : theme::TextDim());
    const QString text = GetItemText(m_current);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(textRect.width())));
}

}  // namespace kv
