/*
 * Keeps m_hot on the item under the mouse, repainting and, if PointsAtItems allows, switching the
 * cursor only when it changes.
 */
#include "toolkit/MItemControl.h"

#include <QMouseEvent>

namespace kv {

void MItemControl::mouseMoveEvent(QMouseEvent* event) {
    const int hot = HitTest(event->position().toPoint());
    if (hot != m_hot) {
        m_hot = hot;
        if (PointsAtItems()) setCursor(hot >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    // Ignored so the parent widget also gets the move.
    event->ignore();
}

void MItemControl::leaveEvent(QEvent* event) {
    m_hot = -1;
    update();
    MControlFont::leaveEvent(event);
}

}  // namespace kv
