/*
 * Checks the skin tooling and the skin it produced. The GIF and ICO encoders are tested by reading
 * their output back with Qt, and the shipped skin folder against the names, frame counts and sizes
 * the program loads. It also covers palette reduction against error limits, the path rules of
 * Manager and KeyboardImageName, keyboard painting, and how MRender cuts and fits frames from a
 * skin strip. IndexedImage and Difference are local helpers that build palette pictures and
 * measure the error of a reduction. The Manager test changes the theme and device name and sets
 * them back, so later tests see the dark theme and the default name.
 */
#include "TestDialog.h"

#include "toolkit/MRender.h"
#include "toolkit/Manager.h"
#include "tools/skingen/GifWriter.h"
#include "tools/skingen/IcoWriter.h"
#include "tools/skingen/KeyboardPicture.h"
#include "tools/skingen/PaletteReducer.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Builds an Indexed8 picture whose pixel (x, y) is palette entry index(x, y); the caller keeps
// every index below the palette's size.
QImage IndexedImage(QSize size, const QList<QRgb>& palette, const std::function<int(int, int)>& index) {
    QImage img(size, QImage::Format_Indexed8);
    img.setColorTable(palette);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            img.setPixel(x, y, static_cast<uint>(index(x, y)));
        }
    }
    return img;
}

