// The skins' own PNG reader against Qt's: the same pixels for every kind of PNG Qt writes,
// whether a palette file is kept as a palette or not.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "tests/support/QtTestApp.h"
#include "toolkit/PngReader.h"

namespace kv {
namespace {

// A picture with every alpha level and colour the kinds below can hold.
QImage Sample(QImage::Format format) {
    // The colour picture is built in ARGB32 so every kind except the palette one is a conversion
    // of the same pixels. For example, pixel (2, 3) gets red 14, green 33, blue 6 and alpha 35.
    QImage image(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba((x * 7) & 0xFF, (y * 11) & 0xFF, (x * y) & 0xFF, (x * 13 + y * 3) & 0xFF));
    // The palette kind is drawn on its own with a fixed 16-entry table instead of being converted
    // from the colour picture, so its table and alpha levels are set by the test.
    if (format == QImage::Format_Indexed8) {
        QImage indexed(37, 23, QImage::Format_Indexed8);
        QList<QRgb> colours;
        // Entry i has alpha i * 17, so the 16 entries run from alpha 0 to 255; entry 15 is (240,
        // 15, 120, 255).
        for (int i = 0; i < 16; ++i) colours << qRgba(i * 16, 255 - i * 16, i * 8, i * 17);
        indexed.setColorTable(colours);
        for (int y = 0; y < indexed.height(); ++y)
            for (int x = 0; x < indexed.width(); ++x) indexed.setPixel(x, y, (x + y) % 16);
        return indexed;
    }
    return image.convertToFormat(format);
}

// For each kind the same file is written by Qt, read back by Qt and by PngReader, and the two
// results are compared after Qt's copy is converted to the format PngReader chose.
TEST(PngReader, ReadsWhatQtsReaderReads) {
    test::EnsureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* what;
        QImage::Format format;
        bool alpha;  // read as ARGB32, else RGB32
        bool ours;   // false: left to Qt's reader
    } cases[] = {
        {"colour with alpha", QImage::Format_ARGB32, true, true},
        {"opaque colour", QImage::Format_RGB32, false, true},
        {"grey", QImage::Format_Grayscale8, false, true},
        {"palette with alpha", QImage::Format_Indexed8, true, true},
        {"16 bits a channel", QImage::Format_RGBA64, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath("sample.png");
        // The same file name is overwritten in each round, so each case reads only its own sample.
        ASSERT_TRUE(Sample(c.format).save(path, "PNG"));
        const QImage theirs(path);
        ASSERT_FALSE(theirs.isNull());
        const QImage ours = PngReader::Read(path);
        // For 16 bits a channel PngReader is expected to return a null image rather than decode
        // it.
        if (!c.ours) {
            EXPECT_TRUE(ours.isNull());
            continue;
        }
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(ours.format(), c.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        EXPECT_EQ(ours, theirs.convertToFormat(ours.format())) << "every pixel as Qt reads it";
        const QImage kept = PngReader::Read(path, PngReader::Palette::Keep);
        // Only the palette file stays Indexed8 with Palette::Keep; every other kind comes back in
        // the same format as the default read.
        EXPECT_EQ(kept.format(), c.format == QImage::Format_Indexed8 ? QImage::Format_Indexed8 : ours.format());
        EXPECT_EQ(kept.convertToFormat(ours.format()), ours) << "the same pixels, with the palette kept";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The signature check and the read from memory both run on the exact bytes of the file
        // just written.
        EXPECT_TRUE(PngReader::IsPng(bytes));
        EXPECT_EQ(PngReader::ReadBytes(bytes), ours) << "from memory as from the file";
    }
}

// Each bad content is tried both as a file and as bytes, and a null image is expected for every
// one, as it is for a file that does not exist.
TEST(PngReader, WhatIsNoPngReadsAsNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // A real PNG is written first so the cut-short case starts with a valid beginning and only
    // fails further in.
    ASSERT_TRUE(picture.save(folder + "/whole.png", "PNG"));
    QFile whole(folder + "/whole.png");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    struct Case {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"cut short", bytes.left(bytes.size() / 2)},
        {"another format", QByteArray("BM") + QByteArray(60, '\0')},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(folder + "/bad.png");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        EXPECT_TRUE(PngReader::Read(file.fileName()).isNull());
        EXPECT_TRUE(PngReader::ReadBytes(c.content).isNull());
    }
    // Two bytes cannot hold the eight-byte PNG signature.
    EXPECT_FALSE(PngReader::IsPng(QByteArray("BM")));
    EXPECT_TRUE(PngReader::Read(folder + "/missing.png").isNull());
}

}  // namespace
}  // namespace kv
