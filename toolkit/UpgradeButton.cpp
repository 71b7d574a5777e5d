/*
 * A button that, while its status is non-zero, paints a red dot over its normal face.
 */
#include "toolkit/UpgradeButton.h"

#include "toolkit/Theme.h"

#include <QPainter>

namespace kv {

UpgradeButton::UpgradeButton(MDialog* dialog, int id, QWidget* parent) : MButton(dialog, id, parent) {}

void UpgradeButton::SetUpgradeStatus(int status) {
    m_status = status;
    update();
}

void UpgradeButton::paintEvent(QPaintEvent* event) {
    MButton::paintEvent(event);
    if (m_status != 0) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Ringed in the base colour so it stands out from the face; the centre sits 9 pixels in
        // from the top-right corner, with a radius of 5.
        p.setPen(QPen(theme::Base(), 2));
        p.setBrush(theme::Danger());
        p.drawEllipse(QPointF(width() - 9, 9), 5, 5);
    }
}

}  // namespace kv
