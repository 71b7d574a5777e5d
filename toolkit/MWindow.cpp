/*
 * Implements top-level windows on Qt. MWindow owns a WindowWidget, which is the visible frameless
 * widget, and a WindowPump, a QObject kept on the application thread. The pump receives posted
 * messages, queued calls and timer ticks, so off-thread calls run OnWindowMessage and the other
 * hooks on the UI thread. The widget forwards painting, mouse, resize, show and close to MWindow's
 * virtual hooks. A hidden InputBlocker child covers the client area while the window is disabled.
 * ShowModal runs a nested QEventLoop that EndModal, a close or DestroyWindow exits.
 */
#include "toolkit/MWindow.h"

#include "toolkit/MRender.h"
#include "toolkit/Manager.h"
#include "toolkit/WindowWidget.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

namespace kv {

namespace {

// Registered once per process; the pump tells its message events from other events by this type.
const QEvent::Type kMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

struct MessageEvent : QEvent {
    MessageEvent(unsigned m, WParam w, LParam l) : QEvent(kMessageEventType), message(m), wParam(w), lParam(l) {}
    // A text-carrying message sets has_text, so the handler can tell an empty text from no text.
    MessageEvent(unsigned m, WParam w, std::string t)
        : QEvent(kMessageEventType), message(m), wParam(w), lParam(0), text(std::move(t)), has_text(true) {}
    unsigned message;
    WParam wParam;
    LParam lParam;
    std::string text;
    bool has_text = false;
};

// Eats mouse and key input over a disabled window without changing how it looks.
class InputBlocker : public QWidget {
public:
    // Without a system background the blocker paints nothing, so the window looks unchanged while
    // its input is eaten. Strong focus lets it take the keyboard away from the controls; it stays
    // hidden until SetInputBlocked(true).
    explicit InputBlocker(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        hide();
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }
    void keyPressEvent(QKeyEvent* e) override { e->accept(); }
};

}  // namespace

// Lives on the UI thread for the whole life of its window and receives its messages.
class WindowPump : public QObject {
public:
    explicit WindowPump(MWindow* owner) : m_owner(owner) {
        // A pump made on a worker thread is moved to the application thread, so the events and
        // timers it receives are handled there.
        if (QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread()) {
            moveToThread(QCoreApplication::instance()->thread());
        }
    }

    bool event(QEvent* e) override {
        if (e->type() == kMessageEventType) {
            auto* m = static_cast<MessageEvent*>(e);
            static const std::string kNoText;
            // The pointer is swapped, not set, because the handler can run a nested loop, such as
            // ShowModal, that handles further posted messages. Restoring outer afterwards makes
            // MessageText again report the outer message's text.
            const std::string* outer = std::exchange(m_owner->m_messageText, m->has_text ? &m->text : &kNoText);
            m_owner->OnWindowMessage(m->message, m->wParam, m->lParam);
            m_owner->m_messageText = outer;
            return true;
        }
        return QObject::event(e);
    }

private:
    MWindow* m_owner;
};

WindowWidget::WindowWidget(MWindow* owner) : m_owner(owner) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(false);
}

WindowWidget::~WindowWidget() {
    // m_owner is the MWindow behind this widget, not the owner window. It is told when the widget
    // is destroyed while still attached.
    if (m_owner) {
        m_owner->WidgetGone();
    }
}

void WindowWidget::paintEvent(QPaintEvent* event) {
    if (!m_owner) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    m_owner->PaintWindow(p, event->rect());
}

void WindowWidget::mousePressEvent(QMouseEvent* event) {
    if (m_owner) {
        if (event->button() == Qt::LeftButton) {
            // Only the left press is kept, because StartDrag's fallback computes its offset from
            // it.
            m_owner->m_lastPress = event->globalPosition().toPoint();
        }
        m_owner->OnMousePress(event);
    }
}

void WindowWidget::mouseMoveEvent(QMouseEvent* event) {
    if (m_owner) {
        m_owner->ContinueDrag(event);
    }
    // Mouse tracking is off from the constructor, so this repaint happens only where it was turned
    // on later.
    if (hasMouseTracking()) {
        update();  // pop-ups follow the pointer with their highlight
    }
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (m_owner && event->button() == Qt::LeftButton) {
        m_owner->FinishDrag();
    }
}

