#include "toolkit/KeyboardCtrl.h"

#include "toolkit/KeyboardTipWnd.h"
#include "toolkit/MDialog.h"
#include "toolkit/Manager.h"
#include "toolkit/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kv {

KeyboardCtrl::KeyboardCtrl(MDialog* dialog, int id, QWidget* parent) : MControl(dialog, id, parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

KeyboardCtrl::~KeyboardCtrl() = default;

void KeyboardCtrl::SetKeyboardImage(const QString& name) {
    m_image = name;
    update();
}

void KeyboardCtrl::SetWidthAndHeight(int width, int height) {
    m_pictureSize = QSize(std::max(0, width), std::max(0, height));
    update();
}

QSize KeyboardCtrl::GetPictureSize() const {
    if (!m_pictureSize.isEmpty()) {
        return m_pictureSize;
    }
    if (!m_image.isEmpty()) {
        const QPixmap image = Manager::LoadSkin(m_image);
        if (!image.isNull()) {
            return image.deviceIndependentSize().toSize();
        }
    }
    return size();
}

QPoint KeyboardCtrl::GetPictureOrigin() const {
    const QSize picture = GetPictureSize();
    return QPoint(std::max(0, (width() - picture.width()) / 2), std::max(0, (height() - picture.height()) / 2));
}

void KeyboardCtrl::ClearItem() {
    m_items.clear();
    m_selected = -1;
    m_hot = -1;
    m_focus = -1;
    HideTip();
    update();
}

int KeyboardCtrl::AddKeyItem(const QString& name, const QString& desc, int code, const Rect& rect,
                             const QString& icon) {
    m_items.push_back({name, desc, code, rect, icon, false, {}});
    update();
    return GetItemCount() - 1;
}

const KeyboardKey* KeyboardCtrl::GetItem(int index) const {
    return index >= 0 && index < GetItemCount() ? &m_items[index] : nullptr;
}

void KeyboardCtrl::SetKeyboardCtrlMode(int mode) {
    m_mode = mode;
    update();
}

int KeyboardCtrl::FindCode(int keyCode) const {
    if (keyCode <= 0) {
        return -1;
    }
    for (int i = 0; i < GetItemCount(); ++i) {
        if (m_items[i].code == keyCode) {
            return i;
        }
    }
    return -1;
}

void KeyboardCtrl::SetSelectItem(int keyCode) {
    m_selected = FindCode(keyCode);
    update();
}

int KeyboardCtrl::GetSelectItem() const {
    const KeyboardKey* item = GetItem(m_selected);
    return item ? item->code : 0;
}

void KeyboardCtrl::SetKeyCheck(int keyCode, bool check) {
    for (KeyboardKey& item : m_items) {
        if (item.code == keyCode) {
            item.checked = check;
        }
    }
    update();
}

bool KeyboardCtrl::GetKeyCheck(int keyCode) const {
    const KeyboardKey* item = GetItem(FindCode(keyCode));
    return item && item->checked;
}

void KeyboardCtrl::ResetAllItemCheck(bool check) {
    for (KeyboardKey& item : m_items) {
        item.checked = check;
    }
    update();
}

void KeyboardCtrl::SetTipKey(int keyCode, const QString& tip) {
    for (KeyboardKey& item : m_items) {
        if (item.code == keyCode) {
            item.tip = tip;
        }
    }
    // The key under the mouse shows the new text at once (or loses its tip).
    if (const KeyboardKey* hot = GetItem(m_hot); hot && hot->code == keyCode) {
        ShowTipFor(m_hot);
    }
}

void KeyboardCtrl::SetTipKey(int keyCode, const QString& kind, const QString& detail) {
    SetTipKey(keyCode, detail.isEmpty() ? kind : kind + u'\n' + detail);
}

QString KeyboardCtrl::GetTipKey(int keyCode) const {
    const KeyboardKey* item = GetItem(FindCode(keyCode));
    return item ? item->tip : QString();
}

void KeyboardCtrl::ResetTipKey(int keyCode) { SetTipKey(keyCode, QString()); }

void KeyboardCtrl::ResetTipKey() {
    for (KeyboardKey& item : m_items) {
        item.tip.clear();
    }
    HideTip();
}

QRect KeyboardCtrl::ItemRect(int index) const {
    const KeyboardKey* item = GetItem(index);
    return item ? item->rect.ToQRect().translated(GetPictureOrigin()) : QRect();
}

int KeyboardCtrl::HitTest(QPoint local) const {
    const QPoint inPicture = local - GetPictureOrigin();
    // Later items lie on top, so they win where rectangles overlap.
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        if (m_items[i].rect.Contains(inPicture)) {
            return i;
        }
    }
    return -1;
}

