#pragma once
// An animation from a GIF skin file, advanced by the dialog's animation timer
// (AddMTimer + MDialog::SetMTimer) with each frame's own delay.
#include "toolkit/MControl.h"

#include <QElapsedTimer>
#include <QImage>

#include <vector>

namespace kv {

class CGifPicture : public MControl {
public:
    CGifPicture(MDialog* dialog, int id, QWidget* parent);

    // Loads every frame; false when the file is missing or not an image.
    bool SetGifFile(const QString& image);
    // run 1 plays, 0 stops; `frame` is the frame to show (from it the play continues).
    void SetRunState(int run, int frame);
    bool IsRunning() const { return m_running; }
    int GetFrameCount() const { return static_cast<int>(m_frames.size()); }
    int GetCurrentFrame() const { return m_frame; }

    void OnMTimer() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Frame {
        QImage image;
        int delayMs = 100;
    };
    std::vector<Frame> m_frames;
    int m_frame = 0;
    bool m_running = false;
    QElapsedTimer m_clock;
    qint64 m_frameStart = 0;
};

}  // namespace kv
