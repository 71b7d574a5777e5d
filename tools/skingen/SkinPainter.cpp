/*
 * Renders every skin image with QPainter and writes it through SkinWriter into the skin folder.
 * Strip is the usual path: it calls Render once at scale 1 and, unless told not to, again at scale
 * 2 under the "@2x" name. Save then picks the file format from the suffix and records each name as
 * written or failed. Render lays a strip's frames side by side and gives each frame painter its
 * own clip and origin in 100 % units; it can also paint at 16 bits and dither down through
 * DitherTo8Bit. PaintTheme drives everything in a fixed list, and the wait animation and icon file
 * are encoded from separately painted images and stored with SaveBytes.
 */
#include "tools/skingen/SkinPainter.h"

#include "toolkit/Theme.h"
#include "tools/skingen/GifWriter.h"
#include "tools/skingen/Glyphs.h"
#include "tools/skingen/IcoWriter.h"

#include <QConicalGradient>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace kv::skin {

namespace {

using theme::Accent;
using theme::AccentDeep;
using theme::Base;
using theme::Danger;
using theme::Line;
using theme::Panel;
using theme::Raised;
using theme::Text;
using theme::TextDim;

// Frame index in a four-frame strip: 0 normal, 1 hover, 2 pressed, 3 disabled. Eight-frame strips
// repeat the four for the unchecked half and then the checked half, so frame 6 is checked and
// pressed (6 % 4 == 2, 6 >= 4).
enum State { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

// The colour is taken by value, so the caller's colour keeps its alpha and a changed copy comes
// back.
QColor Alpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// Linear blend of every channel, alpha included. t = 0 gives a and t = 1 gives b; with t = 0.35, a
// red of 0.4 blended toward 0.8 becomes 0.54.
QColor Mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// Ordered (4 x 4 Bayer) dithering from 16 to 8 bits per channel.
QImage DitherTo8Bit(const QImage& wide) {
    // The ranks 0..15 are spread so that neighbouring pixels get distant thresholds; y & 3 and x &
    // 3 tile the 4 x 4 block over the whole picture.
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    QImage out(wide.size(), QImage::Format_ARGB32);
    for (int y = 0; y < wide.height(); ++y) {
        // Read as QRgba64 because Render passes this function only Format_RGBA64 images, whose
        // 16-bit channels are not premultiplied; the ARGB32 output is not premultiplied either, so
        // channels carry over one to one.
        const auto* in = reinterpret_cast<const QRgba64*>(wide.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < wide.width(); ++x) {
            // Dividing by 257 maps 0..65535 onto 0..255, and adding the threshold before
            // truncating rounds up in a share of cells equal to the fraction. For example, 33000 /
            // 257 = 128.40 becomes 129 only where the threshold exceeds 0.60, which is ranks
            // 10..15, six of sixteen pixels, so the area still averages about 128.4. The min keeps
            // 65535 (255 + t) at 255.
            const double t = (kBayer[y & 3][x & 3] + 0.5) / 16.0;  // threshold in (0, 1)
            auto q = [t](unsigned v16) { return std::min(255, static_cast<int>(v16 / 257.0 + t)); };
            line[x] = qRgba(q(in[x].red()), q(in[x].green()), q(in[x].blue()), q(in[x].alpha()));
        }
    }
    return out;
}

QString DoubleName(const QString& name) {
    const int dot = name.lastIndexOf(u'.');
    return name.left(dot) + QStringLiteral("@2x") + name.mid(dot);
}

// Background tint of small icon buttons by state.
void IconButtonBack(QPainter& p, const QRectF& f, int state, qreal radius) {
    // Normal and disabled keep a transparent fill, so only the hover and pressed frames show a
    // backing.
    QColor fill = Qt::transparent;
    if (state == kHover) {
        fill = Alpha(Text(), 22);
    } else if (state == kPressed) {
        fill = Alpha(Accent(), 46);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // Inset by one pixel so that Render's per-frame clip does not cut the rounded edge at the
    // frame border.
    p.drawRoundedRect(f.adjusted(1, 1, -1, -1), radius, radius);
}

// Glyph colour for each state. Any value outside the enum falls to the default, TextDim.
QColor IconColour(int state) {
    switch (state) {
        case kHover: return Text();
        case kPressed: return Accent();
        case kDisabled: return Line();
        default: return TextDim();
    }
}

void IconButton(SkinWriter& out, const QString& name, Glyph glyph, QSize size, bool dangerOnHover = false) {
    out.Strip(name, size, 4, [=](QPainter& p, const QRectF& f, int s) {
        // The corner radius follows the frame height: a 28-pixel button gets 7.28.
        IconButtonBack(p, f, s, f.height() * 0.26);
        QColor c = IconColour(s);
        // Delete-style buttons switch to Danger only while hovered or pressed; when disabled they
        // stay Line.
        if (dangerOnHover && (s == kHover || s == kPressed)) {
            c = Danger();
        }
        // The glyph box is 72 % of the shorter side and centred, so a 28-pixel button gets a
        // 20.16-pixel square starting 3.92 in from each edge.
        const qreal g = std::min(f.width(), f.height()) * 0.72;
        DrawGlyph(p, glyph, QRectF(f.center().x() - g / 2, f.center().y() - g / 2, g, g), c, 1.7);
    });
}

// A fixed 30 x 30 four-frame strip. The close button fills with Danger on hover and with
// Danger().darker(125), its brightness divided by 1.25, when pressed; the other buttons get a
// faint Text wash.
void SystemButton(SkinWriter& out, const QString& name, Glyph glyph, bool close) {
    out.Strip(name, QSize(30, 30), 4, [=](QPainter& p, const QRectF& f, int s) {
        QColor fill = Qt::transparent;
        if (s == kHover) {
            fill = close ? Danger() : Alpha(Text(), 24);
        } else if (s == kPressed) {
            fill = close ? Danger().darker(125) : Alpha(Text(), 40);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(f.adjusted(1, 1, -1, -1), 8, 8);
        // In the normal state the glyph sits 35 % of the way from TextDim to Text, so it is a
        // little brighter than an icon button's TextDim.
        QColor c = s == kDisabled ? Line() : (s == kNormal ? Mix(TextDim(), Text(), 0.35) : Text());
        DrawGlyph(p, glyph, f.adjusted(4, 4, -4, -4), c, 1.6);
    });
}

// A one-frame strip whose glyph fills the whole square in one colour, ignoring the state index; it
// still gets an @2x copy because alsoDouble defaults to true.
void Glyph1(SkinWriter& out, const QString& name, Glyph glyph, int side, const QColor& colour, double stroke) {
    out.Strip(name, QSize(side, side), 1,
              [=](QPainter& p, const QRectF& f, int) { DrawGlyph(p, glyph, f, colour, stroke); });
}

// Every size is a fraction of f.width() and the height is never read, so the mark scales with the
// rectangle; all callers pass square rectangles.
void PaintAppIcon(QPainter& p, const QRectF& f) {
    const qreal r = f.width() * 0.22;
    QLinearGradient g(f.topLeft(), f.bottomRight());
    g.setColorAt(0, Accent());
    g.setColorAt(1, QColor(0x0b, 0x6e, 0x64));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // Inset 3 % on each side with a 22 % corner radius: at 64 pixels that is 1.92 in and a radius
    // of 14.08.
    p.drawRoundedRect(f.adjusted(f.width() * 0.03, f.width() * 0.03, -f.width() * 0.03, -f.width() * 0.03), r, r);
    // A key cap with a vane: the program's mark.
    const qreal s = f.width();
    QPainterPath cap;
    cap.addRoundedRect(QRectF(f.left() + s * 0.22, f.top() + s * 0.22, s * 0.56, s * 0.56), s * 0.1, s * 0.1);
    // The stroke is 7 % of the side but never under 1 pixel, a floor that applies only below about
    // 14 pixels; at 16 pixels the stroke is 1.12.
    p.setPen(QPen(QColor(255, 255, 255), std::max(1.0, s * 0.07), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cap);
    // Two subpaths: a vertical bar at 38 % across, and a chevron running from the upper right to
    // 40 % across at mid-height and back out to the lower right.
    QPainterPath vane;
    vane.moveTo(f.left() + s * 0.38, f.top() + s * 0.34);
    vane.lineTo(f.left() + s * 0.38, f.top() + s * 0.66);
    vane.moveTo(f.left() + s * 0.62, f.top() + s * 0.34);
    vane.lineTo(f.left() + s * 0.40, f.top() + s * 0.51);
    vane.lineTo(f.left() + s * 0.62, f.top() + s * 0.66);
    p.drawPath(vane);
}

}  // namespace

// Painted at scale 1 with one frame, so side is the size in pixels. Without dithering the result
// stays premultiplied ARGB32.
QImage PaintProgramIcon(int side) {
    return SkinWriter::Render(QSize(side, side), 1, 1.0, [](QPainter& p, const QRectF& f, int) { PaintAppIcon(p, f); });
}

QImage SkinWriter::Render(QSize frame, int frames, double scale, const FramePainter& paint, bool dither) {
    // The width covers all frames side by side: btn_apply's 120 x 36 frame with four frames at
    // scale 2 gives 960 x 72. The 16-bit format is chosen only when the result is to be dithered.
    QImage img(qRound(frame.width() * frames * scale), qRound(frame.height() * scale),
               dither ? QImage::Format_RGBA64 : QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, so the image is cleared first; anything a frame
    // painter leaves untouched must stay transparent.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaling once up front lets every painter work in 100 % units; at scale 2 the same calls
    // produce the @2x picture.
    p.scale(scale, scale);
    for (int i = 0; i < frames; ++i) {
        // save and restore undo this frame's translation and clip, so the next frame's translate
        // starts from the origin again.
        p.save();
        p.translate(i * frame.width(), 0);
        // Clipping to the frame keeps strokes that reach past its edge out of the neighbouring
        // frame.
        p.setClipRect(QRectF(0, 0, frame.width(), frame.height()));
        paint(p, QRectF(0, 0, frame.width(), frame.height()), i);
        p.restore();
    }
    // Painting has to end before the image is read by DitherTo8Bit or handed back.
    p.end();
    return dither ? DitherTo8Bit(img) : img;
}

void SkinWriter::Strip(const QString& name, QSize frame, int frames, const FramePainter& paint, bool alsoDouble,
                       bool dither) {
    // The 1x picture is saved first. The @2x one is rendered from the same painter at scale 2, so
    // both share one layout.
    Save(name, Render(frame, frames, 1.0, paint, dither));
    if (alsoDouble) {
        Save(DoubleName(name), Render(frame, frames, 2.0, paint, dither));
    }
}

bool SkinWriter::Save(const QString& name, const QImage& image) {
    // Names may contain folders such as "icon/" or "logo/", and mkpath creates them before the
    // file is written.
    const QString path = m_folder + u'/' + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    // Only bmp, jpg and jpeg keep their own format; any other suffix, including none at all, is
    // written as PNG under the given name.
    const char* format = suffix == "bmp" || suffix == "jpg" || suffix == "jpeg" ? suffix.constData() : "PNG";
    // The non-PNG formats are converted to opaque RGB32, while PNG keeps the image exactly as
    // rendered, alpha included.
    const QImage toSave = format == QByteArrayLiteral("PNG") ? image : image.convertToFormat(QImage::Format_RGB32);
    if (!toSave.save(path, format)) {
        // Each call adds the name to exactly one list, m_failed or m_written, which Failed() and
        // Written() report.
        m_failed << name;
        return false;
    }
    m_written << name;
    return true;
}

bool SkinWriter::SaveBytes(const QString& name, const QByteArray& bytes) {
    const QString path = m_folder + u'/' + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Empty bytes count as a failure without the file being opened, so an empty encoder result is
    // reported. A write shorter than the data also fails.
    if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        m_failed << name;
        return false;
    }
    m_written << name;
    return true;
}

// Each frame is opaque RGB32 on the grey (51, 51, 51) that the wait animation's palette starts
// from. It shows a faint full track ring and a bright head whose tail fades behind it.
std::vector<QImage> LoadingFrames(int side, int count) {
    std::vector<QImage> frames;
    const QColor back(51, 51, 51);
    for (int i = 0; i < count; ++i) {
        QImage img(side, side, QImage::Format_RGB32);
        img.fill(back);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(side / 2.0, side / 2.0);
        const qreal radius = side * 0.28;
        const qreal width = side * 0.075;
        p.setPen(QPen(Mix(back, Text(), 0.12), width));
        p.drawEllipse(c, radius, radius);
        // The head moves 360 / count degrees per frame, clockwise because Qt angles grow
        // counter-clockwise. With 18 frames that is 20 degrees a step, and a 19th frame would
        // equal frame 0, so the loop joins without a jump.
        const qreal angle = -360.0 * i / count;
        // The gradient starts at the head in full Accent and fades to transparent by 70 % of the
        // turn (252 degrees). That is just past the 250-degree arc, so the tail's far end is
        // nearly invisible.
        QConicalGradient tail(c, angle);
        tail.setColorAt(0.0, Accent());
        tail.setColorAt(0.70, Alpha(Accent(), 0));
        tail.setColorAt(1.0, Alpha(Accent(), 0));
        p.setPen(QPen(QBrush(tail), width, Qt::SolidLine, Qt::RoundCap));
        const QRectF ring(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
        // drawArc takes start and span in sixteenths of a degree, and the positive 250-degree span
        // runs counter-clockwise from the head.
        p.drawArc(ring, qRound(angle * 16), 250 * 16);  // tail trails behind the head
        p.end();
        frames.push_back(img);
    }
    return frames;
}

// Each file is written under a fixed name. A failure only adds that name to out.Failed(), and the
// remaining images are still written.
void PaintTheme(SkinWriter& out) {
    // Window background: deep slate with a faint accent glow in the upper right. A quarter of
    // the window's size, drawn stretched: the soft gradient looks the same, and the decoded
    // picture stays in memory (0.2 MiB instead of 3.5; an eighth shows the dither's blocks).
    out.Strip(
        QStringLiteral("main_bkg.png"), QSize(320, 180), 1,
        [](QPainter& p, const QRectF& f, int) {
            // A dark vertical gradient goes down first, then an accent radial glow centred near
            // the top right, with a radius of 55 % of the width, is blended over it. The trailing
            // false, true arguments save no @2x copy and turn dithering on.
            QLinearGradient base(f.topLeft(), f.bottomLeft());
            base.setColorAt(0, QColor(0x14, 0x18, 0x1e));
            base.setColorAt(1, QColor(0x0f, 0x12, 0x16));
            p.fillRect(f, base);
            QRadialGradient glow(QPointF(f.width() * 0.78, f.height() * 0.05), f.width() * 0.55);
            glow.setColorAt(0, Alpha(Accent(), 26));
            glow.setColorAt(1, Alpha(Accent(), 0));
            p.fillRect(f, glow);
        },
        false, true);

    // The title bar changes only from top to bottom: a narrow strip drawn stretched looks the
    // same as the full width, and keeps 0.24 MiB less decoded in memory.
    out.Strip(QStringLiteral("pic_caption.png"), QSize(8, 49), 1, [](QPainter& p, const QRectF& f, int) {
        // An 8-pixel-wide strip whose gradient runs top to bottom, with a one-pixel Line rule
        // along its bottom edge.
        QLinearGradient g(f.topLeft(), f.bottomLeft());
        g.setColorAt(0, QColor(0x1a, 0x20, 0x27));
        g.setColorAt(1, QColor(0x16, 0x1b, 0x21));
        p.fillRect(f, g);
        p.fillRect(QRectF(0, f.height() - 1, f.width(), 1), Line());
    });

    // The same drawing as the program icon, at 36 pixels and at 72 for @2x.
    out.Strip(QStringLiteral("logo/logo.png"), QSize(36, 36), 1,
              [](QPainter& p, const QRectF& f, int) { PaintAppIcon(p, f); });

    SystemButton(out, QStringLiteral("main_sysbtn_close.png"), Glyph::Close, true);
    SystemButton(out, QStringLiteral("main_sysbtn_min.png"), Glyph::Minimise, false);
    SystemButton(out, QStringLiteral("main_sysbtn_website.png"), Glyph::Globe, false);

    // Tab icons are white masks; the tab column tints them.
    Glyph1(out, QStringLiteral("icon/tab_home.png"), Glyph::Home, 28, Qt::white, 1.7);
    Glyph1(out, QStringLiteral("icon/tab_customkey.png"), Glyph::KeyCap, 28, Qt::white, 1.7);
    Glyph1(out, QStringLiteral("icon/tab_macro.png"), Glyph::Macro, 28, Qt::white, 1.7);
    Glyph1(out, QStringLiteral("icon/tab_light.png"), Glyph::Light, 28, Qt::white, 1.7);
    Glyph1(out, QStringLiteral("icon/tab_config.png"), Glyph::Gear, 28, Qt::white, 1.7);

    Glyph1(out, QStringLiteral("icon/icon_keyboard.png"), Glyph::Keyboard, 32, Accent(), 1.6);
    Glyph1(out, QStringLiteral("icon/icon_macro.png"), Glyph::Macro, 32, Accent(), 1.6);
    Glyph1(out, QStringLiteral("icon/icon_lightmode.png"), Glyph::Light, 32, Accent(), 1.6);
    Glyph1(out, QStringLiteral("icon/icon_config.png"), Glyph::Gear, 32, Accent(), 1.6);
    Glyph1(out, QStringLiteral("icon/mode_usb.png"), Glyph::Usb, 24, Text(), 1.6);

    // An Accent outline with a translucent Accent fill, inset two pixels inside the 12-pixel
    // frame.
    out.Strip(QStringLiteral("icon/icon_circle.png"), QSize(12, 12), 1, [](QPainter& p, const QRectF& f, int) {
        p.setPen(QPen(Accent(), 1.6));
        p.setBrush(Alpha(Accent(), 60));
        p.drawEllipse(f.adjusted(2, 2, -2, -2));
    });

    // The battery outline and its terminal nub. icon_batteryvalue below uses the same 34 x 16
    // frame, and its fill from 3.2 to 27.3 across sits inside this outline's 1 to 29.5.
    out.Strip(QStringLiteral("icon/icon_battery_bkg.png"), QSize(34, 16), 1, [](QPainter& p, const QRectF&, int) {
        p.setPen(QPen(TextDim(), 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1, 1.5, 28.5, 13), 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(TextDim());
        p.drawRoundedRect(QRectF(30.5, 5, 2.5, 6), 1, 1);
    });
    out.Strip(QStringLiteral("icon/icon_batteryvalue.png"), QSize(34, 16), 1, [](QPainter& p, const QRectF&, int) {
        p.setPen(Qt::NoPen);
        p.setBrush(Accent());
        p.drawRoundedRect(QRectF(3.2, 3.7, 24.1, 8.6), 1.5, 1.5);
    });
    out.Strip(QStringLiteral("icon/icon_charge.png"), QSize(34, 16), 1, [](QPainter& p, const QRectF& f, int) {
        const QRectF box(f.center().x() - 8, 0, 16, 16);
        DrawGlyph(p, Glyph::Bolt, box, Base(), 3.2);  // dark rim keeps it readable over the fill
        // Drawn second with a thinner stroke, so only the outer part of the dark stroke shows
        // around it.
        DrawGlyph(p, Glyph::Bolt, box, QColor(0xff, 0xd1, 0x66), 1.0);
    });

    // Drawn nine-sliced to the card's width: a narrow frame looks the same and keeps less in
    // memory.
    out.Strip(QStringLiteral("img_device_state.png"), QSize(64, 64), 2, [](QPainter& p, const QRectF& f, int s) {
        // Frame 0 is the plain card; frame 1 is the highlighted one, with an Accent border and a
        // gradient from a light accent tint at the left edge.
        const QRectF card = f.adjusted(0.5, 0.5, -0.5, -0.5);
        if (s == 0) {
            p.setPen(QPen(Line(), 1));
            p.setBrush(Panel());
        } else {
            QLinearGradient g(f.topLeft(), f.topRight());
            g.setColorAt(0, Mix(Raised(), Accent(), 0.10));
            g.setColorAt(1, Raised());
            p.setPen(QPen(Accent(), 1.2));
            p.setBrush(g);
        }
        p.drawRoundedRect(card, 12, 12);
    });

    out.Strip(QStringLiteral("btn_apply.png"), QSize(120, 36), 4, [](QPainter& p, const QRectF& f, int s) {
        // Hover and pressed use fixed literal colours in place of AccentDeep, and disabled drops
        // to Raised.
        QColor fill = AccentDeep();
        if (s == kHover) fill = QColor(0x14, 0xb8, 0xa6);
        if (s == kPressed) fill = QColor(0x0c, 0x80, 0x74);
        if (s == kDisabled) fill = Raised();
        const QRectF r = f.adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, 8, 8);
        // The sheen covers the top half (it is transparent from stop 0.5) and is left off the
        // disabled and pressed frames, so a pressed button looks flatter.
        if (s != kDisabled && s != kPressed) {
            // Soft top light.
            QLinearGradient sheen(r.topLeft(), r.bottomLeft());
            sheen.setColorAt(0, Alpha(QColor(255, 255, 255), 34));
            sheen.setColorAt(0.5, Alpha(QColor(255, 255, 255), 0));
            p.setBrush(sheen);
            p.drawRoundedRect(r, 8, 8);
        }
    });

    // Eight frames: i % 4 is the State and i >= 4 marks the checked half, so frame 5 is checked
    // and hovered. A checked frame also gets a centre dot of radius 4, drawn in Line when
    // disabled.
    out.Strip(QStringLiteral("btn_radiobox.png"), QSize(20, 20), 8, [](QPainter& p, const QRectF& f, int i) {
        const int s = i % 4;
        const bool on = i >= 4;
        const QRectF ring = f.adjusted(2, 2, -2, -2);
        QColor edge = on ? Accent() : (s == kHover ? Text() : TextDim());
        if (s == kDisabled) edge = Line();
        p.setPen(QPen(edge, 1.5));
        p.setBrush(s == kPressed ? Alpha(Accent(), 50) : Qt::transparent);
        p.drawEllipse(ring);
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(s == kDisabled ? Line() : Accent());
            p.drawEllipse(ring.center(), 4, 4);
        }
    });

    out.Strip(QStringLiteral("btn_checkbox.png"), QSize(20, 20), 8, [](QPainter& p, const QRectF& f, int i) {
        const int s = i % 4;
        const bool on = i >= 4;
        const QRectF box = f.adjusted(2, 2, -2, -2);
        QColor edge = on ? Accent() : (s == kHover ? Text() : TextDim());
        if (s == kDisabled) edge = Line();
        p.setPen(QPen(edge, 1.5));
        // A checked box fills with Accent, with a fixed lighter colour on hover and Line when
        // disabled; an unchecked box is tinted only while pressed.
        p.setBrush(on ? (s == kDisabled ? Line() : (s == kHover ? QColor(0x5e, 0xea, 0xd4) : Accent()))
                      : (s == kPressed ? Alpha(Accent(), 50) : Qt::transparent));
        p.drawRoundedRect(box, 4.5, 4.5);
        if (on) {
            QPainterPath tick;
            // The tick's coordinates are in the 20 x 20 frame's units, and it is drawn in Base so
            // it reads against the filled box.
            tick.moveTo(5.8, 10.3);
            tick.lineTo(8.8, 13.2);
            tick.lineTo(14.4, 6.9);
            p.setPen(QPen(Base(), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
    });

    const std::pair<const char*, Glyph> directions[] = {
        {"btn_direction_left.png", Glyph::ArrowLeft},
        {"btn_direction_right.png", Glyph::ArrowRight},
        {"btn_direction_top.png", Glyph::ArrowUp},
        {"btn_direction_bottom.png", Glyph::ArrowDown},
    };
    for (const auto& [name, glyph] : directions) {
        // A copy is needed because a lambda cannot capture a structured binding before C++20.
        const Glyph g = glyph;
        // Each direction is an eight-frame strip laid out like the check boxes; the checked half
        // gets an Accent border, tint and glyph.
        out.Strip(QString::fromLatin1(name), QSize(36, 36), 8, [g](QPainter& p, const QRectF& f, int i) {
            const int s = i % 4;
            const bool on = i >= 4;
            const QRectF r = f.adjusted(1.5, 1.5, -1.5, -1.5);
            p.setPen(QPen(on ? Accent() : (s == kHover ? TextDim() : Line()), 1.2));
            p.setBrush(on ? Alpha(Accent(), 40) : (s == kPressed ? Alpha(Accent(), 30) : Raised()));
            p.drawRoundedRect(r, 8, 8);
            const QColor c = s == kDisabled ? Line() : (on ? Accent() : (s == kHover ? Text() : TextDim()));
            DrawGlyph(p, g, f.adjusted(8, 8, -8, -8), c, 2.0);
        });
    }

    // Hover moves the border 55 % of the way toward Accent and pressed uses Accent itself;
    // disabled fills with Panel instead of Raised.
    out.Strip(QStringLiteral("img_combobox.png"), QSize(200, 38), 4, [](QPainter& p, const QRectF& f, int s) {
        const QRectF r = f.adjusted(0.5, 0.5, -0.5, -0.5);
        QColor edge = Line();
        if (s == kHover) edge = Mix(Line(), Accent(), 0.55);
        if (s == kPressed) edge = Accent();
        p.setPen(QPen(edge, 1));
        p.setBrush(s == kDisabled ? Panel() : Raised());
        p.drawRoundedRect(r, 8, 8);
    });

    out.Strip(QStringLiteral("img_edit.png"), QSize(200, 36), 4, [](QPainter& p, const QRectF& f, int s) {
        const QRectF r = f.adjusted(0.5, 0.5, -0.5, -0.5);
        QColor edge = Line();
        if (s == kHover) edge = QColor(0x3d, 0x49, 0x56);
        if (s == kPressed) edge = Accent();
        // Pressed gets a thicker Accent border, 1.4 against 1.0.
        p.setPen(QPen(edge, s == kPressed ? 1.4 : 1.0));
        p.setBrush(s == kDisabled ? Panel() : QColor(0x0e, 0x11, 0x15));
        p.drawRoundedRect(r, 7, 7);
    });

    out.Strip(QStringLiteral("img_thumb.png"), QSize(18, 18), 4, [](QPainter& p, const QRectF& f, int s) {
        const QPointF c = f.center();
        // Hover and pressed add a halo of radius 9 that fills the 18-pixel frame, stronger when
        // pressed (alpha 70 against 45).
        if (s == kHover || s == kPressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(Alpha(Accent(), s == kPressed ? 70 : 45));
            p.drawEllipse(c, 9, 9);
        }
        p.setPen(QPen(Base(), 2.5));
        p.setBrush(s == kDisabled ? Line() : (s == kPressed ? AccentDeep() : Accent()));
        p.drawEllipse(c, 6.5, 6.5);
    });

    // Frame 0 is the empty track and frame 1 the filled part, with a left-to-right gradient. Both
    // use radius 3, half the 6-pixel height, so the ends come out round.
    out.Strip(QStringLiteral("img_slider_back.png"), QSize(200, 6), 2, [](QPainter& p, const QRectF& f, int s) {
        p.setPen(Qt::NoPen);
        if (s == 0) {
            p.setBrush(Line());
        } else {
            QLinearGradient g(f.topLeft(), f.topRight());
            g.setColorAt(0, AccentDeep());
            g.setColorAt(1, Accent());
            p.setBrush(g);
        }
        p.drawRoundedRect(f, 3, 3);
    });

    // Only the pressed frame gets a border; normal and disabled draw nothing visible.
    out.Strip(QStringLiteral("img_customkey.png"), QSize(160, 36), 4, [](QPainter& p, const QRectF& f, int s) {
        const QRectF r = f.adjusted(1, 1, -1, -1);
        p.setPen(s == kPressed ? QPen(Accent(), 1) : Qt::NoPen);
        QColor fill = Qt::transparent;
        if (s == kHover) fill = Alpha(Text(), 16);
        if (s == kPressed) fill = Alpha(Accent(), 36);
        p.setBrush(fill);
        p.drawRoundedRect(r, 6, 6);
    });

    IconButton(out, QStringLiteral("imgbtn_add.png"), Glyph::Plus, QSize(28, 28));
    IconButton(out, QStringLiteral("imgbtn_del.png"), Glyph::Trash, QSize(28, 28), true);
    IconButton(out, QStringLiteral("imgbtn_edit.png"), Glyph::Pencil, QSize(28, 28));
    IconButton(out, QStringLiteral("imgbtn_import.png"), Glyph::Import, QSize(28, 28));
    IconButton(out, QStringLiteral("imgbtn_export.png"), Glyph::Export, QSize(28, 28));
    IconButton(out, QStringLiteral("btn_record_up.png"), Glyph::ArrowUp, QSize(28, 28));
    IconButton(out, QStringLiteral("btn_record_down.png"), Glyph::ArrowDown, QSize(28, 28));
    IconButton(out, QStringLiteral("btn_record_del.png"), Glyph::Trash, QSize(28, 28), true);
    IconButton(out, QStringLiteral("btn_record_time.png"), Glyph::Clock, QSize(28, 28));

    // Message box panel, drawn with corners of 30 pixels kept.
    out.Strip(QStringLiteral("bk_prompt.png"), QSize(380, 200), 1, [](QPainter& p, const QRectF& f, int) {
        const QRectF r = f.adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient g(f.topLeft(), f.bottomLeft());
        g.setColorAt(0, QColor(0x1d, 0x23, 0x2b));
        g.setColorAt(1, QColor(0x15, 0x19, 0x1f));
        p.setPen(QPen(Line(), 1));
        p.setBrush(g);
        p.drawRoundedRect(r, 12, 12);
        // The top accent line fades out at both ends and spans x = 30 to width - 30, so it lies
        // between the 30-pixel corners.
        QLinearGradient accent(QPointF(30, 0), QPointF(f.width() - 30, 0));
        accent.setColorAt(0, Alpha(Accent(), 0));
        accent.setColorAt(0.5, Accent());
        accent.setColorAt(1, Alpha(Accent(), 0));
        p.fillRect(QRectF(30, 0.5, f.width() - 60, 2), accent);
    });

    // Wait animation.
    {
        const QColor back(51, 51, 51);
        QList<QRgb> palette;
        // The palette has 256 entries. The first 192 step from the grey background to Accent (i /
        // 191, so the first is the grey itself and the last is Accent). The next 64 step from just
        // above the grey to 20 % of the way to Text, which covers the track ring's 12 % mix.
        for (int i = 0; i < 192; ++i) {
            palette << Mix(back, Accent(), i / 191.0).rgb();
        }
        for (int i = 1; i <= 64; ++i) {
            palette << Mix(back, Text(), 0.2 * i / 64.0).rgb();
        }
        std::vector<GifFrame> frames;
        // Eighteen 100-pixel frames, each paired with a delay value of 5 for EncodeGif.
        for (const QImage& img : LoadingFrames(100, 18)) {
            frames.push_back({img, 5});
        }
        // If the encoding comes back empty, SaveBytes records loading.gif as failed.
        out.SaveBytes(QStringLiteral("loading.gif"), EncodeGif(frames, palette));
    }

    // Program icon, as an icon file for the window and as a PNG for the tray: the sizes title
    // bars, task bars, switchers and trays draw (menus and launchers take the icon theme's
    // larger ones). Every size is handed to the X server with the window, so no more.
    {
        std::vector<QImage> sizes;
        // The sizes are listed in ascending order, so sizes.back() is the 64-pixel image that is
        // also saved as the PNG.
        for (int side : {16, 24, 32, 48, 64}) sizes.push_back(PaintProgramIcon(side));
        out.SaveBytes(QStringLiteral("Keyvane.ico"), EncodeIco(sizes));
        out.Save(QStringLiteral("Keyvane.png"), sizes.back());
    }
}

}  // namespace kv::skin
