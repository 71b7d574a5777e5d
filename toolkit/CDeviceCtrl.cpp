/*
 * Lists devices as cards stacked from top to bottom, each kCardHeight tall with kGap between them,
 * and selects one with a left click. The device list, the current index and the hot index are
 * shared by the hit test, the painting and the accessors. Every index is checked against the list,
 * and -1 stands for none. A click sets the selection and then notifies with the card's index.
 */
#include "toolkit/CDeviceCtrl.h"

#include "toolkit/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kv {

CDeviceCtrl::CDeviceCtrl(MDialog* dialog, int id, QWidget* parent) : MItemControl(dialog, id, parent) {
    SetFontSize(14);
    setMouseTracking(true);
}

int CDeviceCtrl::AddDevice(const QString& name, int vendorId, int productId, int deviceType, bool connected) {
    m_devices.push_back({name, vendorId, productId, deviceType, connected});
    update();
    // The new device is appended, so its index is the last one.
    return GetDeviceCount() - 1;
}

void CDeviceCtrl::DeleteAllDevices() {
    m_devices.clear();
    // Indices into the cleared list would be stale, so the selection and the hot item go back to
    // none.
    m_current = -1;
    m_hot = -1;
    update();
}

const DeviceItem* CDeviceCtrl::GetDevice(int index) const {
    return index >= 0 && index < GetDeviceCount() ? &m_devices[index] : nullptr;
}

void CDeviceCtrl::SetDeviceConnected(int deviceType, bool connected) {
    for (DeviceItem& d : m_devices) {
        // Every entry of that type changes, since several entries may share it.
        if (d.deviceType == deviceType) {
            d.connected = connected;
        }
    }
    update();
}

void CDeviceCtrl::SetCurSel(int index) {
    // An index outside the list clears the selection instead of keeping the old one.
    m_current = index >= 0 && index < GetDeviceCount() ? index : -1;
    update();
}

int CDeviceCtrl::GetCurDeviceType() const {
    const DeviceItem* d = GetDevice(m_current);
    // With no selection the type reads as 0.
    return d ? d->deviceType : 0;
}

QRect CDeviceCtrl::CardRect(int index) const { return QRect(0, index * (kCardHeight + kGap), width(), kCardHeight); }

int CDeviceCtrl::HitTest(QPoint local) const {
    for (int i = 0; i < GetDeviceCount(); ++i) {
        if (CardRect(i).contains(local)) {
            // Points in the gaps between cards, or below the last card, hit nothing.
            return i;
        }
    }
    return -1;
}

void CDeviceCtrl::mousePressEvent(QMouseEvent* event) {
    const int i = HitTest(event->position().toPoint());
    if (i < 0 || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    SetCurSel(i);
    // This notifies even when the clicked card was already selected.
    Notify(ev::kSelChange, static_cast<unsigned>(i));
}

void CDeviceCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < GetDeviceCount(); ++i) {
        const DeviceItem& d = m_devices[i];
        const QRectF card = QRectF(CardRect(i));
        const bool lit = i == m_hot || i == m_current;
        // The skin draws frame 1 for a lit card and frame 0 otherwise. When DrawSkin returns
        // false, a rounded vector card is drawn instead, with an accent outline when lit.
        if (!DrawSkin(p, card, lit ? 1 : 0, SkinFit::NineSlice, 12)) {
            p.setPen(QPen(lit ? theme::Accent() : theme::Line(), 1));
            p.setBrush(theme::Panel());
            p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        }
        // Keyboard glyph.
        const QRectF glyph(card.left() + 18, card.center().y() - 11, 34, 22);
        p.setPen(QPen(lit ? theme::Accent() : theme::TextDim(), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(glyph, 4, 4);
        // Two rows of five key dots 5.5 pixels apart, with a spacebar line along the bottom.
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 5; ++col) {
                p.drawPoint(QPointF(glyph.left() + 6 + col * 5.5, glyph.top() + 6 + row * 5));
            }
        }
        p.drawLine(QPointF(glyph.left() + 9, glyph.bottom() - 5), QPointF(glyph.right() - 9, glyph.bottom() - 5));

        QFont name = TitleFont();
        name.setBold(true);
        p.setFont(name);
        p.setPen(TextColor());
        // Models listed without ids (the catalogue's keyboard entries) show the name alone.
        const bool hasIds = d.vendorId != 0 || d.productId != 0;
        // Taking 130 pixels off the card width keeps the name clear of the dot and arrow at the
        // right.
        const QRectF nameRect(glyph.right() + 16, hasIds ? card.top() + 11 : card.center().y() - 11, card.width() - 130,
                              22);
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(d.name, Qt::ElideRight, static_cast<int>(nameRect.width())));
        if (hasIds) {
            QFont small = TitleFont();
            // The id text is three smaller than the title but never under 10, so a title of 14
            // gives 11.
            small.setPixelSize(std::max(10, GetFontSize() - 3));
            p.setFont(small);
            p.setPen(theme::TextDim());
            // Ids are zero-padded four-digit hex in capitals, so vendor 0x1a2c and product 0x2d
            // read "1A2C:002D".
            p.drawText(QRectF(nameRect.left(), card.top() + 33, nameRect.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("%1:%2")
                           .arg(d.vendorId, 4, 16, QChar(u'0'))
                           .arg(d.productId, 4, 16, QChar(u'0'))
                           .toUpper());
        }
        // Connection dot and arrow.
        const QPointF dot(card.right() - 46, card.center().y());
        p.setPen(Qt::NoPen);
        // The dot is accent-coloured when connected and line-coloured when not.
        p.setBrush(d.connected ? theme::Accent() : theme::Line());
        p.drawEllipse(dot, 4.5, 4.5);
        QPainterPath arrow;
        arrow.moveTo(card.right() - 24, card.center().y() - 6);
        arrow.lineTo(card.right() - 18, card.center().y());
        arrow.lineTo(card.right() - 24, card.center().y() + 6);
        p.setPen(QPen(lit ? theme::Accent() : theme::TextDim(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arrow);
    }
}

}  // namespace kv
