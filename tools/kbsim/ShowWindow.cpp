/*
 * Draws the simulated keyboard in a Qt window and runs the server beside it. A 33 ms timer calls
 * KeyboardView::Refresh, which reads the firmware under the keyboard's lock, caches key colours,
 * bound key codes and plug state, and returns the status line; paintEvent draws only from those
 * caches. Mouse presses on keys reach the server as key events, and the check box plugs and
 * unplugs through the server. SimServer::Run serves the sockets on a second thread and quits the
 * application when it returns.
 */
#include "tools/kbsim/ShowWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <thread>

#include "tools/kbsim/LightPreview.h"
#include "tools/kbsim/SimServer.h"

namespace kv {

namespace {

// Holds only caches filled by Refresh, so painting never takes the keyboard's lock.
class KeyboardView : public QWidget {
public:
    KeyboardView(SimServer& server, SimKeyboard& keyboard, PreviewLayout layout)
        : server_(server), keyboard_(keyboard), layout_(std::move(layout)) {
        // The minimum is half the layout's size; painting scales the layout to whatever size the
        // widget gets.
        setMinimumSize(layout_.width / 2, layout_.height / 2);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        start_ = std::chrono::steady_clock::now();
    }

    // Takes a fresh look at the firmware; returns the line describing the light.
    QString Refresh() {
        // Milliseconds since the view was made; only differences of t are used, to judge whether
        // live frames still arrive.
        int64_t t =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
        QString text;
        keyboard_.WithFirmware([&](const KeyboardFirmware& fw) {
            // A change in the firmware's live frame count stamps the time it was seen. Example:
            // the count moves to 5 at t = 2000; at t = 2999 the light is live, and from t = 3000
            // it is not, unless the count moves again.
            if (fw.LiveFrames() != last_frames_) {
                last_frames_ = fw.LiveFrames();
                last_frame_at_ = t;
            }
            bool live = last_frames_ > 0 && t - last_frame_at_ < 1000;
            colours_ = LightPreview::KeyColours(fw, layout_, live, t);
            auto table = fw.SlotTable();
            // Slots 1 to 23 of the slot table hold bound key codes, which paintEvent marks; slot 0
            // is left out.
            bound_.assign(table.begin() + 1, table.begin() + 24);
            text = QString::fromStdString(LightPreview::Describe(fw, live));
            int macros = 0, keys = 0;
            // Slots 1 to 13 count as macro slots and 14 to 23 as key slots; a slot is in use when
            // it is nonzero.
            for (int i = 1; i <= 13; ++i) macros += table[i] != 0;
            for (int i = 14; i <= 23; ++i) keys += table[i] != 0;
            text += QStringLiteral("  ·  %1 macro slots, %2 key slots in use  ·  %3 reports, %4 ignored")
                        .arg(macros)
                        .arg(keys)
                        .arg(fw.Accepted())
                        .arg(fw.Ignored());
            if (fw.MusicState().reports) text += QStringLiteral("  ·  music level %1").arg(fw.MusicState().level);
        });
        // Read after WithFirmware has returned, because Plugged locks the same mutex that
        // WithFirmware holds.
        plugged_ = keyboard_.Plugged();
        update();
        return text;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0x20, 0x22, 0x26));
        if (layout_.width <= 0 || layout_.height <= 0) return;
        // Fits the layout inside the widget, keeping its proportions, and centres it. Example: a
        // 1000 by 400 layout in a 500 by 400 widget gives scale 0.5, ox 0 and oy (400 - 200) / 2 =
        // 100. KeyAt reuses these three values.
        scale_ = std::min(width() / double(layout_.width), height() / double(layout_.height));
        ox_ = (width() - layout_.width * scale_) / 2;
        oy_ = (height() - layout_.height * scale_) / 2;
        QRectF body(ox_, oy_, layout_.width * scale_, layout_.height * scale_);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x10, 0x11, 0x14));
        p.drawRoundedRect(body, 12 * scale_, 12 * scale_);
        QFont f = font();
        // Key labels scale with the board but never drop below 7 pixels.
        f.setPixelSize(std::max(7, int(10 * scale_)));
        p.setFont(f);
        for (size_t i = 0; i < layout_.keys.size(); ++i) {
            const auto& k = layout_.keys[i];
            QRectF r(ox_ + k.left * scale_, oy_ + k.top * scale_, k.width * scale_, k.height * scale_);
            // Unplugged keys, and keys beyond the colours the firmware gave, are drawn in a fixed
            // dark grey.
            QColor light = plugged_ && i < colours_.size() ? QColor::fromRgb(colours_[i]) : QColor(0x2A, 0x2A, 0x2A);
            // The light shines through the key cap: a dim fill and a bright rim.
            QColor cap = QColor::fromRgbF(0.17f + 0.3f * light.redF(), 0.18f + 0.3f * light.greenF(),
                                          0.20f + 0.3f * light.blueF());
            if (int(i) == pressed_) cap = cap.lighter(160);
            p.setPen(QPen(light, 2 * scale_));
            p.setBrush(cap);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4 * scale_, 4 * scale_);
            p.setPen(QColor(0xEE, 0xEE, 0xEE));
            p.drawText(r, Qt::AlignCenter, QString::fromStdString(k.name));
            // The amber dot marks a key whose code appears in the firmware's slot table.
            if (plugged_ && std::find(bound_.begin(), bound_.end(), k.code) != bound_.end()) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0xFF, 0xB0, 0x30));
                p.drawEllipse(QPointF(r.right() - 6 * scale_, r.top() + 6 * scale_), 2.5 * scale_, 2.5 * scale_);
            }
        }
        if (!plugged_) {
            p.setPen(QColor(0xE0, 0xE0, 0xE0));
            QFont big = font();
            big.setPixelSize(std::max(12, int(28 * scale_)));
            p.setFont(big);
            p.drawText(body, Qt::AlignCenter, QStringLiteral("unplugged"));
        }
    }

    // A mouse press on a key is a physical press of its key code.
    void mousePressEvent(QMouseEvent* e) override {
        // Hit testing uses the scale and offsets of the last paint, so it matches what is on
        // screen.
        pressed_ = KeyAt(e->position());
        // While unplugged nothing is sent, but the press is still drawn.
        if (pressed_ >= 0 && plugged_) server_.PushKey(true, static_cast<uint16_t>(layout_.keys[pressed_].code));
        update();
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        // The release goes to the key that was pressed, wherever the pointer is now.
        if (pressed_ >= 0 && plugged_) server_.PushKey(false, static_cast<uint16_t>(layout_.keys[pressed_].code));
        pressed_ = -1;
        update();
    }