void WindowWidget::resizeEvent(QResizeEvent*) {
    if (m_owner) {
        if (m_owner->m_blocker) {
            m_owner->m_blocker->setGeometry(rect());
        }
        m_owner->OnResized(m_owner->GetClientRect());
    }
}

void WindowWidget::closeEvent(QCloseEvent* event) {
    // A close from the window manager goes through the window's own handling, as a cancel.
    event->ignore();
    if (m_owner) {
        m_owner->SendMessage(msg::kClose, 2, 0);
    }
}

void WindowWidget::showEvent(QShowEvent*) {
    if (m_owner) {
        m_owner->OnShown();
    }
}

// The pump exists from construction, so RunOnUi and SendMessage have a receiver even before
// Create.
MWindow::MWindow() : m_pump(std::make_unique<WindowPump>(this)) {}

MWindow::~MWindow() {
    // Derived parts are gone already; their release ran in their own destructor.
    Manager::UnregisterWindow(this);
    m_created = false;
    // Timers are children of the pump but are deleted here, before the widget, so none can fire
    // into this half-destroyed object.
    for (auto& [id, timer] : m_timers) {
        delete timer;
    }
    m_timers.clear();
    if (m_widget) {
        m_widget->Detach();
        // Deleted at once rather than with deleteLater, since this object will not be there when a
        // deferred deletion runs.
        delete m_widget.data();
    }
    // The pump goes last; Qt discards events still posted to a receiver that is destroyed.
    m_pump.reset();
}

bool MWindow::IsUiThread() {
    auto* app = QCoreApplication::instance();
    // This is false when no application object exists yet.
    return app && QThread::currentThread() == app->thread();
}

void MWindow::RunOnUi(std::function<void()> fn) {
    if (IsUiThread()) {
        fn();
    } else {
        // The pump lives on the UI thread, so a queued call runs there later. The caller returns
        // first, and this object must still exist when fn runs.
        QMetaObject::invokeMethod(m_pump.get(), std::move(fn), Qt::QueuedConnection);
    }
}

namespace {

// Tooltips in the dark look, set once for the process.
void StyleToolTips() {
    static bool done = false;
    // Only a QApplication has tooltips. With a plain QCoreApplication, done stays false and a
    // later call tries again.
    if (done || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return;
    }
    done = true;
    QPalette tip = QToolTip::palette();
    tip.setColor(QPalette::ToolTipBase, QColor(0x22, 0x29, 0x31));
    tip.setColor(QPalette::ToolTipText, QColor(0xe6, 0xed, 0xf3));
    tip.setColor(QPalette::Window, QColor(0x22, 0x29, 0x31));
    tip.setColor(QPalette::WindowText, QColor(0xe6, 0xed, 0xf3));
    QToolTip::setPalette(tip);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QToolTip::setFont(font);
}

}  // namespace

bool MWindow::Create(MWindow* owner, const QString& caption, unsigned style, unsigned exStyle, const Rect& rect) {
    // A window already made is not made again; Create returns false.
    if (m_widget) {
        return false;
    }
    StyleToolTips();
    m_owner = owner;
    m_caption = caption;
    m_style = style;
    m_exStyle = exStyle;
    m_enabled = true;
    m_pendingEnd = false;

    auto* w = new WindowWidget(this);
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (exStyle & ws::kExToolWindow) {
        flags |= Qt::Tool;
    }
    if (exStyle & ws::kExTopMost) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    w->setWindowFlags(flags);
    w->setWindowTitle(caption);
    w->setGeometry(rect.ToQRect());
    m_widget = w;
    // The blocker is made hidden and sized to the client area, and it is raised only while the
    // window is disabled.
    m_blocker = new InputBlocker(w);
    m_blocker->setGeometry(w->rect());
    m_created = true;
    Manager::RegisterWindow(this);

    // The content is built before the native window exists, so attributes it sets on widgets take
    // effect when winId creates it.
    OnWindowCreated(GetClientRect());

    // The native window is made only now, after the content chose its attributes.
    w->winId();
    if (owner && owner->m_widget) {
        owner->m_widget->winId();
        if (w->windowHandle() && owner->m_widget->windowHandle()) {
            // The transient parent lets the window manager keep this window above its owner and
            // centre modality on it.
            w->windowHandle()->setTransientParent(owner->m_widget->windowHandle());
        }
    }
    return true;
}

