/*
 * Shows a tip text in a borderless pop-up sized to the text plus padding. The window is created on
 * the first ShowTip and afterwards only moved, resized and shown again; HideTip hides it when it
 * exists and is visible, and PaintWindow draws the stored text on each repaint.
 */
#include "toolkit/KeyboardTipWnd.h"

#include "toolkit/Theme.h"
#include "toolkit/WindowWidget.h"

#include <QFontMetrics>
#include <QPainter>

namespace kv {
namespace {

QFont TipFont(int pixelSize) {
    QFont f(QString::fromLatin1(theme::FontFamily()));
    f.setPixelSize(pixelSize);
    return f;
}

}  // namespace

bool KeyboardTipWnd::ShowTip(MWindow* owner, QPoint screenPos, const QString& text) {
    m_text = text;
    // The size is measured with the same font PaintWindow draws with, and fm.size handles '\n', so
    // a two-line tip gets the height of two lines.
    const QFontMetrics fm(TipFont(kFontSize));
    const QSize textSize = fm.size(0, text);
    // Example: a 100 by 15 text at (300, 200) gives a window from (300, 200) to (416, 231), since
    // kPadding is 8 on each side.
    const Rect r(screenPos.x(), screenPos.y(), screenPos.x() + textSize.width() + 2 * kPadding,
                 screenPos.y() + textSize.height() + 2 * kPadding);
    if (!IsWindow()) {
        if (!Create(owner, QStringLiteral("KeyboardTip Window"), ws::kPopup, ws::kExToolWindow | ws::kExTopMost, r)) {
            return false;
        }
        // A tool tip: no focus, no task-bar entry, and the mouse passes through to the picture.
        Widget()->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        Widget()->setAttribute(Qt::WA_ShowWithoutActivating);
        Widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Geometry is set on every call, so an existing window moves and resizes to the new text.
    Widget()->setGeometry(r.ToQRect());
    ShowWindow(sw::kShowNoActivate);
    Widget()->update();
    return true;
}

void KeyboardTipWnd::HideTip() {
    if (IsWindow() && IsWindowVisible()) {
        ShowWindow(sw::kHide);
    }
}

void KeyboardTipWnd::PaintWindow(QPainter& p, const QRect&) {
    const QRectF r(Widget()->rect());
    p.fillRect(r, theme::Raised());
    p.setPen(QPen(theme::Accent(), 1));
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setFont(TipFont(kFontSize));
    p.setPen(theme::Text());
    p.drawText(r.adjusted(kPadding, kPadding, -kPadding, -kPadding), Qt::AlignLeft | Qt::AlignTop, m_text);
}

}  // namespace kv
