#pragma once
// Writes an animated GIF (GIF89a, one global palette, LZW-compressed frames, looping
// for ever). Qt reads GIF but cannot write it.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRgb>

#include <vector>

namespace kv::skin {

struct GifFrame {
    QImage image;     // any format; mapped to the palette without dithering
    int delayCs = 8;  // hundredths of a second
};

// All frames must have the size of the first. The palette holds 2..256 colours and is
// padded to a power of two. Returns an empty array for no frames or a bad palette.
QByteArray EncodeGif(const std::vector<GifFrame>& frames, const QList<QRgb>& palette);

// LZW codes of one frame's palette indices as GIF stores them (without the sub-block
// framing). Exposed for tests.
QByteArray LzwEncode(const std::vector<unsigned char>& indices, int minCodeSize);

}  // namespace kv::skin