void MWindow::CenterWindow(MWindow* reference) {
    if (!m_widget) {
        return;
    }
    QRect area;
    // A window whose reference or owner is hidden or gone is centred on its screen, or on the
    // primary screen.
    MWindow* ref = reference ? reference : m_owner;
    if (ref && ref->m_widget && ref->m_widget->isVisible()) {
        area = ref->m_widget->geometry();
    } else {
        QScreen* screen = m_widget->screen() ? m_widget->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            area = screen->availableGeometry();
        }
    }
    if (area.isEmpty()) {
        return;
    }
    QRect g = m_widget->geometry();
    g.moveCenter(area.center());
    // Keep it on the screen, the top-left corner (caption and close button) above all.
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        const QRect avail = screen->availableGeometry();
        // Each axis is clamped so the window fits, with the top-left corner winning when it
        // cannot. On a screen with left 0 and right 1919, a 400-wide window at left 1700 moves to
        // 1520 and one at -50 to 0. A 2000-wide one gets min(left, -80) and then max(0, ...),
        // which is 0.
        g.moveLeft(std::max(avail.left(), std::min(g.left(), avail.right() + 1 - g.width())));
        g.moveTop(std::max(avail.top(), std::min(g.top(), avail.bottom() + 1 - g.height())));
    }
    m_widget->move(g.topLeft());
}

int MWindow::ShowModal(int showCommand) {
    if (!m_widget) {
        return -1;
    }
    // Let queued calls from other threads (an early EndModal) land first.
    QCoreApplication::sendPostedEvents(m_pump.get());
    if (m_pendingEnd) {
        m_pendingEnd = false;
        return m_pendingResult;
    }
    if (m_owner) {
        // Window modality blocks only the owner chain; a window without an owner blocks nothing.
        m_widget->setWindowModality(Qt::WindowModal);
    }
    // A modal loop over a hidden window could never be closed by the user, so kHide is shown as
    // kShow.
    ShowWindow(showCommand == sw::kHide ? sw::kShow : showCommand);
    QEventLoop loop;
    m_loop = &loop;
    // The result is reset here, so a loop left by DestroyWindow, which sets no result, returns 0.
    m_modalResult = 0;
    loop.exec(QEventLoop::DialogExec);
    m_loop = nullptr;
    // DestroyWindow may have cleared m_widget while the loop ran.
    if (m_widget) {
        m_widget->hide();
        m_widget->setWindowModality(Qt::NonModal);
    }
    return m_modalResult;
}

void MWindow::EndModal(int result) {
    RunOnUi([this, result] { EndModalNow(result); });
}

void MWindow::EndModalNow(int result) {
    // The loop exits only after the current handler returns; ShowModal then hides the window and
    // returns m_modalResult.
    if (m_loop) {
        m_modalResult = result;
        m_loop->exit(0);
    } else {
        m_pendingEnd = true;
        m_pendingResult = result;
    }
}

bool MWindow::ShowWindow(int command) {
    // Read before the change, and on the caller's thread. Off the UI thread IsWindowVisible
    // reports false, so that is what is returned there.
    const bool wasVisible = IsWindowVisible();
    RunOnUi([this, command] {
        if (!m_widget) {
            return;
        }
        switch (command) {
            case sw::kHide: m_widget->hide(); break;
            case sw::kShowMinimized:
            case sw::kMinimize: m_widget->showMinimized(); break;
            case sw::kShowMaximized: m_widget->showMaximized(); break;
            case sw::kShowNormal:
            case sw::kRestore:
                m_widget->showNormal();
                m_widget->raise();
                m_widget->activateWindow();
                break;
            case sw::kShowNoActivate:
                // The attribute is on only for this show, so later plain shows activate the window
                // again.
                m_widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
                m_widget->show();
                m_widget->setAttribute(Qt::WA_ShowWithoutActivating, false);
                break;
            default:
                m_widget->show();
                m_widget->raise();
                m_widget->activateWindow();
                break;
        }
    });
    return wasVisible;
}

// m_created is atomic and is read first; the widget itself is only touched on the UI thread.
bool MWindow::IsWindowVisible() const { return m_created.load() && IsUiThread() && m_widget && m_widget->isVisible(); }