void KeyboardCtrl::ClickKey(int index, Qt::MouseButton button) {
    // Every mode selects for now; painting will colour the key here instead.
    m_selected = index;
    m_focus = index;
    update();
    const unsigned code = static_cast<unsigned>(m_items[index].code);
    Notify(button == Qt::RightButton ? ev::kRightClick : ev::kClick, code);
}

void KeyboardCtrl::mousePressEvent(QMouseEvent* event) {
    const int index = HitTest(event->position().toPoint());
    const Qt::MouseButton button = event->button();
    if (index < 0 || (button != Qt::LeftButton && button != Qt::RightButton)) {
        event->ignore();
        return;
    }
    HideTip();
    ClickKey(index, button);
}

void KeyboardCtrl::mouseMoveEvent(QMouseEvent* event) {
    SetHot(HitTest(event->position().toPoint()));
    event->ignore();
}

void KeyboardCtrl::leaveEvent(QEvent* event) {
    SetHot(-1);
    MControl::leaveEvent(event);
}

void KeyboardCtrl::hideEvent(QHideEvent* event) {
    SetHot(-1);
    MControl::hideEvent(event);
}

void KeyboardCtrl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        SetHot(-1);
    }
    MControl::changeEvent(event);
}

void KeyboardCtrl::SetHot(int index) {
    if (!isEnabled()) {
        index = -1;
    }
    if (index != m_hot) {
        m_hot = index;
        setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    ShowTipFor(m_hot);
}

void KeyboardCtrl::ShowTipFor(int index) {
    const KeyboardKey* item = GetItem(index);
    if (!item || item->tip.isEmpty() || !isVisible()) {
        HideTip();
        return;
    }
    if (m_tipWnd && m_tipWnd->IsWindowVisible() && m_tipWnd->GetText() == item->tip) {
        return;  // already up for this key; it stays where it appeared
    }
    if (!m_tipWnd) {
        m_tipWnd = std::make_unique<KeyboardTipWnd>();
    }
    // Under the key, so it never covers the key it describes.
    m_tipWnd->ShowTip(GetDialog(), mapToGlobal(ItemRect(index).bottomLeft()) + QPoint(0, 6), item->tip);
}

void KeyboardCtrl::HideTip() {
    if (m_tipWnd) {
        m_tipWnd->HideTip();
    }
}

QRect KeyboardCtrl::KeyRect(int keyCode) const {
    const int index = FindCode(keyCode);
    return index >= 0 ? ItemRect(index) : QRect();
}

int KeyboardCtrl::NeighbourOf(int from, int dx, int dy) const {
    const QPointF origin = QRectF(ItemRect(from)).center();
    int best = -1;
    qreal bestScore = 0;
    for (int i = 0; i < GetItemCount(); ++i) {
        const QPointF d = QRectF(ItemRect(i)).center() - origin;
        const qreal along = d.x() * dx + d.y() * dy;  // distance in the direction asked
        const qreal across = std::abs(dx != 0 ? d.y() : d.x());
        if (i == from || along < 1 || across > along * 2) continue;
        // Keys in line win over nearer keys beside the line.
        const qreal score = along + across * 3;
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void KeyboardCtrl::keyPressEvent(QKeyEvent* event) {
    if (GetItemCount() == 0) {
        MControl::keyPressEvent(event);
        return;
    }
    const int from = m_focus >= 0 && m_focus < GetItemCount() ? m_focus : 0;
    int dx = 0, dy = 0;
    switch (event->key()) {
        case Qt::Key_Left: dx = -1; break;
        case Qt::Key_Right: dx = 1; break;
        case Qt::Key_Up: dy = -1; break;
        case Qt::Key_Down: dy = 1; break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: ClickKey(from, Qt::LeftButton); return;
        case Qt::Key_Menu: ClickKey(from, Qt::RightButton); return;
        case Qt::Key_F10:
            if (event->modifiers() & Qt::ShiftModifier) {
                ClickKey(from, Qt::RightButton);
                return;
            }
            [[fallthrough]];
        default: MControl::keyPressEvent(event); return;
    }
    if (const int next = NeighbourOf(from, dx, dy); next >= 0) m_focus = next;
    update();
}

void KeyboardCtrl::focusInEvent(QFocusEvent* event) {
    if (m_focus < 0 || m_focus >= GetItemCount()) m_focus = m_selected >= 0 ? m_selected : 0;
    MControl::focusInEvent(event);
    update();
}

void KeyboardCtrl::focusOutEvent(QFocusEvent* event) {
    MControl::focusOutEvent(event);
    update();
}

void KeyboardCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF picture(GetPictureOrigin(), GetPictureSize());
    const QPixmap image = m_image.isEmpty() ? QPixmap() : SkinImage(m_image, p);
    if (!image.isNull()) {
        p.drawPixmap(picture, image, QRectF(image.rect()));
    } else {
        p.setPen(QPen(theme::Line(), 1));
        p.setBrush(theme::Panel());
        p.drawRoundedRect(picture.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    for (int i = 0; i < GetItemCount(); ++i) {
        DrawKey(p, i);
    }
    if (!isEnabled()) {
        QColor veil = theme::Base();
        veil.setAlpha(120);
        p.fillRect(picture, veil);
    }
}

void KeyboardCtrl::DrawKey(QPainter& p, int index) const {
    const KeyboardKey& item = m_items[index];
    const QRectF key = QRectF(ItemRect(index)).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(Qt::NoBrush);
    if (item.checked && index != m_selected) {
        // Assigned keys stand out at a glance: a faint accent wash and outline.
        QColor fill = theme::Accent();
        fill.setAlpha(34);
        QColor outline = theme::Accent();
        outline.setAlpha(110);
        p.setPen(QPen(outline, 1));
        p.setBrush(fill);
        p.drawRoundedRect(key, 3, 3);
        p.setBrush(Qt::NoBrush);
    }
    if (index == m_selected) {
        QColor fill = theme::Accent();
        fill.setAlpha(70);
        p.setPen(QPen(theme::Accent(), 2));
        p.setBrush(fill);
        p.drawRoundedRect(key.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    } else if (index == m_hot) {
        QColor outline = theme::Text();
        outline.setAlpha(120);
        p.setPen(QPen(outline, 1));
        p.drawRoundedRect(key, 3, 3);
    }
    if (index == m_focus && hasFocus()) {
        QPen dotted(theme::Text(), 1, Qt::DotLine);
        p.setPen(dotted);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(key.adjusted(-2, -2, 2, 2), 4, 4);
    }
    if (item.checked) {
        // A dot in the top-right corner, ringed dark so it reads on light key caps too.
        const qreal r = std::clamp(std::min(key.width(), key.height()) / 8.0, 2.5, 4.0);
        p.setPen(QPen(theme::Base(), 1));
        p.setBrush(theme::Accent());
        p.drawEllipse(QPointF(key.right() - r - 2, key.top() + r + 2), r, r);
    }
}

}  // namespace kv
