/*
 * Serves a local socket on which each line is one command of space-separated words and gets
 * exactly one reply line, "ok", a value line or "error ...". Handle answers global queries first.
 * After that it resolves the second word as a window: "main" or a caption. It then resolves the
 * third word as a control id in that dialog, and passes control-specific commands to HandleItems,
 * which picks a branch by the control's dynamic type. Queries are read at once. Actions that may
 * open a modal window are queued with a zero-delay timer, so their "ok" means queued, not done.
 * Handle's "msgbox" and "lastbox" share last_box_result_.
 */
#include "app/AutomationServer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/DeviceLink.h"
#include "app/KeyboardDlg.h"
#include "app/LanguageTexts.h"
#include "app/NotifyIcon.h"
#include "device/RemapTableSlot.h"
#include "toolkit/CColorButton.h"
#include "toolkit/CDeviceCtrl.h"
#include "toolkit/CRecordList.h"
#include "toolkit/DListBox.h"
#include "toolkit/KeyFuncControl.h"
#include "toolkit/KeyboardCtrl.h"
#include "toolkit/MComboBox.h"
#include "toolkit/MControlFont.h"
#include "toolkit/MDialog.h"
#include "toolkit/MEdit.h"
#include "toolkit/MSlider.h"
#include "toolkit/MTabCtrl.h"
#include "toolkit/MTextEdit.h"
#include "toolkit/Manager.h"
#include "toolkit/MenuWnd.h"
#include "toolkit/UpgradeButton.h"
#include "ui/CUIMessageBox.h"
#include "ui/UiText.h"
#include "ui/WaitDlg.h"