bool MWindow::EnableWindow(bool enable) {
    // The exchange returns the previous state, so a window that was enabled returns false and one
    // that was disabled returns true.
    const bool wasDisabled = !m_enabled.exchange(enable);
    RunOnUi([this, enable] { SetInputBlocked(!enable); });
    return wasDisabled;
}

void MWindow::SetInputBlocked(bool blocked) {
    if (!m_blocker) {
        return;
    }
    if (blocked) {
        m_blocker->setGeometry(m_widget ? m_widget->rect() : QRect());
        m_blocker->show();
        // Raising it above every child covers the controls; taking the focus sends key presses to
        // the blocker too.
        m_blocker->raise();
        m_blocker->setFocus();
    } else {
        m_blocker->hide();
    }
}

void MWindow::DestroyWindow() {
    RunOnUi([this] {
        if (!m_widget) {
            return;
        }
        // Hooks run first, while the widget is still attached, so derived code can still reach it.
        OnDestroy();
        OnWidgetReleased();
        Manager::UnregisterWindow(this);
        m_created = false;
        for (auto& [id, timer] : m_timers) {
            delete timer;
        }
        m_timers.clear();
        if (m_loop) {
            // A modal loop still running is left, and ShowModal returns whatever result was set, 0
            // by default.
            m_loop->exit(0);
        }
        WindowWidget* w = m_widget.data();
        w->Detach();
        w->hide();
        m_widget = nullptr;
        m_blocker = nullptr;
        // Deferred: this may run inside one of the widget's own event handlers.
        w->deleteLater();
    });
}

void MWindow::WidgetGone() {
    // Runs when the widget is destroyed while still attached; m_blocker was its child and goes
    // with it, so only the pointer is cleared.
    OnWidgetReleased();
    Manager::UnregisterWindow(this);
    m_created = false;
    m_blocker = nullptr;
}

bool MWindow::SetWindowPos(int insertAfter, int x, int y, int cx, int cy, unsigned flags) {
    if (!m_widget) {
        return false;
    }
    if (!(flags & swp::kNoZOrder)) {
        // Only kTopMost and kNoTopMost change the stays-on-top flag, and only when it differs from
        // the current one.
        if (insertAfter == swp::kTopMost || insertAfter == swp::kNoTopMost) {
            const bool top = insertAfter == swp::kTopMost;
            if (m_widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != top) {
                const bool vis = m_widget->isVisible();
                m_widget->setWindowFlag(Qt::WindowStaysOnTopHint, top);
                if (vis) {
                    m_widget->show();  // changing flags hides the window
                }
            }
        }
        // Any insertAfter other than kBottom raises the window, as long as kNoZOrder is not set.
        if (insertAfter == swp::kBottom) {
            m_widget->lower();
        } else {
            m_widget->raise();
        }
    }
    if (!(flags & swp::kNoMove)) {
        m_widget->move(x, y);
    }
    if (!(flags & swp::kNoSize)) {
        m_widget->resize(cx, cy);
    }
    if (flags & swp::kShowWindow) {
        m_widget->show();
    }
    // Hide is checked last, so with both show and hide flags the window ends up hidden.
    if (flags & swp::kHideWindow) {
        m_widget->hide();
    }
    return true;
}

Rect MWindow::GetWindowRect() const { return m_widget ? Rect(m_widget->geometry()) : Rect(); }

Rect MWindow::GetClientRect() const { return m_widget ? Rect(0, 0, m_widget->width(), m_widget->height()) : Rect(); }

void MWindow::OnMinimize() {
    if (m_widget) {
        m_widget->showMinimized();
    }
}

// The id is not used; the program icon is always loaded from the skin folder.
void MWindow::SetIcon(int) { SetIcon(MRender::LoadIconFromFile(Manager::SkinPath(QStringLiteral("Keyvane.ico")))); }

void MWindow::SetIcon(const QIcon& icon) {
    if (m_widget) {
        m_widget->setWindowIcon(icon);
    }
}

QWidget* MWindow::GetSafeHwnd() const { return m_widget.data(); }

WindowWidget* MWindow::Widget() const { return m_widget.data(); }

void MWindow::ReleaseCapture() {
    // This releases whichever widget holds the mouse grab, even one in another window.
    if (QWidget* g = QWidget::mouseGrabber()) {
        g->releaseMouse();
    }
}

