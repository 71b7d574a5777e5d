#pragma once
// A colour wheel: hue round the circle, saturation from the grey centre out to the rim, and a
// bar to the right of it for the value (brightness) when the control is wide enough. A press
// or drag in the wheel picks hue and saturation, in the bar the value; with the focus the
// arrow keys move the marker a few pixels, PageUp/PageDown step the value. Every pick sends
// event 27 (ev::kPaletteChange) with the colour as 0x00BBGGRR in lParam (and in param).
// SetColor places the marker silently. The arithmetic is ColorWheel's.
#include "toolkit/ColorWheel.h"
#include "toolkit/MControl.h"

#include <QImage>

#include <cstdint>

namespace kv {

class CirclePalette : public MControl {
public:
    static constexpr int kBarWidth = 12;
    static constexpr int kBarGap = 12;

    CirclePalette(MDialog* dialog, int id, QWidget* parent);

    void SetColor(std::uint32_t bgr) override;  // 0x00BBGGRR, silent
    std::uint32_t GetColor() const { return ColorWheel::FromHsv(m_hsv); }
    const Hsv& GetHsv() const { return m_hsv; }

    // Geometry in the control's coordinates; the bar is empty when there is no room for it.
    QPointF WheelCentre() const;
    double WheelRadius() const;
    QRectF ValueBarRect() const;
    QPointF MarkerPoint() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    enum class Drag { None, Wheel, Bar };
    void PickWheel(QPointF local);
    void PickBar(double y);
    void Changed();
    const QImage& WheelImage(double dpr);

    Hsv m_hsv{0, 0, 1};
    Drag m_drag = Drag::None;
    QImage m_wheel;  // hue and saturation at full value, redrawn when the size changes
};

}  // namespace kv
