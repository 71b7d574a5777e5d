/*
 * Builds an animated GIF89a byte stream from equal-sized frames and one global palette. EncodeGif
 * writes the header, the padded colour table and a looping extension. For each frame it maps the
 * image onto the palette, flattens the rows into index bytes, and writes a graphic control block
 * and an image descriptor. LzwEncode turns the indices into variable-width codes, BitWriter packs
 * them into bytes, and EncodeGif splits the result into length-prefixed sub-blocks. Each frame's
 * codes start with a clear code and end with an end-of-information code, so every frame decodes on
 * its own.
 */
#include "tools/skingen/GifWriter.h"

#include <unordered_map>

namespace kv::skin {
namespace {

// Packs codes of varying width into bytes, least significant bit first, as GIF requires; bits that
// do not yet fill a byte wait in m_acc.
class BitWriter {
public:
    explicit BitWriter(QByteArray& out) : m_out(out) {}
    // Example: Write(4, 3) then Write(5, 3) leaves m_acc = 4 | 5 << 3 = 44 with 6 bits pending,
    // and no byte is emitted until 8 bits have collected.
    void Write(unsigned code, int bits) {
        m_acc |= static_cast<std::uint64_t>(code) << m_count;
        m_count += bits;
        while (m_count >= 8) {
            m_out.append(static_cast<char>(m_acc & 0xFF));
            m_acc >>= 8;
            m_count -= 8;
        }
    }
    // Emits the last partial byte with its unused high bits zero and resets the accumulator, so it
    // belongs after the final code only.
    void Flush() {
        if (m_count > 0) {
            m_out.append(static_cast<char>(m_acc & 0xFF));
        }
        m_acc = 0;
        m_count = 0;
    }

private:
    QByteArray& m_out;
    std::uint64_t m_acc = 0;
    int m_count = 0;
};

void PutU16(QByteArray& out, int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

QByteArray LzwEncode(const std::vector<unsigned char>& indices, int minCodeSize) {
    QByteArray out;
    BitWriter bits(out);
    // With minCodeSize 2 the clear code is 4, end-of-information is 5, the first new entry is 6,
    // and codes start 3 bits wide.
    const unsigned clear = 1u << minCodeSize;
    const unsigned eoi = clear + 1;
    int codeSize = minCodeSize + 1;
    unsigned next = eoi + 1;
    std::unordered_map<unsigned, unsigned> table;  // (prefix << 8 | byte) -> code
    table.reserve(8192);
    bits.Write(clear, codeSize);
    if (indices.empty()) {
        bits.Write(eoi, codeSize);
        bits.Flush();
        return out;
    }
    unsigned prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        const unsigned byte = indices[i];
        // Prefix codes stay below 4096 and bytes below 256, so the pair fits in one key.
        const unsigned key = (prefix << 8) | byte;
        auto it = table.find(key);
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        // The current string cannot be extended, so its code goes out and string-plus-byte becomes
        // the next table entry.
        bits.Write(prefix, codeSize);
        if (next < 4096) {
            table.emplace(key, next);
            // The decoder widens its codes once the table holds 2^codeSize entries.
            if (next == (1u << codeSize) && codeSize < 12) {
                ++codeSize;
            }
            ++next;
        } else {
            // Table full: start afresh so long images keep compressing.
            bits.Write(clear, codeSize);
            table.clear();
            codeSize = minCodeSize + 1;
            next = eoi + 1;
        }
        prefix = byte;
    }
    bits.Write(prefix, codeSize);
    bits.Write(eoi, codeSize);
    bits.Flush();
    return out;
}

QByteArray EncodeGif(const std::vector<GifFrame>& frames, const QList<QRgb>& palette) {
    if (frames.empty() || palette.size() < 2 || palette.size() > 256 || frames.front().image.isNull()) {
        return {};
    }
    const QSize size = frames.front().image.size();
    int bitsPerIndex = 1;
    // Finds the smallest power of two that holds the palette: 5 colours give 3 bits and a table
    // padded to 8 entries.
    while ((1 << bitsPerIndex) < palette.size()) {
        ++bitsPerIndex;
    }
    QList<QRgb> table = palette;
    while (table.size() < (1 << bitsPerIndex)) {
        table.append(qRgb(0, 0, 0));
    }

    QByteArray out("GIF89a");
    PutU16(out, size.width());
    PutU16(out, size.height());
    // The flags mark a global colour table and store both colour resolution and table size as
    // bitsPerIndex - 1, so 3 bits give 0xA2.
    out.append(static_cast<char>(0x80 | ((bitsPerIndex - 1) << 4) | (bitsPerIndex - 1)));
    out.append('\0');  // background colour index
    out.append('\0');  // square pixels
    for (QRgb c : table) {
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
    // Loop for ever.
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);

    // GIF's smallest LZW code size is 2, so a two-colour palette also uses 2.
    const int minCodeSize = std::max(2, bitsPerIndex);
    for (const GifFrame& frame : frames) {
        // A frame of another size abandons the whole output and returns an empty array rather than
        // a partial file.
        if (frame.image.size() != size) {
            return {};
        }
        // Mapping onto the given palette rather than the padded table keeps every index below
        // palette.size().
        const QImage indexed =
            frame.image.convertToFormat(QImage::Format_RGB32)
                .convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither | Qt::AvoidDither);
        std::vector<unsigned char> indices;
        indices.reserve(static_cast<size_t>(size.width()) * size.height());
        for (int y = 0; y < size.height(); ++y) {
            const uchar* line = indexed.constScanLine(y);
            indices.insert(indices.end(), line, line + size.width());
        }
        // Graphic control: disposal "leave in place", delay, no transparency.
        out.append("\x21\xF9\x04\x04", 4);
        PutU16(out, frame.delayCs);
        out.append('\0');
        out.append('\0');
        // Image descriptor placed at (0, 0) and covering the whole canvas, with no local colour
        // table and no interlacing.
        out.append('\x2C');
        PutU16(out, 0);
        PutU16(out, 0);
        PutU16(out, size.width());
        PutU16(out, size.height());
        out.append('\0');
        out.append(static_cast<char>(minCodeSize));
        const QByteArray data = LzwEncode(indices, minCodeSize);
        // The data goes out in sub-blocks of at most 255 bytes, each after its length: 600 bytes
        // become 255, 255 and 90, followed by the zero terminator.
        for (qsizetype pos = 0; pos < data.size(); pos += 255) {
            const qsizetype n = std::min<qsizetype>(255, data.size() - pos);
            out.append(static_cast<char>(n));
            out.append(data.constData() + pos, n);
        }
        out.append('\0');
    }
    // GIF trailer byte.
    out.append('\x3B');
    return out;
}

}  // namespace kv::skin
