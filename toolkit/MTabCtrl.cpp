/*
 * Lays out a vertical column of tabs and shows the page of the selected one. Tab rectangles are in
 * the same coordinates as GetRect, so HitTest and paintEvent shift between them and the control's
 * own coordinates. Layout stacks visible tabs from the top padding, one tab height each, except
 * tabs given a fixed top and bottom by SetItemRect; hidden tabs get an empty rectangle. SetCurSel
 * runs ShowPages, and a click also notifies with the tab's index.
 */
#include "toolkit/MTabCtrl.h"

#include <QFontMetricsF>

#include "toolkit/Manager.h"
#include "toolkit/Theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace kv {

MTabCtrl::MTabCtrl(MDialog* dialog, int id, QWidget* parent) : MControlFont(dialog, id, parent) {
    SetFontSize(12);
    SetAlignment(HAlign::Center);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

int MTabCtrl::InsertItem(int itemId, const QString& text, const QString& icon, MControl* page) {
    Item item;
    item.info.id = itemId;
    item.info.text = text;
    item.info.icon = icon;
    item.info.page = page;
    m_items.push_back(item);
    // The first tab inserted becomes the selection; later inserts keep it.
    if (m_current < 0) {
        m_current = 0;
    }
    Layout();
    ShowPages();
    return static_cast<int>(m_items.size()) - 1;
}

int MTabCtrl::GetItemID(int index) const { return index >= 0 && index < GetItemCount() ? m_items[index].info.id : -1; }

int MTabCtrl::GetItemIndex(int itemId) const {
    // Linear search; with duplicate ids the first tab wins, and every by-id setter acts on that
    // one.
    for (int i = 0; i < GetItemCount(); ++i) {
        if (m_items[i].info.id == itemId) {
            return i;
        }
    }
    return -1;
}

bool MTabCtrl::GetItemInfo(int itemId, TabItemInfo* info) const {
    const int i = GetItemIndex(itemId);
    if (i < 0) {
        return false;
    }
    if (info) {
        *info = m_items[i].info;
    }
    return true;
}

void MTabCtrl::SetItemText(int itemId, const QString& text) {
    if (int i = GetItemIndex(itemId); i >= 0) {
        m_items[i].info.text = text;
        update();
    }
}

void MTabCtrl::SetItemIcon(int itemId, const QString& icon) {
    if (int i = GetItemIndex(itemId); i >= 0) {
        m_items[i].info.icon = icon;
        update();
    }
}

void MTabCtrl::SetItemVisible(int itemId, bool visible) {
    if (int i = GetItemIndex(itemId); i >= 0) {
        m_items[i].info.visible = visible;
        Layout();
        update();
    }
}

bool MTabCtrl::IsItemVisible(int itemId) const {
    const int i = GetItemIndex(itemId);
    return i >= 0 && m_items[i].info.visible;
}

void MTabCtrl::SetItemRect(int itemId, const Rect& rect) {
    if (int i = GetItemIndex(itemId); i >= 0) {
        // Only the top and bottom are kept; left and width still come from the column in Layout.
        m_items[i].fixedRect = true;
        m_items[i].fixedTop = rect.top;
        m_items[i].fixedBottom = rect.bottom;
        Layout();
        update();
    }
}

void MTabCtrl::SetTabSize(int width, int height) {
    m_tabWidth = width;
    m_tabHeight = height;
    Layout();
    update();
}

void MTabCtrl::SetPadding(int left, int right, int top, int bottom) {
    m_padLeft = left;
    m_padRight = right;
    m_padTop = top;
    m_padBottom = bottom;
    Layout();
    update();
}

void MTabCtrl::SetRect(const Rect& rect) {
    MControlFont::SetRect(rect);
    Layout();
}

void MTabCtrl::Layout() {
    const Rect r = GetRect();
    // The item width is the tab width, kept inside the column.
    const int width = std::min(m_tabWidth, std::max(0, r.Width() - m_padLeft));
    int top = r.top + m_padTop;
    for (Item& item : m_items) {
        if (!item.info.visible) {
            item.info.rect = {};
            continue;
        }
        const int left = r.left + m_padLeft;
        // A fixed tab neither uses nor advances the stacking top, so the next stacked tab takes
        // the slot it would have had.
        if (item.fixedRect) {
            item.info.rect = Rect(left, item.fixedTop, left + width, item.fixedBottom);
        } else {
            item.info.rect = Rect(left, top, left + width, top + m_tabHeight);
            // E.g. top padding 20 and tab height 80 put the first two stacked tabs at 20..100 and
            // 100..180, in GetRect's coordinates.
            top += m_tabHeight;
        }
    }
}

bool MTabCtrl::SelectItem(int itemId) {
    const int i = GetItemIndex(itemId);
    if (i < 0) {
        return false;
    }
    SetCurSel(i);
    return true;
}

void MTabCtrl::SetCurSel(int index) {
    if (index < 0 || index >= GetItemCount()) {
        return;
    }
    m_current = index;
    ShowPages();
    update();
}

void MTabCtrl::ShowPages() {
    // Hide first, so two pages never show at once.
    for (int i = 0; i < GetItemCount(); ++i) {
        // A page shared with the selected tab is left alone, so it is not hidden and shown again.
        if (i != m_current && m_items[i].info.page &&
            m_items[i].info.page != (m_current >= 0 ? m_items[m_current].info.page : nullptr)) {
            m_items[i].info.page->SetVisible(false);
        }
    }
    if (m_current >= 0 && m_items[m_current].info.page) {
        m_items[m_current].info.page->SetVisible(true);
    }
}

int MTabCtrl::HitTest(QPoint local) const {
    // The local point moved into GetRect's coordinates, where the tab rectangles live; the first
    // visible tab containing it wins.
    const QPoint p = local + QPoint(GetRect().left, GetRect().top);
    for (int i = 0; i < GetItemCount(); ++i) {
        if (m_items[i].info.visible && m_items[i].info.rect.Contains(p)) {
            return i;
        }
    }
    return -1;
}

void MTabCtrl::mousePressEvent(QMouseEvent* event) {
    const int i = HitTest(event->position().toPoint());
    // Presses off the tabs or with other buttons are ignored so the parent gets them; a press on
    // the selected tab still notifies, with the index as param, not the id.
    if (i < 0 || event->button() != Qt::LeftButton) {
        event->ignore();  // free part of the column
        return;
    }
    SetCurSel(i);
    Notify(ev::kClick, static_cast<unsigned>(i));
}

void MTabCtrl::mouseMoveEvent(QMouseEvent* event) {
    const int hot = HitTest(event->position().toPoint());
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
    event->ignore();
}

void MTabCtrl::leaveEvent(QEvent* event) {
    m_hot = -1;
    update();
    MControlFont::leaveEvent(event);
}

void MTabCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPoint origin(GetRect().left, GetRect().top);
    const QColor textColour = TextColor();
    for (int i = 0; i < GetItemCount(); ++i) {
        const TabItemInfo& info = m_items[i].info;
        if (!info.visible || info.rect.IsEmpty()) {
            continue;
        }
        // Back into the control's own coordinates for drawing; the tile is this rectangle inset 8
        // px left and right and 5 px top and bottom.
        const QRectF r = QRectF(info.rect.ToQRect().translated(-origin));
        const bool selected = i == m_current;
        const QRectF tile = r.adjusted(8, 5, -8, -5);
        if (selected) {
            QColor fill = theme::Accent();
            // Selected: accent at alpha 36 of 255 under the tile, plus a 3×28 px accent bar 1 px
            // in from the left edge, centred vertically.
            fill.setAlpha(36);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(tile, 10, 10);
            p.setBrush(theme::Accent());
            p.drawRoundedRect(QRectF(r.left() + 1, r.center().y() - 14, 3, 28), 1.5, 1.5);
        } else if (i == m_hot) {
            QColor fill = theme::Text();
            fill.setAlpha(14);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(tile, 10, 10);
        }
        const QColor colour = selected ? theme::Accent() : (i == m_hot ? theme::Text() : textColour);
        const QPixmap icon = info.icon.isEmpty() ? QPixmap() : SkinImage(info.icon, p);
        // The icon side is 40% of the tab height, at most 28: an 80 px tab gets 28, a 50 px tab
        // 20. It sits 18% down the tile, tinted to the label colour.
        const qreal iconSize = std::min<qreal>(28, r.height() * 0.4);
        const QRectF iconRect(r.center().x() - iconSize / 2, tile.top() + tile.height() * 0.18, iconSize, iconSize);
        if (!icon.isNull()) {
            MRender::DrawFrame(p, iconRect, MRender::Tinted(icon, colour), 0, 1, SkinFit::Stretch);
        }
        QFont f = TitleFont();
        const QRectF textRect(r.left() + 2, iconRect.bottom() + 4, r.width() - 4,
                              tile.bottom() - iconRect.bottom() - 4);
        // A long title ("Configurações") steps its font down a little before it is cut short.
        for (int px = f.pixelSize(); px > 9 && QFontMetricsF(f).horizontalAdvance(info.text) > textRect.width(); --px)
            f.setPixelSize(px - 1);
        // The loop shrinks the font 1 px at a time while the text is too wide, stopping at 9 px;
        // elidedText, measured with this font, cuts what still overflows. A point-sized font
        // reports pixelSize -1, so the loop skips it.
        p.setFont(f);
        p.setPen(colour);
        const QString shown = p.fontMetrics().elidedText(info.text, Qt::ElideRight, static_cast<int>(textRect.width()));
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, shown);
    }
}

}  // namespace kv
