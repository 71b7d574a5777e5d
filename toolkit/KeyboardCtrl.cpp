/*
 * Draws a keyboard picture, centred in the control, with a list of key rectangles laid over it in
 * picture coordinates, and lets the user act on those keys in one of several modes. In the
 * assignment mode a left or right click, or Enter, Space, Menu or Shift+F10, selects a key and
 * notifies with its code, and hovering shows the key's tip. In the painting mode a left-button
 * drag colours every key it crosses with m_brush, and one kClick carrying the first painted key's
 * code is sent when the stroke ends. The preview mode colours keys from LightPreview on a 40 ms
 * timer. The live mode shows colours set with SetKeyColor. Item indexes held in m_selected, m_hot,
 * m_focus and m_strokeFirst are reset by ClearItem because they point into m_items.
 */
#include "toolkit/KeyboardCtrl.h"

#include "toolkit/ColorWheel.h"
#include "toolkit/KeyboardTipWnd.h"
#include "toolkit/LightPreview.h"
#include "toolkit/MDialog.h"
#include "toolkit/Manager.h"
#include "toolkit/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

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

// Negative sides become 0; a size with either side 0 counts as empty, so GetPictureSize falls back
// to the image or the control size.
void KeyboardCtrl::SetWidthAndHeight(int width, int height) {
    m_pictureSize = QSize(std::max(0, width), std::max(0, height));
    update();
}

// An explicit size wins; then the image's device-independent size; with neither, the picture fills
// the whole control.
QSize KeyboardCtrl::GetPictureSize() const {
    if (!m_pictureSize.isEmpty()) {
        return m_pictureSize;
    }
    if (!m_image.isEmpty()) {
        const QImage image = Manager::LoadPicture(m_image);
        if (!image.isNull()) {
            return image.deviceIndependentSize().toSize();
        }
    }
    return size();
}

// For example, an 800x300 control with a 700x200 picture gives origin (50, 50); a picture larger
// than the control starts at 0 and runs off the right or bottom.
QPoint KeyboardCtrl::GetPictureOrigin() const {
    const QSize picture = GetPictureSize();
    return QPoint(std::max(0, (width() - picture.width()) / 2), std::max(0, (height() - picture.height()) / 2));
}

void KeyboardCtrl::ClearItem() {
    m_items.clear();
    m_stroke = false;
    m_strokePainted.clear();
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

// A stroke still in progress is ended first, so its notification is sent before the mode changes.
void KeyboardCtrl::SetKeyboardCtrlMode(int mode) {
    if (m_stroke) EndStroke();
    m_mode = mode;
    // Only the assignment and painting modes act on keys; the others are pictures.
    setFocusPolicy(mode == kModeAssign || mode == kModePaint ? Qt::StrongFocus : Qt::NoFocus);
    if (mode != kModeAssign) HideTip();
    UpdateAnimation(isVisible());
    update();
}

// Whether the preview animates depends on the colourful flag, so the timer is started or stopped
// here as well as in SetKeyboardCtrlMode.
void KeyboardCtrl::SetLightModeColor(int colorful, std::uint32_t colour) {
    m_colorful = colorful != 0 ? 1 : 0;
    m_modeColour = colour & 0xFFFFFF;
    UpdateAnimation(isVisible());
    update();
}

void KeyboardCtrl::SetLightSpeed(int speed) {
    m_speed = std::clamp(speed, LightPreview::kMinSpeed, LightPreview::kMaxSpeed);
    update();
}

void KeyboardCtrl::SetKeyColor(int keyCode, std::uint32_t colour) {
    for (KeyboardKey& item : m_items) {
        if (item.code == keyCode) {
            item.color = colour & 0xFFFFFF;
        }
    }
    // Live colours may come many times a frame; Qt folds the requests into one paint.
    update();
}

std::uint32_t KeyboardCtrl::GetKeyColor(int keyCode) const {
    const KeyboardKey* item = GetItem(FindCode(keyCode));
    return item ? item->color : 0;
}

// `across` is the key's horizontal centre as a fraction of the picture width: a key with left 100
// and width 40 on an 800-wide picture gives 120/800 = 0.15. The clock is started once and never
// restarted, so the pattern follows wall time, including time spent hidden.
std::uint32_t KeyboardCtrl::PreviewColorOf(int index) const {
    const KeyboardKey* item = GetItem(index);
    if (!item) return 0;
    const int width = GetPictureSize().width();
    const double across = width > 0 ? (item->rect.left + item->rect.Width() / 2.0) / width : 0;
    const double seconds = m_clock.isValid() ? m_clock.elapsed() / 1000.0 : 0;
    return LightPreview::KeyColour(across, seconds, m_speed, m_colorful != 0, m_modeColour);
}

// The timer only requests repaints, and colours are computed from the clock, so late or dropped
// frames do not slow the pattern.
void KeyboardCtrl::UpdateAnimation(bool shown) {
    const bool run = shown && m_mode == kModePreview && m_colorful != 0;
    if (run && !m_frameTimer.isActive()) {
        if (!m_clock.isValid()) m_clock.start();
        m_frameTimer.start(40, Qt::PreciseTimer, this);  // 25 frames a second
    } else if (!run && m_frameTimer.isActive()) {
        m_frameTimer.stop();
    }
}

void KeyboardCtrl::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_frameTimer.timerId()) {
        MControl::timerEvent(event);
        return;
    }
    ++m_frames;
    update();
}