namespace kv {

namespace {
// A mouse event of one kind at a point of the widget.
void MouseAt(QWidget* widget, QPoint local, QEvent::Type type, Qt::MouseButton button) {
    // The event carries both the widget-local point and its screen position, both derived from the
    // same point, so handlers reading either one see the same place.
    const QPointF global = widget->mapToGlobal(QPointF(local));
    // On release the button is no longer held, so buttons() is empty, as with a real mouse. On
    // press and move the given button counts as held. A move with Qt::NoButton holds nothing.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(local), global, button, held, Qt::NoModifier);
    // sendEvent delivers synchronously, so the widget's handler has run when this returns.
    QApplication::sendEvent(widget, &event);
}

// A press and release at a point of the widget, as the mouse would deliver them.
void ClickAt(QWidget* widget, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
    MouseAt(widget, local, QEvent::MouseButtonPress, button);
    MouseAt(widget, local, QEvent::MouseButtonRelease, button);
}

// Booleans in every reply are written as "1" or "0".
QString Flag(bool b) { return b ? "1" : "0"; }

// Later, so that a modal window the action opens does not hold the reply.
void Later(QObject* context, std::function<void()> action) { QTimer::singleShot(0, context, std::move(action)); }

// "cur=<index>|<data>:<text>|..." of a list or a combo box.
template <class List>
QString ListItems(const List& list) {
    // The first element is "cur=<index>". For example, two items with data 5 and 9, texts A and B,
    // and the second one current give "cur=1|5:A|9:B".
    QStringList items{QString("cur=%1").arg(list.GetCurSel())};
    for (int i = 0; i < list.GetCount(); ++i)
        items << QString("%1:%2").arg(static_cast<qlonglong>(list.GetItemData(i))).arg(list.GetItemText(i));
    return items.join('|');
}

// Commands that read or drive the item controls: lists, the keyboard picture, the function
// list and combo boxes. Empty when the command is not one of them.
QString HandleItems(const QStringList& w, MControl* control) {
    // Word layout: w[0] is the command, w[1] the window, w[2] the control id and w[3] onward the
    // arguments. Handle has already checked that there are at least three words.
    const QString& cmd = w[0];
    // Each block tests one control type. A command its type does not know falls through to later
    // blocks. The final empty result lets Handle try its remaining commands or answer "error
    // unknown command".
    if (auto* list = dynamic_cast<DListBox*>(control)) {
        if (cmd == "list") return ListItems(*list);
        if (cmd == "select" && w.size() == 4) {  // as the user clicks the item
            const int index = w[3].toInt();
            // The range is checked now, while the reply can still carry the error; the click
            // itself happens later.
            if (index < 0 || index >= list->GetCount()) return "error no item";
            // Clicking the centre of the item's rectangle goes through the list's own mouse
            // handling, so selection follows the same path as a user's click.
            const QPoint at = list->ItemRect(index).center();
            Later(list, [list, at] { ClickAt(list, at); });
            return "ok";
        }
        if (cmd == "rename" && w.size() >= 3) {  // opens the editor, types, presses Enter
            // The words are rejoined with single spaces. Because the line was split with
            // SkipEmptyParts, "rename main 12 New   name" renames the item to "New name". With
            // only three words the text is empty.
            const QString text = w.mid(3).join(' ');
            Later(list, [list, text] {
                // If the list does not open its editor, nothing is typed. The "ok" has already
                // been sent.
                if (!list->ShowEdit()) return;
                list->Editor()->setText(text);
                list->EndEdit(true);
            });
            return "ok";
        }
    }
    if (auto* picture = dynamic_cast<KeyboardCtrl*>(control)) {
        if (cmd == "picture")  // image=<file> keys=<count>: which keyboard the picture shows
            return QString("image=%1 keys=%2").arg(picture->GetKeyboardImage()).arg(picture->GetItemCount());
        if (cmd == "keys") {  // sel=<code> enabled=<0|1>|<code>:<kind/detail tip>|... for marked keys
            QStringList items{
                QString("sel=%1 enabled=%2").arg(picture->GetSelectItem()).arg(Flag(picture->IsEnabled()))};
            for (int i = 0; i < picture->GetItemCount(); ++i) {
                const KeyboardKey* key = picture->GetItem(i);
                // Only keys with the checked flag are listed. A newline in a tip becomes "/", so
                // the reply stays on one line.
                if (key->checked) items << QString("%1:%2").arg(key->code).arg(QString(key->tip).replace('\n', '/'));
            }
            return items.join('|');
        }
        if ((cmd == "pickkey" || cmd == "hoverkey") && w.size() >= 4) {  // <code> [right]
            const int code = w[3].toInt();
            int index = -1;
            // Linear search from key code to item index. The first match wins, and the loop stops
            // once it is found.
            for (int i = 0; i < picture->GetItemCount() && index < 0; ++i)
                if (picture->GetItem(i)->code == code) index = i;
            if (index < 0) return "error no key";
            const QPoint at = picture->ItemRect(index).center();
            // The pointer goes there too, so what opens at the pointer (menus) opens there.
            QCursor::setPos(picture->mapToGlobal(at));
            if (cmd == "hoverkey") {
                // The hover move is sent at once, not queued, so its effect is in place before
                // "ok" is returned.
                MouseAt(picture, at, QEvent::MouseMove, Qt::NoButton);
                return "ok";
            }
            // Only a fifth word "right" gives a right click; any other fifth word, or a sixth
            // word, gives a left click.
            const Qt::MouseButton button = w.size() == 5 && w[4] == "right" ? Qt::RightButton : Qt::LeftButton;
            Later(picture, [picture, at, button] { ClickAt(picture, at, button); });
            return "ok";
        }
    }
    if (auto* picture = dynamic_cast<KeyboardCtrl*>(control)) {
        if (cmd == "colours") {  // mode=<m> brush=<hex> animating=<0|1>|<code>:<hex>|... every key's colour
            // Colours are six zero-padded lowercase hex digits; for example 255 gives "0000ff".
            QStringList items{QString("mode=%1 brush=%2 animating=%3")
                                  .arg(picture->GetKeyboardCtrlMode())
                                  .arg(picture->GetCustomColor(), 6, 16, QLatin1Char('0'))
                                  .arg(Flag(picture->IsAnimating()))};
            for (const KeyboardKey& key : picture->GetKeyItems())
                items << QString("%1:%2").arg(key.code).arg(key.color, 6, 16, QLatin1Char('0'));
            return items.join('|');
        }
        if (cmd == "paintkeys" && w.size() >= 4) {  // <code>...: pressed on the first, dragged over the rest
            std::vector<QPoint> points;
            // Every code is resolved before anything is sent, so one unknown key answers an error
            // and no press happens.
            for (int k = 3; k < w.size(); ++k) {
                const QRect key = picture->KeyRect(w[k].toInt());
                if (key.isEmpty()) return "error no key " + w[k];
                points.push_back(key.center());
            }
            Later(picture, [picture, points] {
                // Press on the first key, a move over every key including the first, then release
                // on the last. With a single code this is press, move and release on one key.
                MouseAt(picture, points.front(), QEvent::MouseButtonPress, Qt::LeftButton);
                for (const QPoint& p : points) MouseAt(picture, p, QEvent::MouseMove, Qt::LeftButton);
                MouseAt(picture, points.back(), QEvent::MouseButtonRelease, Qt::LeftButton);
            });
            return "ok";
        }
    }
    if (auto* slider = dynamic_cast<MSlider*>(control)) {
        if (cmd == "pos") return QString("pos=%1").arg(slider->GetPos());
        if (cmd == "slide" && w.size() == 4) {  // <position>: the thumb dragged there
            const int target = w[3].toInt();
            Later(slider, [slider, target] {
                // The positions are computed inside the queued action, so they match the slider's
                // geometry when the drag actually runs.
                const QPoint from = slider->ThumbRect().center().toPoint();
                // The y coordinate stays at the thumb's centre, so the drag is purely horizontal.
                // The x position for the target value is truncated to an int.
                const QPoint to(static_cast<int>(slider->XOfPos(target)), from.y());
                MouseAt(slider, from, QEvent::MouseButtonPress, Qt::LeftButton);
                MouseAt(slider, to, QEvent::MouseMove, Qt::LeftButton);
                MouseAt(slider, to, QEvent::MouseButtonRelease, Qt::LeftButton);
            });
            return "ok";
        }
    }
    if (auto* swatch = dynamic_cast<CColorButton*>(control); swatch && cmd == "swatch")
        return QString("colour=%1 none=%2 checked=%3")
            .arg(swatch->GetColor(), 6, 16, QLatin1Char('0'))
            .arg(Flag(swatch->IsNoColor()), Flag(swatch->GetCheck()));
    // This sits outside every type test, so any control takes "clickat". The coordinates are local
    // to the control.
    if (cmd == "clickat" && w.size() == 5) {  // <x> <y> in the control
        const QPoint at(w[3].toInt(), w[4].toInt());
        Later(control, [control, at] { ClickAt(control, at); });
        return "ok";
    }
    if (auto* functions = dynamic_cast<KeyFuncControl*>(control)) {
        if (cmd == "funcs") {
            const KeyFuncItem* checked = functions->GetItem(functions->GetCheckedItem());
            // When no item is checked, GetItem gives null and the reply shows checked=0.
            return QString("checked=%1 count=%2").arg(checked ? checked->value : 0).arg(functions->GetItemCount());
        }
        if (cmd == "choose" && w.size() == 4) {  // <function code>
            // FindItem maps a function code to its index; a negative result means the code is
            // absent.
            const int index = functions->FindItem(w[3].toInt());
            if (index < 0) return "error no function";
            Later(functions, [functions, index] { functions->ChooseItem(index); });
            return "ok";
        }
    }
    if (auto* events = dynamic_cast<CRecordList*>(control)) {
        if (cmd == "events") {  // cur=<index>|<desc>/<type>/<value>/<delay>|...
            QStringList items{QString("cur=%1").arg(events->GetCurSel())};
            for (const RecordItem& r : events->GetRecordItems())
                items << QString("%1/%2/%3/%4").arg(r.desc).arg(r.type).arg(r.value).arg(r.delay);
            return items.join('|');
        }
        if (cmd == "select" && w.size() == 4) {  // as the user clicks the row
            const int index = w[3].toInt();
            if (index < 0 || index >= events->GetCount()) return "error no item";
            // The row is scrolled into view synchronously, so its rectangle is in the visible area
            // before its centre is clicked.
            events->EnsureVisible(index);
            const QPoint at = events->ItemRect(index).center();
            Later(events, [events, at] { ClickAt(events, at); });
            return "ok";
        }
        if (cmd == "delay" && w.size() == 5) {  // <index> <text>: the in-place delay edit, ended with Enter
            const int index = w[3].toInt();
            // The delay text must be exactly one word.
            const QString text = w[4];
            Later(events, [events, index, text] {
                if (!events->ShowDelayEdit(index)) return;
                events->Editor()->setText(text);
                events->EndEdit(true);
            });
            return "ok";
        }
    }
    if (auto* edit = dynamic_cast<MEdit*>(control)) {
        if (cmd == "text") return "text=" + edit->GetText();
        if (cmd == "type" && w.size() >= 3) {  // focuses the field, puts the text in, presses Enter
            const QString text = w.mid(3).join(' ');
            Later(edit, [edit, text] {
                // A new edit session, as when the user comes back to the field.
                edit->Editor()->clearFocus();
                // Clearing focus first makes setFocus deliver a focus-in even when the field
                // already had focus.
                edit->Editor()->setFocus(Qt::TabFocusReason);
                edit->Editor()->setText(text);
                // Only a key press is sent, with no release, and it goes straight to the editor
                // widget.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(edit->Editor(), &press);
            });
            return "ok";
        }
        // Each character becomes one key press whose key code is its Unicode value. The preceding
        // selectAll makes the first typed character replace the existing text.
        if (cmd == "typekeys" && w.size() == 4) {  // key presses into the field, over its text
            const QString text = w[3];
            Later(edit, [edit, text] {
                edit->Editor()->setFocus(Qt::TabFocusReason);
                edit->Editor()->selectAll();
                for (const QChar c : text) {
                    QKeyEvent press(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
                    QApplication::sendEvent(edit->Editor(), &press);
                }
            });
            return "ok";
        }
        if (cmd == "focus") {  // as the user clicks into the field
            Later(edit, [edit] { edit->Editor()->setFocus(Qt::MouseFocusReason); });
            return "ok";
        }
    }
    if (auto* field = dynamic_cast<MTextEdit*>(control)) {
        // A line of the socket is one command: "\n" stands for a line break, "\\" for "\".
        if (cmd == "text") {
            // Backslashes are doubled before newlines are escaped. In the other order, the
            // backslash added for each newline would be doubled too. For example, a\b followed by
            // a line break and c becomes "a\\b\nc".
            return "text=" + field->GetText().replace('\\', QLatin1String("\\\\")).replace('\n', QLatin1String("\\n"));
        }
        if (cmd == "type" && w.size() >= 3) {  // focuses the field and puts the text in, as typed
            QString text;
            const QString raw = w.mid(3).join(' ');
            // Decoding: a backslash followed by n gives a line break, and a backslash followed by
            // any other character gives that character. A lone trailing backslash is kept as
            // typed. For example, raw a\nb gives a, line break, b, and raw a\\n gives a,
            // backslash, n.
            for (qsizetype i = 0; i < raw.size(); ++i) {
                if (raw[i] == '\\' && i + 1 < raw.size()) {
                    ++i;
                    text += raw[i] == 'n' ? QChar('\n') : raw[i];
                } else {
                    text += raw[i];
                }
            }
            Later(field, [field, text] {
                field->Editor()->setFocus(Qt::TabFocusReason);
                field->Editor()->selectAll();
                // selectAll before insertPlainText makes the new text replace the whole content.
                field->Editor()->insertPlainText(text);
            });
            return "ok";
        }
    }
    if (auto* combo = dynamic_cast<MComboBox*>(control)) {
        if (cmd == "combo") return ListItems(*combo);
        if (cmd == "pick" && w.size() == 4) {
            const int index = w[3].toInt();
            Later(combo, [combo, index] { combo->ChooseItem(index); });
            return "ok";
        }
    }
    // An empty result means the command was not one of these.
    return {};
}
}  // namespace

AutomationServer::AutomationServer(KeyboardDlg& window, const QString& socketPath) : window_(window) {
    server_ = std::make_unique<QLocalServer>();
    // UserAccessOption limits connections to the user running the program.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // This removes a socket file left behind by an earlier run; without it, listen would fail
    // because the name is already in use.
    QLocalServer::removeServer(socketPath);
    // If listen fails, nothing is connected and IsListening reports false; the object then does
    // nothing.
    if (server_->listen(socketPath))
        connect(server_.get(), &QLocalServer::newConnection, this, &AutomationServer::OnConnection);
}

AutomationServer::~AutomationServer() = default;

bool AutomationServer::IsListening() const { return server_->isListening(); }

void AutomationServer::OnConnection() {
    // Every pending connection is taken, since several may arrive before this slot runs.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Each socket is deleted once its peer disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only complete lines are handled. A partial line stays buffered until its newline
            // arrives, and replies go out in command order.
            while (socket->canReadLine()) {
                const QString line = QString::fromUtf8(socket->readLine()).trimmed();
                // SkipEmptyParts makes runs of spaces act as one separator, and makes a blank line
                // an empty list, which answers "error empty".
                socket->write((Handle(line.split(' ', Qt::SkipEmptyParts)) + "\n").toUtf8());
            }
            socket->flush();
        });
    }
}

