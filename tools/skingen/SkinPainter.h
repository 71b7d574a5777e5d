#pragma once
// Draws every image of the dark theme into a skin folder: each at its own size and again
// at twice the size ("name@2x.png") for high-density screens.
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QPainter;
class QRectF;

namespace kv::skin {

class SkinWriter {
public:
    explicit SkinWriter(QString folder) : m_folder(std::move(folder)) {}

    using FramePainter = std::function<void(QPainter& painter, const QRectF& frame, int state)>;
    // A strip of `frames` frames side by side, each `frame` pixels at 100 %.
    // `dither` draws at 16 bits per channel and dithers down, so wide soft gradients show
    // no bands.
    void Strip(const QString& name, QSize frame, int frames, const FramePainter& paint, bool alsoDouble = true,
               bool dither = false);
    // Writes a ready image; false on failure (recorded in Failed()).
    bool Save(const QString& name, const QImage& image);
    bool SaveBytes(const QString& name, const QByteArray& bytes);
    static QImage Render(QSize frame, int frames, double scale, const FramePainter& paint, bool dither = false);

    const QStringList& Written() const { return m_written; }
    const QStringList& Failed() const { return m_failed; }
    const QString& Folder() const { return m_folder; }

private:
    QString m_folder;
    QStringList m_written;
    QStringList m_failed;
};

// Every theme image the program names, the animation and the program icon.
void PaintTheme(SkinWriter& out);

// The program icon at `side` x `side` pixels: the window and tray icon, and the desktop's.
QImage PaintProgramIcon(int side);

// The frames of the wait animation (also used by tests).
std::vector<QImage> LoadingFrames(int side, int count);

}  // namespace kv::skin