void KeyboardCtrl::showEvent(QShowEvent* event) {
    MControl::showEvent(event);
    UpdateAnimation(true);
}

// Codes of 0 or below never match, which lets 0 stand for "no key" in GetSelectItem and
// GetKeyColor.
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

// A code with no key clears the selection to -1.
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
    // With a detail the tip reads as two lines, kind first; without one it is the kind alone.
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
    // Stored rectangles are in picture coordinates; this shifts them into the control's
    // coordinates.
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

// Callers pass an index already known to be valid: a HitTest result checked against -1, or the
// clamped focus from keyPressEvent. A right click sends kRightClick instead of kClick, with the
// same code.
void KeyboardCtrl::ClickKey(int index, Qt::MouseButton button) {
    // The assignment mode's click; painting goes through PaintKey and EndStroke.
    m_selected = index;
    m_focus = index;
    update();
    const unsigned code = static_cast<unsigned>(m_items[index].code);
    Notify(button == Qt::RightButton ? ev::kRightClick : ev::kClick, code);
}

void KeyboardCtrl::PaintKey(int index) {
    // HitTest returns -1 over gaps, and such misses are dropped here.
    if (index < 0 || index >= GetItemCount()) return;
    // The mask grows to the current item count because keys may have been added since the stroke
    // started. Each key is painted only once per stroke, and the first one painted is remembered
    // for the notification.
    m_strokePainted.resize(m_items.size(), false);
    if (m_strokePainted[index]) return;
    m_strokePainted[index] = true;
    if (m_strokeFirst < 0) m_strokeFirst = index;
    // Every key with this code, so a key drawn twice on the picture stays one colour.
    SetKeyColor(m_items[index].code, m_brush);
}

void KeyboardCtrl::PaintAlong(QPointF local) {
    // Mouse moves come far apart on a fast drag: walk the line so no key in between is missed.
    const QPointF from = m_strokeAt;
    const double length = QLineF(from, local).length();
    // Positions are sampled about every 2 pixels. A 15-pixel move gives ceil(7.5) = 8 samples at
    // 1/8, 2/8 and so on up to the end point. The start point is left out because the previous
    // call already painted it.
    const int steps = std::max(1, static_cast<int>(std::ceil(length / 2.0)));
    for (int i = 1; i <= steps; ++i) {
        PaintKey(HitTest((from + (local - from) * (double(i) / steps)).toPoint()));
    }
    m_strokeAt = local;
}

// Sends nothing when the stroke crossed no key. It also clears the mask, so the next stroke can
// paint the same keys again.
void KeyboardCtrl::EndStroke() {
    m_stroke = false;
    const int first = m_strokeFirst;
    m_strokeFirst = -1;
    m_strokePainted.assign(m_items.size(), false);
    if (const KeyboardKey* item = GetItem(first)) {
        Notify(ev::kClick, static_cast<unsigned>(item->code));
    }
}

