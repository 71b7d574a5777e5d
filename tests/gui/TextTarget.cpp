// A plain X (or Wayland) client to type into: one line edit under the pointer, with the focus.
// It first puts argv[2] on the clipboard unless it is empty. At Ctrl+V it writes the clipboard's
// hint to clipboard managers, "hint <value>", to the file argv[1] (read then, as a clipboard
// manager reads it when the selection changes, not after the typer has given the clipboard
// back); whenever its text changes it writes "text <text>", and a second later
// "clip <clipboard text>". With argv[3] "slow" it pastes 1.5 s after Ctrl+V, as a busy window
// would.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <functional>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    auto write = [out](const QString& line) {
        QFile file(out);
        if (file.open(QIODevice::Append)) file.write((line + "\n").toUtf8());
    };
    // On Wayland a client may set the clipboard only from an input event: there the test
    // sets it (wl-copy) and passes "".
    if (*argv[2]) QApplication::clipboard()->setText(QString::fromUtf8(argv[2]));
    QLineEdit edit;
    edit.setGeometry(1420, 820, 170, 60);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    struct PasteWatch : QObject {
        QLineEdit* edit = nullptr;
        bool slow = false;
        std::function<void(const QString&)> write;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() != QEvent::KeyPress) return false;
            if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) return false;
            const QMimeData* now = QApplication::clipboard()->mimeData();
            write("hint " + QString::fromUtf8(now ? now->data("x-kde-passwordManagerHint") : QByteArray()));
            if (!slow) return false;
            QTimer::singleShot(1500, edit, [e = edit] { e->paste(); });
            return true;
        }
    } watch;
    watch.edit = &edit;
    watch.write = write;
    watch.slow = argc > 3 && QString::fromLatin1(argv[3]) == QLatin1String("slow");
    edit.installEventFilter(&watch);
    QObject::connect(&edit, &QLineEdit::textChanged, [&](const QString& text) {
        write("text " + text);
        QTimer::singleShot(1000, [write] { write("clip " + QApplication::clipboard()->text()); });
    });
    QTimer::singleShot(300, [&] {
        QCursor::setPos(edit.mapToGlobal(edit.rect().center()));
        edit.activateWindow();
        write("ready");
    });
    return app.exec();
}
