// The baseline of the start-up benchmark: the least a Qt 6 program with Keyvane's window
// size and a tray icon costs. It prints "painted" on its first paint, as Keyvane does when
// KEYVANE_STARTUP_MARK is set, and a click in its top-right corner (where Keyvane has its
// close button) hides it in the tray, so the benchmark drives both programs the same way.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>
#include <cstdio>

namespace {

class BareWindow : public QWidget {
public:
    BareWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
        setWindowTitle("bare window");
        resize(1280, 720);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(32, 34, 40));
        if (!painted_) {
            painted_ = true;
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        const QPoint p = event->position().toPoint();
        if (p.x() >= width() - 70 && p.y() < 70) hide();
    }

private:
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Hidden in the tray is still running, as with Keyvane.
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap icon(32, 32);
    icon.fill(QColor(40, 120, 220));
    QSystemTrayIcon tray{QIcon(icon)};
    tray.show();
    BareWindow window;
    window.show();
    return QApplication::exec();
}
