#pragma once
// Drawing helpers: icons from files, and skin images cut into their state frames.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <cstdint>

class QPainter;

namespace kv {

enum class SkinFit {
    Stretch,    // the frame fills the target
    NineSlice,  // corners kept, edges and centre stretched (buttons, fields, panels)
    Centre,     // the frame at its own size (or smaller to fit), centred
};

class MRender {
public:
    // A null icon when the file is missing or unreadable.
    static QIcon LoadIconFromFile(const QString& path);

    // Draws frame `index` of `count` frames laid side by side in the image.
    static void DrawFrame(QPainter& painter, const QRectF& target, const QPixmap& image, int index, int count,
                          SkinFit fit = SkinFit::Stretch, qreal corner = 0);

    // Logical size of one frame of a strip.
    static QSizeF FrameSize(const QPixmap& image, int count);

    // The image with every opaque pixel painted in one colour (monochrome icons).
    static QPixmap Tinted(const QPixmap& image, const QColor& colour);

    static QColor FromArgb(std::uint32_t argb) { return QColor::fromRgba(argb); }
};

}  // namespace kv