void KeyboardCtrl::mousePressEvent(QMouseEvent* event) {
    if (m_mode == kModePreview || m_mode == kModeLive) {
        event->ignore();  // a picture only
        return;
    }
    // A stroke may start over a gap inside the picture; in that case keys crossed later in the
    // drag are painted and the first of those is reported.
    if (m_mode == kModePaint) {
        const QPointF at = event->position();
        if (event->button() != Qt::LeftButton || !QRectF(GetPictureOrigin(), GetPictureSize()).contains(at)) {
            event->ignore();
            return;
        }
        m_stroke = true;
        m_strokeFirst = -1;
        m_strokePainted.assign(m_items.size(), false);
        m_strokeAt = at;
        const int index = HitTest(at.toPoint());
        if (index >= 0) m_focus = index;
        PaintKey(index);
        return;
    }
    const int index = HitTest(event->position().toPoint());
    const Qt::MouseButton button = event->button();
    // In the assignment mode only left and right presses on a key are taken; everything else is
    // ignored so it can go to the parent.
    if (index < 0 || (button != Qt::LeftButton && button != Qt::RightButton)) {
        event->ignore();
        return;
    }
    HideTip();
    ClickKey(index, button);
}

void KeyboardCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (m_stroke && (event->buttons() & Qt::LeftButton)) {
        PaintAlong(event->position());
    }
    SetHot(HitTest(event->position().toPoint()));
    // The move is ignored after it is handled, so it also reaches the parent.
    event->ignore();
}

void KeyboardCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // The final segment up to the release point is painted before the stroke is ended and
    // reported.
    if (m_stroke && event->button() == Qt::LeftButton) {
        PaintAlong(event->position());
        EndStroke();
        return;
    }
    MControl::mouseReleaseEvent(event);
}

void KeyboardCtrl::leaveEvent(QEvent* event) {
    SetHot(-1);
    MControl::leaveEvent(event);
}

void KeyboardCtrl::hideEvent(QHideEvent* event) {
    SetHot(-1);
    UpdateAnimation(false);
    // The pixmap copy is dropped while the control is hidden; DrawPicture builds it again on the
    // next animated paint.
    m_movingPicture = QPixmap();
    MControl::hideEvent(event);
}

void KeyboardCtrl::DrawPicture(QPainter& p, const QRectF& target, const QImage& image) {
    // The picture is kept at a byte a pixel, which draws four times slower than a pixmap:
    // while it animates, at 25 frames a second, a pixmap copy draws it.
    const bool moving = m_frameTimer.isActive() || m_mode == kModeLive;
    if (!moving) {
        m_movingPicture = QPixmap();
        p.drawImage(target, image, QRectF(image.rect()));
        return;
    }
    // The copy is rebuilt whenever the loaded image's cache key changes, for example when a new
    // picture name is set or the device pixel ratio changes.
    if (m_movingPicture.isNull() || m_movingKey != image.cacheKey()) {
        m_movingPicture = QPixmap::fromImage(image);
        m_movingKey = image.cacheKey();
    }
    p.drawPixmap(target, m_movingPicture, QRectF(m_movingPicture.rect()));
}

void KeyboardCtrl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        SetHot(-1);
    }
    MControl::changeEvent(event);
}

