#pragma once
// Reads a PNG skin straight into an image the pixmap can take over as it is. Qt's own reader
// first loads and asks every installed image plugin (SVG, GIF, JPEG, ...) whether it reads PNG,
// which costs the program several libraries it never uses.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace kv {

class PngReader {
public:
    // Keep: a palette file stays 8 bits a pixel (Indexed8 with its colour table), a quarter of
    // the memory, for a large picture that is drawn as an image rather than as a pixmap.
    enum class Palette { Expand, Keep };

    // RGB32 for a picture without alpha, else ARGB32 (not premultiplied); null when the file
    // is missing, is not a readable PNG, or has 16 bits a channel (left to Qt's reader).
    static QImage Read(const QString& path, Palette palette = Palette::Expand);
    // The same for a PNG held in memory (the pictures inside an icon file).
    static QImage ReadBytes(const QByteArray& bytes);
    static bool IsPng(const QByteArray& bytes);
};

}  // namespace kv
