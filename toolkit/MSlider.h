#pragma once
// A horizontal slider: a track image ("img_slider_back.png", 2 frames: the empty track, then
// the filled part left of the thumb) and a thumb image ("img_thumb.png", 4 frames: normal,
// hover, pressed, disabled). A press on the track jumps there and drags on; a press on the
// thumb drags it from where it was taken. With the focus, Left/Down and Right/Up step by 1,
// PageDown/PageUp by a page (a tenth of the range, at least 1), Home/End go to the ends; the
// wheel steps by 1 a notch. Every change by the user sends event 26 (ev::kEditChange) with
// the new position as param; SetPos and SetRange never notify.
#include "toolkit/MControl.h"

namespace kv {

class MSlider : public MControl {
public:
    MSlider(MDialog* dialog, int id, QWidget* parent);

    // A reversed range is swapped; the position is clamped into it.
    void SetRange(int min, int max);
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }
    void SetPos(int pos);  // clamped, silent
    int GetPos() const { return m_pos; }
    int GetPageStep() const;

    void SetBkImage(const QString& name);
    void SetThumbImage(const QString& name);
    const QString& GetBkImage() const { return m_track; }
    const QString& GetThumbImage() const { return m_thumb; }

    // The thumb's rectangle and the x of a position, in the control's coordinates.
    QRectF ThumbRect() const;
    double XOfPos(int pos) const;
    // The position nearest an x in the control's coordinates.
    int PosAtX(double x) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QSizeF ThumbSize() const;
    // Moves to `pos` (clamped) and tells the dialog when it changed.
    void MoveByUser(int pos);

    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    QString m_track;
    QString m_thumb;
    bool m_dragging = false;
    double m_grabOffset = 0;  // press point minus thumb centre, kept while dragging
    int m_wheelRest = 0;      // wheel angle not yet worth a step (touchpads send small deltas)
};

}  // namespace kv