void KeyboardCtrl::SetHot(int index) {
    // The picture-only modes and a disabled control never have a hot key, so they never show a
    // hand cursor or a tip.
    if (!isEnabled() || m_mode == kModePreview || m_mode == kModeLive) {
        index = -1;
    }
    if (index != m_hot) {
        m_hot = index;
        setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    // Called even when the hot key is unchanged, so a tip that was hidden comes back while the
    // mouse stays on the key.
    ShowTipFor(m_hot);
}

void KeyboardCtrl::ShowTipFor(int index) {
    const KeyboardKey* item = GetItem(index);
    // Tips appear only in the assignment mode and only while the control is visible.
    if (!item || item->tip.isEmpty() || !isVisible() || m_mode != kModeAssign) {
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

// Looks for the key whose centre lies most nearly in direction (dx, dy) from key `from`. Keys
// behind it, less than 1 pixel ahead, or farther to the side than twice their distance ahead are
// skipped. Returns -1 when nothing qualifies.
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
    // The preview and live pictures act on no key, even if they kept the focus from before.
    if (GetItemCount() == 0 || m_mode == kModePreview || m_mode == kModeLive) {
        MControl::keyPressEvent(event);
        return;
    }
    // With no valid focus, keyboard actions start from the first key.
    const int from = m_focus >= 0 && m_focus < GetItemCount() ? m_focus : 0;
    int dx = 0, dy = 0;
    switch (event->key()) {
        case Qt::Key_Left: dx = -1; break;
        case Qt::Key_Right: dx = 1; break;
        case Qt::Key_Up: dy = -1; break;
        case Qt::Key_Down: dy = 1; break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // In the painting mode Enter or Space makes a stroke of one key, so the key is
            // coloured and reported at once.
            if (m_mode == kModePaint) {
                m_focus = from;
                m_strokeFirst = -1;
                m_strokePainted.assign(m_items.size(), false);
                PaintKey(from);
                EndStroke();
                update();
                return;
            }
            ClickKey(from, Qt::LeftButton);
            return;
        case Qt::Key_Menu:
            if (m_mode == kModePaint) return;
            ClickKey(from, Qt::RightButton);
            return;
        case Qt::Key_F10:
            // Shift+F10 works like the Menu key; in the painting mode it falls through to the base
            // class like any other key.
            if ((event->modifiers() & Qt::ShiftModifier) && m_mode != kModePaint) {
                ClickKey(from, Qt::RightButton);
                return;
            }
            [[fallthrough]];
        default: MControl::keyPressEvent(event); return;
    }
    // Arrow keys move only the focus ring and send no notification; when there is no neighbour in
    // that direction the focus stays where it is.
    if (const int next = NeighbourOf(from, dx, dy); next >= 0) m_focus = next;
    update();
}

void KeyboardCtrl::focusInEvent(QFocusEvent* event) {
    // On gaining focus, an invalid focus moves to the selected key, or to the first key when none
    // is selected.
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
    // The image is requested at the device pixel ratio on every paint. Without an image, a rounded
    // panel of the picture's size stands in so the keys still have a background.
    const QImage image = Manager::LoadPicture(m_image, devicePixelRatioF());
    if (!image.isNull()) {
        DrawPicture(p, picture, image);
    } else {
        p.setPen(QPen(theme::Line(), 1));
        p.setBrush(theme::Panel());
        p.drawRoundedRect(picture.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    for (int i = 0; i < GetItemCount(); ++i) {
        DrawKey(p, i);
    }
    // The veil covers only the picture area, drawn over the keys.
    if (!isEnabled()) {
        QColor veil = theme::Base();
        veil.setAlpha(120);
        p.fillRect(picture, veil);
    }
}

// Layers are drawn in this order: a wash for checked keys, then the selection or hover outline,
// then the focus ring, then the checked dot. The wash is skipped for the selected key because the
// selection's stronger fill covers it.
void KeyboardCtrl::DrawKey(QPainter& p, int index) const {
    const KeyboardKey& item = m_items[index];
    const QRectF key = QRectF(ItemRect(index)).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(Qt::NoBrush);
    if (IsLightingMode()) {
        DrawLitKey(p, index, key);
        return;
    }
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

void KeyboardCtrl::DrawLitKey(QPainter& p, int index, const QRectF& key) const {
    // The preview mode computes each key's colour from the clock on every frame; the other
    // lighting modes use the colour stored on the item.
    const std::uint32_t bgr = m_mode == kModePreview ? PreviewColorOf(index) : m_items[index].color;
    const QColor light(ColorWheel::Red(bgr), ColorWheel::Green(bgr), ColorWheel::Blue(bgr));
    // The cap's label stays readable through the light; the edge glows at full strength.
    QColor fill = light;
    fill.setAlpha(150);
    p.setPen(QPen(light, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(key.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
    p.setBrush(Qt::NoBrush);
    // Hover and focus outlines appear only while painting; the preview and live modes draw colours
    // alone.
    if (m_mode == kModePaint && index == m_hot) {
        p.setPen(QPen(theme::Text(), 1.5));
        p.drawRoundedRect(key.adjusted(-1, -1, 1, 1), 4, 4);
    }
    if (m_mode == kModePaint && index == m_focus && hasFocus()) {
        p.setPen(QPen(theme::Text(), 1, Qt::DotLine));
        p.drawRoundedRect(key.adjusted(-2, -2, 2, 2), 4, 4);
    }
}

}  // namespace kv