void MWindow::SetTimer(unsigned id, unsigned elapseMs) {
    // Setting an id that is already running replaces its timer and restarts the interval.
    KillTimer(id);
    auto* t = new QTimer(m_pump.get());
    t->setInterval(static_cast<int>(elapseMs));
    // With the pump as context, ticks run OnTimer on the pump's thread, the UI thread.
    QObject::connect(t, &QTimer::timeout, m_pump.get(), [this, id] { OnTimer(id); });
    m_timers[id] = t;
    t->start();
}

void MWindow::KillTimer(unsigned id) {
    auto it = m_timers.find(id);
    if (it != m_timers.end()) {
        delete it->second;
        m_timers.erase(it);
    }
}

bool MWindow::PostMessage(unsigned message, WParam wParam, LParam lParam) {
    // Posting before Create or after destruction returns false and drops the message.
    if (!m_created.load()) {
        return false;
    }
    // Posted events to one receiver keep their order.
    QCoreApplication::postEvent(m_pump.get(), new MessageEvent(message, wParam, lParam));
    return true;
}

bool MWindow::PostMessage(unsigned message, WParam wParam, std::string text) {
    if (!m_created.load()) {
        return false;
    }
    QCoreApplication::postEvent(m_pump.get(), new MessageEvent(message, wParam, std::move(text)));
    return true;
}

const std::string& MWindow::MessageText() const {
    static const std::string kNoText;
    // This is empty outside posted-message handling; SendMessage does not change m_messageText.
    return m_messageText ? *m_messageText : kNoText;
}

LResult MWindow::SendMessage(unsigned message, WParam wParam, LParam lParam) {
    // With no application object there is no UI thread to wait for, so the handler runs on the
    // caller's thread.
    if (IsUiThread() || !QCoreApplication::instance()) {
        return OnWindowMessage(message, wParam, lParam);
    }
    LResult result = 0;
    QMetaObject::invokeMethod(
        m_pump.get(), [&] { result = OnWindowMessage(message, wParam, lParam); }, Qt::BlockingQueuedConnection);
    return result;
}

LResult MWindow::OnWindowMessage(unsigned message, WParam wParam, LParam) {
    switch (message) {
        case msg::kClose:
            if (m_loop) {
                // wParam becomes the modal result: the 2 sent by a window-manager close makes
                // ShowModal return 2.
                EndModalNow(static_cast<int>(wParam));
            } else if (m_widget) {
                m_widget->hide();
            }
            return 0;
        case msg::kNcLButtonDown:
            if (static_cast<int>(wParam) == msg::kHtCaption) {
                StartDrag();
            }
            return 0;
        default: return 0;
    }
}

void MWindow::OnTimer(unsigned) {}

int MWindow::OnDestroy() { return 0; }

void MWindow::OnWindowCreated(const Rect&) {}

void MWindow::OnResized(const Rect&) {}

// By default the area to repaint is filled with the dark window colour.
void MWindow::PaintWindow(QPainter& painter, const QRect& area) { painter.fillRect(area, QColor(0x12, 0x15, 0x1a)); }

void MWindow::OnMousePress(QMouseEvent*) {}

void MWindow::OnShown() {}

void MWindow::StartDrag() {
    // A drag only starts while the left button is still held, as when a caption press is handled.
    if (!m_widget || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        return;
    }
    // A window manager move is used when the platform grants one; then no grab or offset is
    // needed.
    if (QWindow* wh = m_widget->windowHandle(); wh && wh->startSystemMove()) {
        return;
    }
    // No window manager move: follow the mouse ourselves.
    m_dragging = true;
    // With a press at (500, 300) on a window at (400, 250) the offset is (100, 50). A pointer at
    // (600, 320) then puts the window at (500, 270).
    m_dragOffset = m_lastPress - m_widget->pos();
    // The grab keeps the move events coming to the widget when the pointer leaves it.
    m_widget->grabMouse();
}

void MWindow::ContinueDrag(QMouseEvent* event) {
    if (m_dragging && m_widget) {
        m_widget->move(event->globalPosition().toPoint() - m_dragOffset);
    }
}

void MWindow::FinishDrag() {
    // Only a drag this window started, by the fallback path, is ended, and only then is the mouse
    // released.
    if (m_dragging && m_widget) {
        m_dragging = false;
        m_widget->releaseMouse();
    }
}

}  // namespace kv
