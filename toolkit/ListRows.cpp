/*
 * Stateless helpers that take a row count, one common row height and the view height in pixels, so
 * the list controls share one scrolling and key logic. No function touches a widget; each one only
 * computes an offset, a row or an action that the caller applies.
 */
#include "toolkit/ListRows.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>

namespace kv {

int ListRows::MaxScroll(int count, int rowHeight, int viewHeight) {
    // Clamped at 0, so a list shorter than its view never scrolls; for example, 10 rows of 20 in a
    // view of 150 give 50.
    return std::max(0, count * rowHeight - viewHeight);
}

int ListRows::Reveal(int index, int offset, int rowHeight, int viewHeight) {
    const int top = index * rowHeight;
    if (top < offset) return top;
    // A row above the view is aligned to the top and one below it to the bottom; for example, row
    // 7 of height 20 with offset 0 and a view of 100 gives 140 + 20 - 100 = 60.
    if (top + rowHeight > offset + viewHeight) return top + rowHeight - viewHeight;
    return offset;
}

int ListRows::KeyTarget(int key, int current, int count, int page) {
    switch (key) {
        // Every relative move is clamped to the first and last rows, so repeated presses at an end
        // leave the selection where it is.
        case Qt::Key_Up: return current < 0 ? 0 : std::max(0, current - 1);
        case Qt::Key_Down: return current < 0 ? 0 : std::min(count - 1, current + 1);
        case Qt::Key_PageUp: return current < 0 ? 0 : std::max(0, current - page);
        case Qt::Key_PageDown: return current < 0 ? 0 : std::min(count - 1, current + page);
        case Qt::Key_Home: return 0;
        case Qt::Key_End: return count - 1;
        default: return kNoMove;
    }
}

int ListRows::WheelPixels(const QWheelEvent& event, int rowHeight) {
    const QPoint pixels = event.pixelDelta();
    // A pixel delta is used as it comes when the device reports one. Otherwise the angle delta,
    // 120 per notch, is scaled to one row per notch; for example, -240 with rows of 20 gives -40.
    return !pixels.isNull() ? pixels.y() : event.angleDelta().y() * rowHeight / 120;
}

ListRows::EditorAction ListRows::ForEditor(const QEvent& event) {
    const auto endKey = [&event] {
        const int key = static_cast<const QKeyEvent&>(event).key();
        return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
    };
    switch (event.type()) {
        case QEvent::KeyPress:
            if (!endKey()) return EditorAction::None;
            // Return and Enter both keep the text; only Escape drops it.
            return static_cast<const QKeyEvent&>(event).key() == Qt::Key_Escape ? EditorAction::EndDrop
                                                                                : EditorAction::EndKeep;
        case QEvent::ShortcutOverride: return endKey() ? EditorAction::Swallow : EditorAction::None;
        case QEvent::FocusOut:
            // The editor's own context menu takes focus only for a moment.
            return static_cast<const QFocusEvent&>(event).reason() == Qt::PopupFocusReason ? EditorAction::None
                                                                                           : EditorAction::FocusLost;
        default: return EditorAction::None;
    }
}

}  // namespace kv
