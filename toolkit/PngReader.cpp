#include "toolkit/PngReader.h"

#include <png.h>

#include <QFile>

#include <algorithm>
#include <vector>

namespace kv {

namespace {
// A palette file read as 8-bit indices into its colour table.
QImage FinishIndexed(png_image& png) {
    // libpng's colour map in the byte order of QRgb, alpha not premultiplied, as QImage wants it.
    png.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA_COLORMAP : PNG_FORMAT_ARGB_COLORMAP;
    QImage image(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_Indexed8);
    std::vector<QRgb> colours(PNG_IMAGE_MAXIMUM_COLORMAP_COMPONENTS(PNG_FORMAT_BGRA_COLORMAP) / 4);
    if (image.isNull() || !png_image_finish_read(&png, nullptr, image.bits(),
                                                 static_cast<png_int_32>(image.bytesPerLine()), colours.data())) {
        png_image_free(&png);
        return {};
    }
    colours.resize(std::min<size_t>(colours.size(), png.colormap_entries));
    image.setColorTable(QList<QRgb>(colours.begin(), colours.end()));
    return image;
}

// Finishes a read that png_image_begin_read_* started.
QImage Finish(png_image& png, PngReader::Palette palette) {
    if (palette == PngReader::Palette::Keep && (png.format & PNG_FORMAT_FLAG_COLORMAP)) return FinishIndexed(png);
    // libpng takes 16-bit files without a gamma for linear light and would brighten them on
    // the way to 8 bits; Qt's reader keeps their values.
    if (png.format & PNG_FORMAT_FLAG_LINEAR) {
        png_image_free(&png);
        return {};
    }
    const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // QImage keeps 32-bit pixels as native 0xAARRGGBB words (B, G, R, A on a little-endian
    // machine); an opaque
    // picture gets 255 in the alpha byte, as RGB32 wants it.
    png.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage image(static_cast<int>(png.width), static_cast<int>(png.height),
                 alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull() ||
        !png_image_finish_read(&png, nullptr, image.bits(), static_cast<png_int_32>(image.bytesPerLine()), nullptr)) {
        png_image_free(&png);
        return {};
    }
    return image;
}
}  // namespace

QImage PngReader::Read(const QString& path, Palette palette) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, QFile::encodeName(path).constData())) return {};
    return Finish(png, palette);
}

QImage PngReader::ReadBytes(const QByteArray& bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), static_cast<size_t>(bytes.size()))) return {};
    return Finish(png, Palette::Expand);
}

bool PngReader::IsPng(const QByteArray& bytes) {
    return bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.constData()), 0, 8) == 0;
}

}  // namespace kv