private:
    // Returns the index of the first key whose scaled rectangle holds the point, or -1 when none
    // does.
    int KeyAt(QPointF pt) const {
        for (size_t i = 0; i < layout_.keys.size(); ++i) {
            const auto& k = layout_.keys[i];
            QRectF r(ox_ + k.left * scale_, oy_ + k.top * scale_, k.width * scale_, k.height * scale_);
            if (r.contains(pt)) return int(i);
        }
        return -1;
    }

    SimServer& server_;
    SimKeyboard& keyboard_;
    PreviewLayout layout_;
    std::vector<uint32_t> colours_;
    std::vector<uint8_t> bound_;
    bool plugged_ = false;
    uint64_t last_frames_ = 0;
    int64_t last_frame_at_ = 0;
    int pressed_ = -1;
    double scale_ = 1, ox_ = 0, oy_ = 0;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

int RunShowWindow(int argc, char** argv, SimServer& server, SimKeyboard& keyboard, int signal_fd,
                  const std::string& layout_path) {
    QApplication app(argc, argv);
    // An empty path, or a file that yields no keys, falls back to a grid of 110 keys.
    PreviewLayout layout = layout_path.empty() ? PreviewLayout{} : LoadPreviewLayout(layout_path);
    if (layout.keys.empty()) layout = GridPreviewLayout(110);

    QWidget window;
    const auto& id = keyboard.Identity();
    // Vendor and product ids are shown as four zero-padded lowercase hex digits.
    window.setWindowTitle(QStringLiteral("keyvane-kbsim — %1 (%2:%3, model %4, mode %5)")
                              .arg(QString::fromStdString(keyboard.Name()))
                              .arg(id.vendor_id, 4, 16, QLatin1Char('0'))
                              .arg(id.product_id, 4, 16, QLatin1Char('0'))
                              .arg(id.device_type)
                              .arg(id.mode));
    auto* box = new QVBoxLayout(&window);
    auto* view = new KeyboardView(server, keyboard, layout);
    auto* status = new QLabel;
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* plug = new QCheckBox(QStringLiteral("Plugged in"));
    box->addWidget(view, 1);
    box->addWidget(status);
    box->addWidget(plug);
    window.resize(std::max(640, layout.width + 40), std::max(300, layout.height + 110));

    plug->setChecked(keyboard.Plugged());
    // Plug and Unplug run here on the GUI thread; SimServer's plug mutex orders them against plug
    // commands arriving on the server thread.
    QObject::connect(plug, &QCheckBox::toggled, [&](bool on) {
        if (on)
            server.Plug();
        else
            server.Unplug();
    });
    QTimer timer;
    // On every tick the status line is refreshed, and the check box follows plug changes made
    // elsewhere, such as over the control socket.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        status->setText(view->Refresh());
        if (plug->isChecked() != keyboard.Plugged()) {
            // Toggled is blocked so that matching the box to the keyboard does not call Plug or
            // Unplug again.
            QSignalBlocker block(plug);
            plug->setChecked(keyboard.Plugged());
        }
    });
    timer.start(33);

    // When Run returns after a quit command or a signal, quit is queued so that it runs in the GUI
    // thread's event loop.
    std::thread serving([&] {
        server.Run(signal_fd);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    window.show();
    int rc = app.exec();
    // Closing the window ends exec; Stop then wakes Run through its event fd, so the join does not
    // wait for the poll timeout.
    server.Stop();
    serving.join();
    return rc;
}

}  // namespace kv
