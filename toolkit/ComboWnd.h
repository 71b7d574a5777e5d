#pragma once
// The drop-down list of a combo box: a pop-up window captioned "ComboWnd" that closes on
// a click outside and reports the chosen row.
#include "toolkit/MWindow.h"

#include <QStringList>

#include <functional>

namespace kv {

class ComboWnd : public MWindow {
public:
    using ChoiceHandler = std::function<void(int index)>;

    // Opens below `anchor` (screen rectangle) with the rows; `current` is highlighted.
    bool Open(MWindow* owner, const QRect& anchor, const QStringList& rows, int current, int fontSize,
              ChoiceHandler onChoice);
    void Choose(int index);
    int RowAt(QPoint local) const;

protected:
    void PaintWindow(QPainter& painter, const QRect& area) override;
    void OnMousePress(QMouseEvent* event) override;

private:
    static constexpr int kRowHeight = 32;
    QStringList m_rows;
    int m_current = -1;
    int m_fontSize = 14;
    ChoiceHandler m_onChoice;
};

}  // namespace kv
