#pragma once
// The small pop-up captioned "KeyboardTip Window" that names a key's assignment while the
// mouse rests on the key. It never takes focus or mouse input, so the picture under it
// keeps receiving the hover.
#include "toolkit/MWindow.h"

#include <QPoint>
#include <QString>

namespace kv {

class KeyboardTipWnd : public MWindow {
public:
    // Shows the text (lines split at '\n') with its top-left corner at the screen point.
    bool ShowTip(MWindow* owner, QPoint screenPos, const QString& text);
    void HideTip();
    const QString& GetText() const { return m_text; }

protected:
    void PaintWindow(QPainter& painter, const QRect& area) override;

private:
    static constexpr int kPadding = 8;
    static constexpr int kFontSize = 12;
    QString m_text;
};

}  // namespace kv
