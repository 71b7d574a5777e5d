/*
 * Turns a layout's image path into a resource name and renders a layout as a keyboard picture.
 * KeyboardImageName accepts only relative paths with no drive and no dot segments, and places them
 * under keyboard/. PaintKeyboard paints in layout units scaled to pixels: first a gradient plate,
 * then for each key a skirt, a face and a label shrunk to fit.
 */
#include "tools/skingen/KeyboardPicture.h"

#include "toolkit/Theme.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

namespace kv::skin {

QString KeyboardImageName(const std::string& image) {
    QString name = QString::fromStdString(image).trimmed();
    name.replace(u'\\', u'/');
    // Backslashes become slashes first so that Windows paths are checked too. "a\\b//c.png"
    // becomes "keyboard/a/b/c.png", while "/x", "C:x" and "a/../b" give an empty name.
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u':')) {
        return {};
    }
    const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QStringLiteral("..") || part == QStringLiteral(".")) {
            return {};
        }
    }
    return QStringLiteral("keyboard/") + parts.join(u'/');
}

QImage PaintKeyboard(const LayoutPicture& picture, double scale) {
    // Each side must be between 1 and 8192 layout units before scaling; anything else gives an
    // empty image.
    if (picture.width <= 0 || picture.height <= 0 || picture.width > 8192 || picture.height > 8192) {
        return {};
    }
    QImage img(qRound(picture.width * scale), qRound(picture.height * scale), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);

    // Plate: rounded, a shade lighter than the window, with a thin edge light.
    const QRectF plate(0.5, 0.5, picture.width - 1.0, picture.height - 1.0);
    QLinearGradient pg(plate.topLeft(), plate.bottomLeft());
    pg.setColorAt(0, QColor(0x1f, 0x25, 0x2d));
    pg.setColorAt(1, QColor(0x17, 0x1b, 0x21));
    p.setPen(QPen(theme::Line(), 1));
    p.setBrush(pg);
    p.drawRoundedRect(plate, 16, 16);

    QFont font(QString::fromLatin1(theme::FontFamily()));
    for (const KeyItem& key : picture.keys) {
        const QRectF r(key.rect.left, key.rect.top, key.rect.right - key.rect.left, key.rect.bottom - key.rect.top);
        if (r.width() < 4 || r.height() < 4) {
            continue;
        }
        // Keys under 4 units on either side were skipped above. The cap is inset 2 units per side,
        // and its corner radius is 16% of its shorter side, so a 40 x 40 key gives a 36 x 36 cap
        // with radius 5.76.
        const QRectF cap = r.adjusted(2, 2, -2, -2);
        const qreal radius = std::min(cap.width(), cap.height()) * 0.16;
        // Key skirt, then the top face.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0d, 0x10, 0x14));
        // The dark skirt is the cap shape moved down 1.5 units, so it shows as a lip below the
        // face drawn over it.
        p.drawRoundedRect(cap.translated(0, 1.5), radius, radius);
        QLinearGradient kg(cap.topLeft(), cap.bottomLeft());
        kg.setColorAt(0, QColor(0x2a, 0x31, 0x3b));
        kg.setColorAt(1, QColor(0x23, 0x29, 0x31));
        p.setBrush(kg);
        p.setPen(QPen(QColor(0x34, 0x3d, 0x48), 1));
        p.drawRoundedRect(cap, radius, radius);

        const QString label = QString::fromStdString(key.name);
        if (label.isEmpty()) {
            continue;
        }
        // Largest size up to 13 px that fits the cap, at least 7 px.
        const QRectF textBox = cap.adjusted(3, 2, -3, -2);
        int px = 13;
        // Tries sizes from 13 down to 8 px and stops at the first that fits. If none fits, the
        // loop ends at 7, which is then used without being measured.
        for (; px > 7; --px) {
            font.setPixelSize(px);
            const QRectF need = QFontMetricsF(font).boundingRect(textBox, Qt::AlignCenter | Qt::TextWordWrap, label);
            if (need.width() <= textBox.width() && need.height() <= textBox.height()) {
                break;
            }
        }
        font.setPixelSize(px);
        p.setFont(font);
        p.setPen(theme::Text());
        p.drawText(textBox, Qt::AlignCenter | Qt::TextWordWrap, label);
    }
    // Ends painting so the painter is finished with the image before it is returned.
    p.end();
    return img;
}

}  // namespace kv::skin
