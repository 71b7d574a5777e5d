#include "toolkit/Manager.h"

#include "toolkit/MWindow.h"
#include "toolkit/PngReader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <mutex>

namespace kv {
namespace {

struct State {
    std::mutex mutex;  // guards every field below
    void* instance = nullptr;
    QString deviceName = QStringLiteral("Keyvane");
    QString theme = QStringLiteral("dark/");
    QString skinRoot;
    QHash<QString, QPixmap> cache;
    QHash<QString, QImage> pictures;
    std::vector<MWindow*> windows;
};

State& S() {
    static State state;
    return state;
}

QString DefaultSkinRoot() {
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty()) {
        dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    }
    return dir + QStringLiteral("/skins/");
}

// PNG skins are read without Qt's image plugins; other files, and PNGs ours does not read,
// go to Qt's reader. Null when neither reads the file.
QImage ReadImage(const QString& path, PngReader::Palette palette) {
    QImage image;
    if (path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        image = PngReader::Read(path, palette);
    }
    if (image.isNull() && !QImageReader(path).read(&image)) {
        return {};
    }
    return image;
}

// The pixmap takes over the decoded buffer and converts it where it lies: a copy for the
// conversion would double every image's memory while it loads, and the freed copies of large
// skins stay in the heap.
QPixmap Decode(const QString& path) { return QPixmap::fromImage(ReadImage(path, PngReader::Palette::Expand)); }

QImage DecodePicture(const QString& path) {
    QImage image = ReadImage(path, PngReader::Palette::Keep);
    // Drawn as it is at every paint: premultiplied once here rather than on each paint.
    if (image.hasAlphaChannel() && image.format() != QImage::Format_Indexed8) {
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    return image;
}

QString DoubleName(const QString& path) {
    const int dot = path.lastIndexOf(u'.');
    return dot > path.lastIndexOf(u'/') ? path.left(dot) + QStringLiteral("@2x") + path.mid(dot)
                                        : path + QStringLiteral("@2x");
}

// A skin image from the cache, or decoded (its "@2x" file first when drawn at a ratio above
// 1) and cached. A missing file is cached as null too.
template <class Image>
Image LoadCached(QHash<QString, Image> State::*cache, const QString& name, qreal devicePixelRatio,
                 Image (*decode)(const QString&)) {
    if (name.isEmpty()) {
        return {};
    }
    const bool hi = devicePixelRatio > 1.0;
    const QString key = (hi ? QStringLiteral("2x:") : QStringLiteral("1x:")) + name;
    {
        std::lock_guard lock(S().mutex);
        auto it = (S().*cache).constFind(key);
        if (it != (S().*cache).constEnd()) {
            return *it;
        }
    }
    const QString path = Manager::SkinPath(name);
    Image image;
    if (hi) {
        image = decode(DoubleName(path));
        if (!image.isNull()) {
            image.setDevicePixelRatio(2.0);
        }
    }
    if (image.isNull()) {
        image = decode(path);
    }
    std::lock_guard lock(S().mutex);
    (S().*cache).insert(key, image);
    return image;
}

}  // namespace

void Manager::SetInstance(void* instance) {
    std::lock_guard lock(S().mutex);
    S().instance = instance;
}

void* Manager::GetInstance() {
    std::lock_guard lock(S().mutex);
    return S().instance;
}

void Manager::SetDeviceName(const QString& name) {
    std::lock_guard lock(S().mutex);
    S().deviceName = name;
}

QString Manager::GetDeviceName() {
    std::lock_guard lock(S().mutex);
    return S().deviceName;
}

QString Manager::GetTheme() {
    std::lock_guard lock(S().mutex);
    return S().theme;
}

void Manager::SetTheme(const QString& theme) {
    std::lock_guard lock(S().mutex);
    S().theme = theme;
    if (!S().theme.isEmpty() && !S().theme.endsWith(u'/')) {
        S().theme += u'/';
    }
    S().cache.clear();
    S().pictures.clear();
}

QString Manager::GetSkinRoot() {
    std::lock_guard lock(S().mutex);
    if (S().skinRoot.isEmpty()) {
        S().skinRoot = DefaultSkinRoot();
    }
    return S().skinRoot;
}

void Manager::SetSkinRoot(const QString& root) {
    std::lock_guard lock(S().mutex);
    S().skinRoot = root;
    if (!S().skinRoot.isEmpty() && !S().skinRoot.endsWith(u'/')) {
        S().skinRoot += u'/';
    }
    S().cache.clear();
    S().pictures.clear();
}

QString Manager::SkinFolder() { return GetSkinRoot() + GetTheme(); }

QString Manager::SkinPath(const QString& name) {
    QString rel = name;
    rel.replace(u'\\', u'/');
    while (rel.contains(QStringLiteral("//"))) {
        rel.replace(QStringLiteral("//"), QStringLiteral("/"));
    }
    if (rel.startsWith(u'/')) {
        return rel;  // already absolute
    }
    return SkinFolder() + rel;
}

QPixmap Manager::LoadSkin(const QString& name, qreal devicePixelRatio) {
    return LoadCached(&State::cache, name, devicePixelRatio, &Decode);
}

QImage Manager::LoadPicture(const QString& name, qreal devicePixelRatio) {
    return LoadCached(&State::pictures, name, devicePixelRatio, &DecodePicture);
}

void Manager::ClearSkinCache() {
    std::lock_guard lock(S().mutex);
    S().cache.clear();
    S().pictures.clear();
}

void Manager::RegisterWindow(MWindow* window) {
    std::lock_guard lock(S().mutex);
    auto& w = S().windows;
    if (std::find(w.begin(), w.end(), window) == w.end()) {
        w.push_back(window);
    }
}

void Manager::UnregisterWindow(MWindow* window) {
    std::lock_guard lock(S().mutex);
    auto& w = S().windows;
    w.erase(std::remove(w.begin(), w.end(), window), w.end());
}

MWindow* Manager::FindWindow(const QString& caption) {
    std::lock_guard lock(S().mutex);
    for (MWindow* w : S().windows) {
        if (w->GetCaption() == caption) {
            return w;
        }
    }
    return nullptr;
}

std::vector<MWindow*> Manager::Windows() {
    std::lock_guard lock(S().mutex);
    return S().windows;
}

}  // namespace kv
