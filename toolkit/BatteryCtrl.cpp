/*
 * Draws a battery indicator from three skin images: the background sized to fit the control, the
 * level image clipped from the left in proportion to the charge, and a charging mark on top. Each
 * setter stores its value and calls update, so the next paint shows the change.
 */
#include "toolkit/BatteryCtrl.h"

#include <QPainter>

#include <algorithm>

namespace kv {

BatteryCtrl::BatteryCtrl(MDialog* dialog, int id, QWidget* parent) : MControl(dialog, id, parent) {}

void BatteryCtrl::SetBatteryIcon(const QString& background, const QString& level, const QString& charging) {
    SetSkin(background, 1);
    m_levelImage = level;
    m_chargeImage = charging;
    update();
}

void BatteryCtrl::SetBatteryValue(int percent) {
    // Out-of-range input is pinned, so 150 becomes 100 and -5 becomes 0.
    m_percent = std::clamp(percent, 0, 100);
    update();
}

void BatteryCtrl::SetCharging(bool charging) {
    m_charging = charging;
    update();
}

void BatteryCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap bk = SkinImage(GetSkin(), p);
    QSizeF s = bk.isNull() ? QSizeF(size()) : bk.deviceIndependentSize();
    // The target is the widget size capped at the image's own size, so the image shrinks to fit
    // but never grows: a 40x20 image in a 30x30 control becomes 30x15. Expanding to 1x1 keeps the
    // target from being empty.
    s.scale(QSizeF(size()).boundedTo(s.expandedTo(QSizeF(1, 1))), Qt::KeepAspectRatio);
    QRectF area(QPointF(0, 0), s);
    area.moveCenter(QRectF(rect()).center());
    DrawSkin(p, area, 0, SkinFit::Stretch);
    const QPixmap level = SkinImage(m_levelImage, p);
    if (!level.isNull()) {
        // The level image has the body's size; the nub at the right stays outside the fill.
        p.save();
        // At 50 percent in a 40-wide area the body is 35.2 pixels, so the fill is clipped at 17.6.
        const qreal body = area.width() * 0.88;
        p.setClipRect(QRectF(area.left(), area.top(), body * m_percent / 100.0, area.height()));
        MRender::DrawFrame(p, area, level, 0, 1, SkinFit::Stretch);
        p.restore();
    }
    if (m_charging) {
        const QPixmap charge = SkinImage(m_chargeImage, p);
        MRender::DrawFrame(p, area, charge, 0, 1, SkinFit::Centre);
    }
}

}  // namespace kv
