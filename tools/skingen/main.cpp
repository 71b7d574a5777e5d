// Draws the program's skin images into a theme folder at build time:
//     keyvane-skingen --out <skins/theme folder> [--layouts <folder of layout XML files>]
// or the desktop's icon theme entries of the program icon (<DIR>/<n>x<n>/apps/keyvane.png):
//     keyvane-skingen --icons <DIR>
#include "model/LayoutDescription.h"
#include "tools/skingen/KeyboardPicture.h"
#include "tools/skingen/PaletteReducer.h"
#include "tools/skingen/SkinPainter.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>

// Parses the arguments, then takes one of two paths. It either writes the icon set and stops, or
// it paints the theme into the out folder plus one palette keyboard picture and its @2x twin per
// usable layout file. It exits with 2 on wrong usage, 1 when anything could not be written, and 0
// otherwise.
int main(int argc, char** argv) {
    QString out;
    QString layouts;
    QString icons;
    for (int i = 1; i < argc; ++i) {
        // Each option takes the next argument as its value, and a repeated option keeps its last
        // value. An option given last with no value, or any unknown argument, ends with the usage
        // message.
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--layouts") == 0 && i + 1 < argc) {
            layouts = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--icons") == 0 && i + 1 < argc) {
            icons = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: keyvane-skingen --out DIR [--layouts DIR] | --icons DIR\n");
            return 2;
        }
    }
    // Exactly one of --out and --icons must be set; neither, or both, is refused. --layouts alone
    // counts as neither.
    if (out.isEmpty() == icons.isEmpty()) {
        std::fprintf(stderr, "keyvane-skingen: give --out DIR or --icons DIR\n");
        return 2;
    }
    // Drawing needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Must be set before QGuiApplication is built, since the platform plugin is chosen then. A
        // platform already named in the environment is left as it is.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    // Icon mode stops at the first size whose folder or file fails, and the sizes written before
    // it stay on disk.
    if (!icons.isEmpty()) {
        // The sizes the hicolor theme has folders for, from the same drawing as the tray icon.
        for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
            // QString::arg fills every occurrence of the lowest marker, so both %2 become the
            // side. For example, side 48 gives "<DIR>/48x48/apps".
            const QString dir = QStringLiteral("%1/%2x%2/apps").arg(icons).arg(side);
            const QString file = dir + QStringLiteral("/keyvane.png");
            if (!QDir().mkpath(dir) || !kv::skin::PaintProgramIcon(side).save(file, "PNG")) {
                std::fprintf(stderr, "keyvane-skingen: could not write %s\n", qPrintable(file));
                return 1;
            }
        }
        return 0;
    }
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "keyvane-skingen: cannot create %s\n", qPrintable(out));
        return 1;
    }
    // The writer records failed saves instead of stopping, so every picture is tried and the
    // failures are reported together at the end.
    kv::skin::SkinWriter writer(out);
    kv::skin::PaintTheme(writer);

    int pictures = 0;
    // A layouts folder that is missing or not given only skips the keyboard pictures. Files are
    // handled in name order.
    if (!layouts.isEmpty() && QDir(layouts).exists()) {
        const QStringList files = QDir(layouts).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            const auto layout = kv::LoadLayoutFile(QDir(layouts).filePath(file).toStdString());
            // A file that does not load, or that has no keyboard element, is reported and skipped
            // rather than ending the run.
            if (!layout || !layout->keyboard) {
                std::fprintf(stderr, "keyvane-skingen: %s has no keyboard picture; skipped\n", qPrintable(file));
                continue;
            }
            const QString name = kv::skin::KeyboardImageName(layout->keyboard->image);
            if (name.isEmpty()) {
                std::fprintf(stderr, "keyvane-skingen: %s names no usable picture file; skipped\n", qPrintable(file));
                continue;
            }
            const QImage one = kv::skin::PaintKeyboard(*layout->keyboard, 1.0);
            if (one.isNull()) {
                std::fprintf(stderr, "keyvane-skingen: %s has no picture size; skipped\n", qPrintable(file));
                continue;
            }
            // A palette file: the program keeps it decoded at a byte a pixel.
            writer.Save(name, kv::skin::PaletteReducer::Reduce(one));
            const int dot = name.lastIndexOf(u'.');
            const QString twice = dot > name.lastIndexOf(u'/') ? name.left(dot) + QStringLiteral("@2x") + name.mid(dot)
                                                               : name + QStringLiteral("@2x");
            writer.Save(twice, kv::skin::PaletteReducer::Reduce(kv::skin::PaintKeyboard(*layout->keyboard, 2.0)));
            ++pictures;
        }
    }
    // Any failed save fails the whole run, after all writes were attempted; the failed names are
    // listed separated by spaces.
    if (!writer.Failed().isEmpty()) {
        std::fprintf(stderr, "keyvane-skingen: could not write %s\n", qPrintable(writer.Failed().join(u' ')));
        return 1;
    }
    // The file count covers the theme files as well as both sizes of each keyboard picture.
    std::printf("keyvane-skingen: %lld files, %d keyboard pictures in %s\n",
                static_cast<long long>(writer.Written().size()), pictures, qPrintable(out));
    return 0;
}
