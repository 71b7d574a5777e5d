/*
 * Turns the check button into a group member. Checking a radio asks the dialog to clear the rest
 * of its group, and the indicator is a ring with a filled dot.
 */
#include "toolkit/CRadioButton.h"

#include "toolkit/MDialog.h"
#include "toolkit/Theme.h"

#include <QPainter>

namespace kv {

CRadioButton::CRadioButton(MDialog* dialog, int id, QWidget* parent) : CCheckButton(dialog, id, parent) {}

void CRadioButton::SetCheck(bool check) {
    CCheckButton::SetCheck(check);
    // Only checking reaches the group. Unchecking a radio never checks another one.
    if (check && GetDialog()) {
        GetDialog()->CheckGroupMember(this);
    }
}

void CRadioButton::Clicked() {
    // A click on a radio that is already checked leaves it checked but still sends the click
    // event.
    if (!m_checked) {
        SetCheck(true);
    }
    Notify(ev::kClick);
}

void CRadioButton::PaintIndicator(QPainter& p, const QRectF& box) {
    const QRectF ring = box.adjusted(1, 1, -1, -1);
    p.setPen(QPen(m_checked ? theme::Accent() : theme::TextDim(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    if (m_checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::Accent());
        // Insetting by a quarter on each side gives a dot half the ring's diameter.
        p.drawEllipse(
            ring.adjusted(ring.width() * 0.25, ring.height() * 0.25, -ring.width() * 0.25, -ring.height() * 0.25));
    }
}

}  // namespace kv