MWindow* AutomationServer::WindowOf(const QString& caption) const {
    // "main" always means the dialog this server was built with; other names are looked up by
    // caption.
    if (caption == "main") return &window_;
    return Manager::FindWindow(caption);
}

QString AutomationServer::Handle(const QStringList& w) {
    if (w.isEmpty()) return "error empty";
    const QString& cmd = w[0];
    if (cmd == "ping") return "ok";
    if (cmd == "state") {
        const DeviceState s = window_.ShownDeviceState();
        return QString(
                   "tab=%1 present=%2 matched=%3 mode=%4 jobs=%5 visible=%6 enabled=%7 device_type=%8 run=%9 "
                   "dropped=%10 denied=%11 minimised=%12 last_job=%13")
            .arg(window_.CurrentTabId())
            .arg(Flag(s.present), Flag(s.matched))
            .arg(s.connection_mode)
            .arg(window_.CountQueuedJobs())
            .arg(Flag(window_.IsWindowVisible()), Flag(window_.IsWindowEnabled()))
            .arg(window_.Model()->device_type)
            .arg(window_.JobsRun())
            .arg(window_.JobsDropped())
            .arg(Flag(s.access_denied), Flag(window_.GetSafeHwnd()->isMinimized()))
            .arg(window_.Device().Worker().LastJob());
    }
    if (cmd == "windows") {
        QStringList names;
        // Spaces in captions become "_", so the space-separated reply splits back into one name
        // per window.
        for (MWindow* win : Manager::Windows()) names << win->GetCaption().replace(' ', '_');
        return names.join(' ');
    }
    if (cmd == "tray") {
        NotifyIcon* tray = window_.Tray();
        return QString("added=%1 available=%2 tip=%3")
            .arg(Flag(tray->IsAdded()), Flag(tray->TrayAvailable()), tray->Tip());
    }
    if (cmd == "platform") return QGuiApplication::platformName();
    if (cmd == "traymessage") return window_.Tray()->LastMessage();
    if (cmd == "popups") {
        KeyboardDlg::ClosePopupWindows();
        return "ok";
    }
    if (cmd == "post" && w.size() == 4) {
        // Base 0 accepts "0x10", "020" and "16" as hex, octal and decimal.
        window_.PostMessage(w[1].toUInt(nullptr, 0), w[2].toULongLong(nullptr, 0), w[3].toLongLong(nullptr, 0));
        return "ok";
    }
    if (cmd == "language" && w.size() == 2) {  // 1033 or 1046: the texts of that language from now on
        LanguageTexts::Current().SetLanguage(w[1].toInt());
        // The language is set at once, while the window applies the new texts when it handles the
        // posted message.
        window_.PostMessage(KeyboardDlg::kMsgApplyLanguage, 0, 0);
        return "ok";
    }
    if (cmd == "push" && w.size() == 2) {  // a device job, as a page would queue it
        window_.Push(w[1].toInt());
        return "ok";
    }
    if (cmd == "msgbox" && w.size() == 4) {  // kind, title text, body text
        const int kind = w[1].toInt();
        // The title and body words are text ids, looked up through UiText.
        const QString title = UiText(w[2].toInt()), body = UiText(w[3].toInt());
        // The result stays -1 while the box is open; "lastbox" reports it until the box returns.
        last_box_result_ = -1;
        QTimer::singleShot(
            0, this, [this, kind, title, body] { last_box_result_ = ShowMessageBox(&window_, title, body, kind); });
        return "ok";
    }
    if (cmd == "lastbox") return QString::number(last_box_result_);
    if (cmd == "filedialog" && w.size() >= 2) {  // <path> | cancel: answers the open file dialog
        QFileDialog* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(top); d && d->isVisible()) dialog = d;
        if (!dialog) return "error no file dialog";
        const QString path = w.mid(1).join(' ');
        Later(dialog, [dialog, path] {
            if (path == "cancel") {
                // The dialog's slot is invoked by name, so the dialog closes as if cancelled.
                QMetaObject::invokeMethod(dialog, "reject");
                return;
            }
            // As the user types a whole path into the name field and presses Enter: typing lets
            // go of a file selected in the list (the suggested name), which setText alone does not.
            for (auto* view : dialog->findChildren<QAbstractItemView*>())
                if (view->selectionModel()) view->selectionModel()->clearSelection();
            // The name field is found by its object name. If it is missing, the dialog is accepted
            // with what it already holds.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(path);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        return "ok";
    }
    if (cmd == "menu" && w.size() == 2) {  // chooses an item of the open menu by index
        // The open menu is the window with the caption "Menu Window"; the cast rejects any other
        // kind.
        auto* menu = dynamic_cast<MenuWnd*>(Manager::FindWindow("Menu Window"));
        if (!menu) return "error no menu";
        const int index = w[1].toInt();
        Later(menu->GetSafeHwnd(), [menu, index] { menu->ChooseIndex(index); });
        return "ok";
    }
    if (cmd == "remap")
        return QString("applies=%1 profile=%2 entries=%3 connected=%4 settled=%5")
            .arg(window_.RemapSlot().Applies())
            .arg(window_.RemapSlot().LastProfile())
            .arg(window_.KeyFilterEntries())
            .arg(Flag(window_.KeyFilterConnected()))
            .arg(Flag(window_.KeyFilterSettled()));
    if (cmd == "screen" && w.size() == 2) {  // the screen under the main window, with what is over it
        // frameGeometry includes the title bar. Grabbing that area of the whole screen also
        // captures windows lying over it, unlike "grab" below.
        const QRect area = window_.GetSafeHwnd()->frameGeometry();
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen && screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(w[1], "PNG")
                   ? "ok"
                   : "error grab";
    }
    if (cmd == "waitdlg") {
        QTimer::singleShot(0, this, [this] { ShowWaitDialog(&window_); });
        return "ok";
    }
    // The rest name a window: "main" or a caption.
    if (w.size() < 2) return "error usage";
    MWindow* win = WindowOf(w[1]);
    if (!win) return "error no window " + w[1];
    // The window, wmclose, active and grab commands work on any window; the commands after them
    // need a dialog.
    auto* dialog = dynamic_cast<MDialog*>(win);
    if (cmd == "window")
        return QString("visible=%1 enabled=%2")
            .arg(Flag(win->GetSafeHwnd()->isVisible()), Flag(win->IsWindowEnabled()));
    if (cmd == "wmclose") {  // as the window manager closes a window (title bar, Alt+F4)
        // close() sends a close event, so the window's own close handling runs as for a title bar
        // close.
        QTimer::singleShot(0, win->GetSafeHwnd(), [win] { win->GetSafeHwnd()->close(); });
        return "ok";
    }
    if (cmd == "active") {  // whether the window has the keyboard focus, as typing needs
        QWidget* widget = win->GetSafeHwnd();
        return widget && widget->isActiveWindow() ? "1" : "0";
    }
    if (cmd == "grab" && w.size() == 3) {
        QWidget* widget = win->GetSafeHwnd();
        return widget && widget->grab().save(w[2], "PNG") ? "ok" : "error grab";
    }
    if (!dialog || w.size() < 3) return "error usage";
    // The third word is the control's numeric id within the dialog.
    MControl* control = dialog->GetControl(w[2].toInt());
    if (!control) return "error no control " + w[2];
    if (cmd == "control") {
        auto* font = dynamic_cast<MControlFont*>(control);
        // The tooltip comes before "|" and the title after it. Line breaks in the title become
        // "\n", so the reply stays one line.
        return QString("shown=%1 visible=%2 enabled=%3 checked=%4 tooltip=%5|title=%6")
            .arg(Flag(control->IsShown()), Flag(control->IsVisible()), Flag(control->IsEnabled()),
                 Flag(control->GetCheck()), control->GetTooltip(),
                 font ? QString(font->GetTitle()).replace(QLatin1Char('\n'), QLatin1String("\\n")) : QString());
    }
    if (cmd == "upgrade") {  // an update button's state
        auto* button = dynamic_cast<UpgradeButton*>(control);
        return button ? QString("status=%1").arg(button->GetUpgradeStatus()) : "error not an update button";
    }
    if (cmd == "click") {
        // Without a fourth word, the click lands at the control's centre.
        QPoint at = control->rect().center();
        if (w.size() == 4) {  // an item of a tab column or a device card
            if (auto* tabs = dynamic_cast<MTabCtrl*>(control)) {
                TabItemInfo info;
                if (!tabs->GetItemInfo(w[3].toInt(), &info) || info.rect.IsEmpty()) return "error no tab item";
                // Tab item rectangles are in dialog coordinates, so they are mapped through screen
                // coordinates into the control's. For example, an item centred at (100,40) in a
                // control placed at (80,30) gives (20,10).
                at = control->mapFromGlobal(dialog->GetSafeHwnd()->mapToGlobal(info.rect.ToQRect().center()));
            } else if (auto* devices = dynamic_cast<CDeviceCtrl*>(control)) {
                // Card rectangles are already in the control's coordinates.
                at = devices->CardRect(w[3].toInt()).center();
            }
        }
        // Later, so that a modal dialog the click opens does not hold this reply.
        QTimer::singleShot(0, control, [control, at] { ClickAt(control, at); });
        return "ok";
    }
    // Commands specific to a control type come before the tab listing.
    if (QString answer = HandleItems(w, control); !answer.isEmpty()) return answer;
    if (cmd == "tabs") {
        auto* tabs = dynamic_cast<MTabCtrl*>(control);
        if (!tabs) return "error not a tab column";
        QStringList items;
        for (int i = 0; i < tabs->GetItemCount(); ++i) {
            const int id = tabs->GetItemID(i);
            // Visibility is looked up by item id, not by position.
            items << QString("%1:%2").arg(id).arg(Flag(tabs->IsItemVisible(id)));
        }
        // For example, "current=3 1:1 3:1 5:0".
        return QString("current=%1 ").arg(tabs->GetCurItemID()) + items.join(' ');
    }
    return "error unknown command";
}

}  // namespace kv
