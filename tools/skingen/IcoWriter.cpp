/*
 * Packs square images into a Windows icon file whose entries hold PNG data. EncodeIco first
 * encodes every image to PNG and rejects the whole set if any image is null, non-square or wider
 * than 256. It then writes the 6-byte header, one 16-byte directory entry per image, and the PNG
 * data in the same order.
 */
#include "tools/skingen/IcoWriter.h"

#include <QBuffer>

namespace kv::skin {
namespace {

void PutU16(QByteArray& out, unsigned v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

void PutU32(QByteArray& out, unsigned v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

}  // namespace

QByteArray EncodeIco(const std::vector<QImage>& images) {
    if (images.empty() || images.size() > 0xFFFF) {
        return {};
    }
    std::vector<QByteArray> pngs;
    for (const QImage& img : images) {
        if (img.isNull() || img.width() != img.height() || img.width() > 256) {
            return {};
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        img.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
        pngs.push_back(png);
    }
    QByteArray out;
    PutU16(out, 0);  // reserved
    PutU16(out, 1);  // icon
    PutU16(out, static_cast<unsigned>(images.size()));
    // The data starts after the header and the directory: with 2 images the first PNG sits at 6 +
    // 32 = 38, and each later one follows the size of the one before.
    unsigned offset = 6 + 16 * static_cast<unsigned>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int side = images[i].width();
        out.append(static_cast<char>(side >= 256 ? 0 : side));  // 0 means 256
        out.append(static_cast<char>(side >= 256 ? 0 : side));
        out.append('\0');  // no palette
        out.append('\0');
        PutU16(out, 1);   // planes
        PutU16(out, 32);  // bits per pixel
        PutU32(out, static_cast<unsigned>(pngs[i].size()));
        PutU32(out, offset);
        offset += static_cast<unsigned>(pngs[i].size());
    }
    for (const QByteArray& png : pngs) {
        out.append(png);
    }
    return out;
}

}  // namespace kv::skin
