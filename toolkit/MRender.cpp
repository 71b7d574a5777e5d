#include "toolkit/MRender.h"

#include "toolkit/PngReader.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>

namespace kv {

namespace {
// The pictures of an icon file whose pictures are all PNG (as the skin's are), read without
// Qt's image plugins; a null icon for any other file.
QIcon PngIconFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    // Little-endian fields read byte by byte: GCC takes a pointer into an empty QByteArray's
    // one-byte buffer for a possible one and warns on reads through it.
    const auto byte = [&](qsizetype at) { return quint32(quint8(bytes.at(at))); };
    const auto word = [&](qsizetype at) { return byte(at) | byte(at + 1) << 8; };
    const auto dword = [&](qsizetype at) { return word(at) | word(at + 2) << 16; };
    constexpr qsizetype kHeader = 6, kEntry = 16;
    if (bytes.size() < kHeader || word(0) != 0 || word(2) != 1) {
        return {};
    }
    const int count = word(4);
    if (count == 0 || bytes.size() < kHeader + count * kEntry) {
        return {};
    }
    QIcon icon;
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = kHeader + i * kEntry;
        const quint32 size = dword(entry + 8), offset = dword(entry + 12);
        if (offset > static_cast<quint32>(bytes.size()) || size > static_cast<quint32>(bytes.size()) - offset) {
            return {};
        }
        const QByteArray picture = bytes.mid(offset, size);
        const QImage image = PngReader::IsPng(picture) ? PngReader::ReadBytes(picture) : QImage();
        if (image.isNull()) {
            return {};
        }
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
}  // namespace

QIcon MRender::LoadIconFromFile(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        return {};
    }
    if (QIcon own = PngIconFile(path); !own.isNull()) {
        return own;
    }
    QIcon icon(path);
    if (!icon.availableSizes().isEmpty()) {
        return icon;
    }
    // Without an icon-file reader, the PNG beside it carries the same picture.
    const QFileInfo png(QFileInfo(path).path() + QStringLiteral("/") + QFileInfo(path).completeBaseName() +
                        QStringLiteral(".png"));
    if (png.isFile()) {
        QIcon fallback(png.filePath());
        if (!fallback.availableSizes().isEmpty()) {
            return fallback;
        }
    }
    return {};
}

QSizeF MRender::FrameSize(const QPixmap& image, int count) {
    if (image.isNull() || count <= 0) {
        return {};
    }
    const QSizeF logical = image.deviceIndependentSize();
    return {logical.width() / count, logical.height()};
}

void MRender::DrawFrame(QPainter& painter, const QRectF& target, const QPixmap& image, int index, int count,
                        SkinFit fit, qreal corner) {
    if (image.isNull() || count <= 0 || target.isEmpty()) {
        return;
    }
    index = std::clamp(index, 0, count - 1);
    const qreal dpr = image.devicePixelRatio();
    const qreal fw = static_cast<qreal>(image.width()) / count;  // device pixels
    const QRectF src(fw * index, 0, fw, image.height());
    switch (fit) {
        case SkinFit::Stretch: painter.drawPixmap(target, image, src); return;
        case SkinFit::Centre: {
            QSizeF size(fw / dpr, image.height() / dpr);
            if (size.width() > target.width() || size.height() > target.height()) {
                size.scale(target.size(), Qt::KeepAspectRatio);
            }
            QRectF t(QPointF(0, 0), size);
            t.moveCenter(target.center());
            painter.drawPixmap(t, image, src);
            return;
        }
        case SkinFit::NineSlice: {
            // Corner in logical pixels, limited to half of the frame and of the target.
            qreal c = corner > 0 ? corner : std::min(fw, static_cast<qreal>(image.height())) / dpr / 2.0;
            c = std::min({c, target.width() / 2.0, target.height() / 2.0, fw / dpr / 2.0, image.height() / dpr / 2.0});
            const qreal cs = c * dpr;  // corner in source pixels
            qreal xs[4] = {src.left(), src.left() + cs, src.right() - cs, src.right()};
            qreal ys[4] = {0, cs, image.height() - cs, static_cast<qreal>(image.height())};
            // When the corners take the whole source, a target larger than the source still
            // needs a middle: stretch the source's centre line into it.
            for (qreal* v : {xs, ys}) {
                if (v[2] - v[1] < 1) {
                    const qreal mid = (v[0] + v[3]) / 2;
                    v[1] = mid - 0.5;
                    v[2] = mid + 0.5;
                }
            }
            const qreal xt[4] = {target.left(), target.left() + c, target.right() - c, target.right()};
            const qreal yt[4] = {target.top(), target.top() + c, target.bottom() - c, target.bottom()};
            for (int row = 0; row < 3; ++row) {
                for (int col = 0; col < 3; ++col) {
                    const QRectF s(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
                    const QRectF t(QPointF(xt[col], yt[row]), QPointF(xt[col + 1], yt[row + 1]));
                    if (s.width() > 0 && s.height() > 0 && t.width() > 0 && t.height() > 0) {
                        painter.drawPixmap(t, image, s);
                    }
                }
            }
            return;
        }
    }
}

QPixmap MRender::Tinted(const QPixmap& image, const QColor& colour) {
    if (image.isNull()) {
        return image;
    }
    QPixmap out(image.size());
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawPixmap(0, 0, image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(QPoint(0, 0), image.deviceIndependentSize().toSize() + QSize(1, 1)), colour);
    return out;
}

}  // namespace kv
