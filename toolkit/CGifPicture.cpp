/*
 * Decodes a GIF skin into frames, each with its own delay, and plays them by elapsed time rather
 * than by counting ticks. SetGifFile fills the list and restarts the timing. SetRunState starts or
 * stops playback and picks the frame. OnMTimer, driven by the dialog's timer, steps m_frame past
 * every delay that has run out, and paintEvent draws only the current frame.
 */
#include "toolkit/CGifPicture.h"

#include "toolkit/Manager.h"

#include <QImageReader>
#include <QPainter>

namespace kv {

CGifPicture::CGifPicture(MDialog* dialog, int id, QWidget* parent) : MControl(dialog, id, parent) { m_clock.start(); }

bool CGifPicture::SetGifFile(const QString& image) {
    m_frames.clear();
    m_frame = 0;
    QImageReader reader(Manager::SkinPath(image));
    reader.setDecideFormatFromContent(true);
    QImage frame;
    while (reader.read(&frame)) {
        // Browsers treat delays under 20 ms as "as fast as it can"; 100 ms is their choice too.
        const int delay = reader.nextImageDelay();
        m_frames.push_back({frame, delay >= 20 ? delay : 100});
        // A single-image file stops here after its one frame.
        if (!reader.canRead()) {
            break;
        }
    }
    SetSkin(image, 1);
    m_frameStart = m_clock.elapsed();
    update();
    return !m_frames.empty();
}

void CGifPicture::SetRunState(int run, int frame) {
    m_running = run != 0;
    if (!m_frames.empty()) {
        // Out-of-range frames are clamped. With no frames loaded, m_frame keeps its value.
        m_frame = std::clamp(frame, 0, GetFrameCount() - 1);
    }
    m_frameStart = m_clock.elapsed();
    update();
}

void CGifPicture::OnMTimer() {
    if (!m_running || m_frames.size() < 2) {
        return;
    }
    const qint64 now = m_clock.elapsed();
    bool advanced = false;
    // Catch up without skipping the frame timing when ticks come late.
    while (now - m_frameStart >= m_frames[m_frame].delayMs) {
        m_frameStart += m_frames[m_frame].delayMs;
        m_frame = (m_frame + 1) % GetFrameCount();
        advanced = true;
        // After a stall of over 10 s the backlog is dropped rather than replayed frame by frame.
        if (now - m_frameStart > 10000) {
            m_frameStart = now;
        }
    }
    if (advanced) {
        update();
    }
}

void CGifPicture::paintEvent(QPaintEvent*) {
    if (m_frames.empty()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage& img = m_frames[m_frame].image;
    QSizeF s = img.size();
    // Scaled up or down to fit, keeping the aspect ratio, then centred.
    s.scale(QSizeF(size()), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), s);
    target.moveCenter(QRectF(rect()).center());
    p.drawImage(target, img);
}

}  // namespace kv