// Each case encodes two frames, the second the mirror image of the first, with delays of 7 and 9.
// Qt must read each frame back pixel for pixel with the matching delay.
TEST(GifWriter, FramesSurviveAReadBack) {
    struct Case {
        const char* what;
        QSize size;
        int colours;
        std::function<int(int, int)> index;
    };
    // A fixed seed keeps the noise frame the same in every run.
    QRandomGenerator rng(1234);
    std::vector<int> noise(400 * 300);
    for (int& v : noise) {
        v = static_cast<int>(rng.bounded(256));
    }
    const Case cases[] = {
        {"two colours, tiny", QSize(3, 2), 2, [](int x, int y) { return (x + y) & 1; }},
        {"stripes", QSize(64, 64), 16, [](int x, int y) { return (x / 4 + y) % 16; }},
        // Noise fills the code table many times over: the resets must be right.
        {"noise", QSize(400, 300), 256, [&](int x, int y) { return noise[y * 400 + x]; }},
        {"one colour, large", QSize(500, 400), 4, [](int, int) { return 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<QRgb> palette;
        for (int i = 0; i < c.colours; ++i) {
            // Entry i mixes multiples of 37, 91 and 53 so the entries differ; entry 2 is (74, 182,
            // 123).
            palette << qRgb((i * 37) % 256, (i * 91) % 256, (i * 53 + 17) % 256);
        }
        std::vector<skin::GifFrame> frames;
        frames.push_back({IndexedImage(c.size, palette, c.index), 7});
        frames.push_back(
            {IndexedImage(c.size, palette, [&](int x, int y) { return c.index(c.size.width() - 1 - x, y); }), 9});
        const QByteArray gif = skin::EncodeGif(frames, palette);
        ASSERT_FALSE(gif.isEmpty());
        QBuffer buffer;
        buffer.setData(gif);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "gif");
        ASSERT_TRUE(reader.canRead());
        for (size_t f = 0; f < frames.size(); ++f) {
            QImage got;
            ASSERT_TRUE(reader.read(&got)) << "frame " << f << ": " << reader.errorString().toStdString();
            // GIF delays are in hundredths of a second and Qt reports milliseconds, so 7 is
            // expected as 70.
            EXPECT_EQ(reader.nextImageDelay(), frames[f].delayCs * 10);
            ASSERT_EQ(got.size(), c.size);
            // Both sides are compared as RGB32, so the palette order of the decoded frame does not
            // matter.
            const QImage want = frames[f].image.convertToFormat(QImage::Format_RGB32);
            const QImage have = got.convertToFormat(QImage::Format_RGB32);
            int wrong = 0;
            for (int y = 0; y < c.size.height(); ++y) {
                for (int x = 0; x < c.size.width(); ++x) {
                    wrong += want.pixel(x, y) != have.pixel(x, y);
                }
            }
            EXPECT_EQ(wrong, 0) << "frame " << f;
        }
    }
}

// Refused are an empty frame list, a one-entry palette, and frames of different sizes (4 x 4 and 5
// x 4). A single RGB32 frame with a two-colour palette is accepted.
TEST(GifWriter, RefusesWhatItCannotWrite) {
    const QList<QRgb> two = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    QImage a(4, 4, QImage::Format_RGB32);
    a.fill(Qt::black);
    QImage b(5, 4, QImage::Format_RGB32);
    b.fill(Qt::black);
    EXPECT_TRUE(skin::EncodeGif({}, two).isEmpty());
    EXPECT_TRUE(skin::EncodeGif({{a, 5}}, {qRgb(0, 0, 0)}).isEmpty());
    EXPECT_TRUE(skin::EncodeGif({{a, 5}, {b, 5}}, two).isEmpty());
    EXPECT_FALSE(skin::EncodeGif({{a, 5}}, two).isEmpty());
}

// The ICO header is checked as reserved 0, type 1 and image count 3. Each image then has a 16-byte
// entry whose width byte is at offset 0, data size at 8 and data offset at 12, and whose data must
// decode as a PNG of its side.
TEST(IcoWriter, EntriesArePngImagesOfTheirSizes) {
    std::vector<QImage> images;
    for (int side : {16, 32, 256}) {
        QImage img(side, side, QImage::Format_ARGB32);
        img.fill(QColor(10, 200, 180, 255));
        images.push_back(img);
    }
    const QByteArray ico = skin::EncodeIco(images);
    ASSERT_GE(ico.size(), 6 + 16 * 3);
    // u16 and u32 read little-endian values at a byte offset into the ICO data.
    auto u16 = [&](int at) { return static_cast<uchar>(ico[at]) | (static_cast<uchar>(ico[at + 1]) << 8); };
    auto u32 = [&](int at) { return static_cast<unsigned>(u16(at)) | (static_cast<unsigned>(u16(at + 2)) << 16); };
    EXPECT_EQ(u16(0), 0);
    EXPECT_EQ(u16(2), 1);
    ASSERT_EQ(u16(4), 3);
    const int sides[] = {16, 32, 256};
    for (int i = 0; i < 3; ++i) {
        const int e = 6 + 16 * i;
        // A side of 256 does not fit the width byte and is expected as 0.
        EXPECT_EQ(static_cast<uchar>(ico[e]), sides[i] == 256 ? 0 : sides[i]);
        const unsigned size = u32(e + 8);
        const unsigned offset = u32(e + 12);
        ASSERT_LE(offset + size, static_cast<unsigned>(ico.size()));
        const QImage entry = QImage::fromData(ico.mid(offset, size), "PNG");
        EXPECT_EQ(entry.size(), QSize(sides[i], sides[i]));
    }
    // No images, a non-square image and a side above 256 are all expected to give empty output.
    EXPECT_TRUE(skin::EncodeIco({}).isEmpty());
    EXPECT_TRUE(skin::EncodeIco({QImage(16, 8, QImage::Format_ARGB32)}).isEmpty());
    EXPECT_TRUE(skin::EncodeIco({QImage(300, 300, QImage::Format_ARGB32)}).isEmpty());
}

// Each name is spelled as the program spells it, backslashes and the double slash included. Its 1x
// pixmap must exist and split evenly into its frames, and where a double-size version exists the
// 2.0 load must have twice the pixels at the same device-independent size.
TEST(SkinFolder, EveryImageTheProgramNamesIsBuiltWithItsFrames) {
    EnsureApp();
    struct Case {
        const char* name;
        int frames;
        bool hasDouble;
    };
    const Case cases[] = {
        // clang-format off
        {"main_bkg.png", 1, false}, {"pic_caption.png", 1, true}, {"logo\\logo.png", 1, true},
        {"main_sysbtn_close.png", 4, true}, {"main_sysbtn_min.png", 4, true}, {"main_sysbtn_website.png", 4, true},
        {"icon\\tab_home.png", 1, true}, {"icon\\tab_customkey.png", 1, true}, {"icon\\tab_macro.png", 1, true},
        {"icon\\tab_light.png", 1, true}, {"icon\\tab_config.png", 1, true}, {"icon\\icon_keyboard.png", 1, true},
        {"icon\\icon_macro.png", 1, true}, {"icon\\icon_lightmode.png", 1, true}, {"icon\\icon_config.png", 1, true},
        {"icon\\icon_battery_bkg.png", 1, true}, {"icon\\icon_batteryvalue.png", 1, true},
        {"icon\\icon_charge.png", 1, true}, {"icon\\mode_usb.png", 1, true}, {"icon//icon_circle.png", 1, true},
        {"img_device_state.png", 2, true}, {"btn_apply.png", 4, true}, {"btn_radiobox.png", 8, true},
        {"btn_checkbox.png", 8, true}, {"img_combobox.png", 4, true}, {"img_edit.png", 4, true},
        {"img_thumb.png", 4, true}, {"img_slider_back.png", 2, true}, {"img_customkey.png", 4, true},
        {"imgbtn_add.png", 4, true}, {"imgbtn_del.png", 4, true}, {"imgbtn_edit.png", 4, true},
        {"imgbtn_import.png", 4, true}, {"imgbtn_export.png", 4, true}, {"btn_record_up.png", 4, true},
        {"btn_record_down.png", 4, true}, {"btn_record_del.png", 4, true}, {"btn_record_time.png", 4, true},
        {"btn_direction_left.png", 8, true}, {"btn_direction_right.png", 8, true},
        {"btn_direction_top.png", 8, true}, {"btn_direction_bottom.png", 8, true}, {"bk_prompt.png", 1, true},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPixmap one = Manager::LoadSkin(QString::fromLatin1(c.name), 1.0);
        ASSERT_FALSE(one.isNull());
        // A four-frame button strip, for example, must have a width that divides by 4.
        EXPECT_EQ(one.width() % c.frames, 0);
        const QPixmap two = Manager::LoadSkin(QString::fromLatin1(c.name), 2.0);
        if (c.hasDouble) {
            EXPECT_EQ(two.devicePixelRatio(), 2.0);
            EXPECT_EQ(two.size(), one.size() * 2);
            EXPECT_EQ(two.deviceIndependentSize(), QSizeF(one.size()));
        }
    }
    // The loading animation must have more than one frame at 100 x 100.
    QImageReader gif(Manager::SkinPath(QStringLiteral("loading.gif")));
    EXPECT_GT(gif.imageCount(), 1);
    EXPECT_EQ(gif.size(), QSize(100, 100));
    const QIcon icon = MRender::LoadIconFromFile(Manager::SkinPath(QStringLiteral("Keyvane.ico")));
    EXPECT_FALSE(icon.isNull());
    // The window hands every size to the X server: the small ones desktops draw, no more.
    const QList<QSize> iconSizes = icon.availableSizes();
    EXPECT_TRUE(iconSizes.contains(QSize(16, 16)) && iconSizes.contains(QSize(32, 32))) << iconSizes.size();
    for (const QSize& size : iconSizes) EXPECT_LE(size.width(), 64);
    // A missing icon file is expected to give a null icon.
    EXPECT_TRUE(MRender::LoadIconFromFile(Manager::SkinPath(QStringLiteral("missing.ico"))).isNull());
    EXPECT_FALSE(QImage(Manager::SkinPath(QStringLiteral("Keyvane.png"))).isNull());
}

// Every layout XML that names a keyboard image must have that picture in the skin at the layout's
// size. Layouts that fail to load or have no image are passed over, and the test is skipped when
// none ship.
TEST(SkinFolder, EveryShippedLayoutHasItsKeyboardPicture) {
    EnsureApp();
    const QDir layouts(QStringLiteral(KEYVANE_SOURCE_DIR "/data/layouts"));
    const QStringList files = layouts.entryList({QStringLiteral("*.xml")}, QDir::Files);
    if (files.isEmpty()) {
        GTEST_SKIP() << "no layout files in data/layouts";
    }
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const auto layout = LoadLayoutFile(layouts.filePath(file).toStdString());
        if (!layout || !layout->keyboard || layout->keyboard->image.empty()) {
            continue;
        }
        const QString name = skin::KeyboardImageName(layout->keyboard->image);
        ASSERT_FALSE(name.isEmpty());
        const QImage picture(Manager::SkinPath(name));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(layout->keyboard->width, layout->keyboard->height));
        // The program keeps it decoded at a byte a pixel, the double-size one too.
        const QImage kept = Manager::LoadPicture(name);
        EXPECT_EQ(kept.format(), QImage::Format_Indexed8);
        // Both are converted to ARGB32 so pixels are compared without regard to how the palette
        // stores them.
        EXPECT_EQ(kept.convertToFormat(QImage::Format_ARGB32), picture.convertToFormat(QImage::Format_ARGB32));
        const QImage twice = Manager::LoadPicture(name, 2.0);
        EXPECT_EQ(twice.format(), QImage::Format_Indexed8);
        EXPECT_EQ(twice.size(), picture.size() * 2);
        EXPECT_EQ(twice.devicePixelRatio(), 2.0);
    }
}

