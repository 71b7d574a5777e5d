#pragma once
// Process-wide toolkit state: the software name, the theme and skin folder, the cache of
// skin images, and the registry of top-level windows with their captions.
#include <QImage>
#include <QPixmap>
#include <QString>

#include <vector>

namespace kv {

class MWindow;

class Manager {
public:
    // Kept for the start-up sequence; the toolkit needs no instance handle.
    static void SetInstance(void* instance);
    static void* GetInstance();

    // The software name; "Keyvane" until the configuration sets one.
    static void SetDeviceName(const QString& name);
    static QString GetDeviceName();

    // Theme name as a folder part ending in '/', so that root + theme is the skin folder.
    static QString GetTheme();
    static void SetTheme(const QString& theme);

    // Folder holding the themes; "<executable folder>/skins/" unless set.
    static QString GetSkinRoot();
    static void SetSkinRoot(const QString& root);
    static QString SkinFolder();

    // A skin image name as the program writes it ("icon\tab_home.png") to a file path.
    static QString SkinPath(const QString& name);

    // Loads a skin image, preferring "<name>@2x" when drawn at a ratio above 1. Cached;
    // a missing file gives a null pixmap.
    static QPixmap LoadSkin(const QString& name, qreal devicePixelRatio = 1.0);
    // The same for a large picture drawn as it is, such as the keyboard: an image rather than
    // a pixmap, so that a palette file stays 8 bits a pixel (a pixmap would take 32).
    static QImage LoadPicture(const QString& name, qreal devicePixelRatio = 1.0);
    static void ClearSkinCache();

    // Top-level windows in creation order. Thread-safe.
    static void RegisterWindow(MWindow* window);
    static void UnregisterWindow(MWindow* window);
    // The first registered window with exactly this caption, or none.
    static MWindow* FindWindow(const QString& caption);
    static std::vector<MWindow*> Windows();
};

}  // namespace kv