// How far a reduced picture is from the original: the largest and the mean difference of a
// premultiplied channel.
std::pair<int, double> Difference(const QImage& a, const QImage& b) {
    // Both pictures are premultiplied first, so colour differences under low alpha count for less.
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int most = 0;
    double sum = 0;
    for (int y = 0; y < pa.height(); ++y) {
        for (int x = 0; x < pa.width(); ++x) {
            const QRgb p = pa.pixel(x, y), q = pb.pixel(x, y);
            for (const int d : {qAlpha(p) - qAlpha(q), qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                most = std::max(most, std::abs(d));
                sum += std::abs(d);
            }
        }
    }
    // The mean divides by four channels for each pixel.
    return {most, sum / (4.0 * pa.width() * pa.height())};
}

// Two hundred colours must fit 256 entries exactly. The keyboard picture and the ramp must come
// within the listed limits, and two colours only loosely. The same input must reduce the same way
// each time, and a null picture gives a null picture.
TEST(PaletteReducer, FewColoursStayExactAndManyComeClose) {
    EnsureApp();
    // 200 colours with every alpha level the ramp gives.
    QImage few(40, 20, QImage::Format_ARGB32);
    for (int y = 0; y < few.height(); ++y)
        for (int x = 0; x < few.width(); ++x) {
            // i runs over 0..199 across the 800 pixels, so alpha i + 55 covers 55..254.
            const int i = (y * few.width() + x) % 200;
            few.setPixel(x, y, qRgba(i, 255 - i, (i * 7) & 0xFF, i + 55));
        }
    // The K7's picture as the skin generator draws it: plates, gradients and anti-aliased text
    // in several hundred shades.
    const auto layout = LoadLayoutFile(KEYVANE_SOURCE_DIR "/data/layouts/kv201.xml");
    ASSERT_TRUE(layout && layout->keyboard);
    const QImage keyboard = skin::PaintKeyboard(*layout->keyboard, 1.0);
    // A smooth ramp over 1024 shades, the worst case for 256 entries.
    QImage ramp(1024, 4, QImage::Format_ARGB32);
    for (int x = 0; x < ramp.width(); ++x)
        for (int y = 0; y < ramp.height(); ++y)
            ramp.setPixel(x, y, qRgb(x / 4, std::min(255, x / 4 + (x & 3)), 255 - x / 4));
    struct Case {
        const char* what;
        QImage picture;
        int colours;
        int most;     // largest channel difference allowed
        double mean;  // mean channel difference allowed
    } cases[] = {
        {"200 colours in 256", few, 256, 0, 0.0},
        {"the keyboard picture", keyboard, 256, 8, 0.05},
        {"a ramp of 1024 shades", ramp, 256, 4, 0.5},
        {"200 colours in 2", few, 2, 160, 40.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage reduced = skin::PaletteReducer::Reduce(c.picture, c.colours);
        ASSERT_EQ(reduced.format(), QImage::Format_Indexed8);
        ASSERT_EQ(reduced.size(), c.picture.size());
        EXPECT_LE(reduced.colorCount(), c.colours);
        const auto [most, mean] = Difference(c.picture, reduced);
        EXPECT_LE(most, c.most);
        EXPECT_LE(mean, c.mean);
        // Two reductions of one picture must be identical images.
        EXPECT_EQ(reduced, skin::PaletteReducer::Reduce(c.picture, c.colours))
            << "the same picture gives the same file";
    }
    EXPECT_TRUE(skin::PaletteReducer::Reduce(QImage()).isNull());
}

// Backslash and double-slash separators both become single forward slashes under the root plus
// "dark/". SetTheme adds the trailing slash. The test expects no btn_apply.png under the light
// theme and restores the dark one before going on.
TEST(Manager, SkinNamesBecomePathsInTheThemeFolder) {
    EnsureApp();
    const QString root = Manager::GetSkinRoot();
    EXPECT_EQ(Manager::SkinPath(QStringLiteral("icon\\tab_home.png")), root + QStringLiteral("dark/icon/tab_home.png"));
    EXPECT_EQ(Manager::SkinPath(QStringLiteral("icon//icon_circle.png")),
              root + QStringLiteral("dark/icon/icon_circle.png"));
    EXPECT_EQ(Manager::SkinFolder() + QStringLiteral("Keyvane.ico"), Manager::SkinPath(QStringLiteral("Keyvane.ico")));
    Manager::SetTheme(QStringLiteral("light"));
    EXPECT_EQ(Manager::GetTheme(), QStringLiteral("light/"));
    EXPECT_TRUE(Manager::LoadSkin(QStringLiteral("btn_apply.png")).isNull());
    Manager::SetTheme(QStringLiteral("dark/"));
    EXPECT_FALSE(Manager::LoadSkin(QStringLiteral("btn_apply.png")).isNull());

    EXPECT_EQ(Manager::GetDeviceName(), QStringLiteral("Keyvane"));
    Manager::SetDeviceName(QStringLiteral("Keyvane Pro"));
    EXPECT_EQ(Manager::GetDeviceName(), QStringLiteral("Keyvane Pro"));
    // The name is set back so later tests see the default.
    Manager::SetDeviceName(QStringLiteral("Keyvane"));
}

// Names are trimmed and put under keyboard/ with forward slashes. A name that is empty, absolute,
// starts with a drive, or climbs out with .. maps to an empty string.
TEST(KeyboardPicture, ImageNamesStayInTheKeyboardFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"kv201.png", "keyboard/kv201.png"},
        {"sub\\kv201.png", "keyboard/sub/kv201.png"},
        {"  kv.png ", "keyboard/kv.png"},
        {"../kv.png", ""},
        {"a/../../kv.png", ""},
        {"/etc/kv.png", ""},
        {"C:\\kv.png", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(skin::KeyboardImageName(in), QString::fromLatin1(out)) << in;
    }
}

// One key at (10, 10)-(60, 60) on a 200 x 100 plate: a point on the key must differ from the
// plate, and two plate points must match. Scale 2 doubles the size, and a zero width gives a null
// picture.
TEST(KeyboardPicture, KeysAreDrawnAtTheirRectangles) {
    EnsureApp();
    LayoutPicture pic;
    pic.width = 200;
    pic.height = 100;
    KeyItem key;
    key.name = "A";
    key.rect = {10, 10, 60, 60};
    pic.keys.push_back(key);
    const QImage one = skin::PaintKeyboard(pic, 1.0);
    ASSERT_EQ(one.size(), QSize(200, 100));
    const QColor onKey = one.pixelColor(15, 45);
    const QColor onPlate = one.pixelColor(150, 45);
    EXPECT_NE(onKey, onPlate);
    EXPECT_EQ(one.pixelColor(150, 45), one.pixelColor(120, 45));  // nothing drawn between
    EXPECT_EQ(skin::PaintKeyboard(pic, 2.0).size(), QSize(400, 200));
    pic.width = 0;
    EXPECT_TRUE(skin::PaintKeyboard(pic, 1.0).isNull());
}

TEST(MRender, FramesAreCutFromTheStripAndCornersKept) {
    EnsureApp();
    // Two 20 x 20 frames: red with green corners, then blue.
    QImage strip(40, 20, QImage::Format_ARGB32);
    strip.fill(Qt::red);
    for (QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)}) {
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                strip.setPixelColor(corner + QPoint(x, y), Qt::green);
            }
        }
    }
    for (int y = 0; y < 20; ++y) {
        for (int x = 20; x < 40; ++x) {
            strip.setPixelColor(x, y, Qt::blue);
        }
    }
    const QPixmap pix = QPixmap::fromImage(strip);
    QImage out(100, 40, QImage::Format_ARGB32);
    auto draw = [&](int index, SkinFit fit) {
        out.fill(Qt::black);
        QPainter p(&out);
        // The arguments are frame index, frame count 2, fit and 5-pixel corners, which match the 5
        // x 5 green squares of frame 0.
        MRender::DrawFrame(p, QRectF(0, 0, 100, 40), pix, index, 2, fit, 5);
    };
    draw(1, SkinFit::Stretch);
    // Stretch scales frame 1 over the whole 100 x 40, so the centre is blue.
    EXPECT_EQ(out.pixelColor(50, 20), QColor(Qt::blue));
    draw(0, SkinFit::NineSlice);
    EXPECT_EQ(out.pixelColor(2, 2), QColor(Qt::green));
    // Nine-slice draws each 5-pixel corner unscaled, so (97, 37) lies in the bottom-right green
    // square.
    EXPECT_EQ(out.pixelColor(97, 37), QColor(Qt::green));
    EXPECT_EQ(out.pixelColor(50, 2), QColor(Qt::red));  // edges stretch, corners do not
    EXPECT_EQ(out.pixelColor(50, 20), QColor(Qt::red));
    draw(0, SkinFit::Centre);
    // Centre draws the 20 x 20 frame unscaled at x 40..59, y 10..29, so (5, 20) keeps the black
    // fill.
    EXPECT_EQ(out.pixelColor(5, 20), QColor(Qt::black));  // 20 px frame centred in 100
    EXPECT_EQ(out.pixelColor(50, 20), QColor(Qt::red));
}

}  // namespace
}  // namespace kv::test
