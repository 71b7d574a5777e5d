#pragma once
// A frameless top-level window with its own message queue. Messages posted or sent from
// any thread are delivered on the UI thread to OnWindowMessage, in the order they were
// posted. The window registers itself with its caption while it exists.
#include "toolkit/Types.h"

#include <QIcon>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QEventLoop;
class QObject;
class QPainter;
class QTimer;
class QWidget;
class QMouseEvent;

namespace kv {

class WindowWidget;
class WindowPump;

class MWindow {
public:
    MWindow();
    virtual ~MWindow();
    MWindow(const MWindow&) = delete;
    MWindow& operator=(const MWindow&) = delete;

    // Makes the window (hidden until ShowWindow or ShowModal) with the rectangle in screen
    // coordinates. The owner, when given, stays below it and is blocked while it is modal.
    // kExToolWindow keeps it out of the task bar, kExTopMost keeps it above others.
    virtual bool Create(MWindow* owner, const QString& caption, unsigned style, unsigned exStyle, const Rect& rect);
    bool IsWindow() const { return m_created.load(); }

    // Centres over the reference window, else over the owner when it is shown, else on the screen.
    void CenterWindow(MWindow* reference = nullptr);

    // Shows the window and runs a nested event loop until EndModal; returns its result.
    // Returns -1 when the window does not exist.
    int ShowModal(int showCommand = sw::kShow);
    bool IsModal() const { return m_loop != nullptr; }
    // Ends the modal loop with the result; safe from any thread. Called before ShowModal
    // started, the next ShowModal returns this result at once, so an early dismissal is
    // never lost.
    void EndModal(int result);

    // These may be called from any thread; off the UI thread they are queued to it.
    bool ShowWindow(int command);
    bool EnableWindow(bool enable);  // returns whether the window was disabled before
    void DestroyWindow();

    bool IsWindowEnabled() const { return m_enabled.load(); }
    bool IsWindowVisible() const;
    bool SetWindowPos(int insertAfter, int x, int y, int cx, int cy, unsigned flags);
    Rect GetWindowRect() const;  // screen coordinates
    Rect GetClientRect() const;  // (0, 0, width, height)
    void OnMinimize();

    // Icon from a resource id (the program icon of the skin) or a file.
    void SetIcon(int resourceId);
    void SetIcon(const QIcon& icon);

    QWidget* GetSafeHwnd() const;
    MWindow* GetOwner() const { return m_owner; }
    QString GetCaption() const { return m_caption; }
    void ReleaseCapture();

    // Window timers delivered to OnTimer on the UI thread.
    void SetTimer(unsigned id, unsigned elapseMs);
    void KillTimer(unsigned id);

    // Thread-safe. Post returns false when the window does not exist.
    bool PostMessage(unsigned message, WParam wParam = 0, LParam lParam = 0);
    // Posts a message that carries a text (a device path, say), with lParam 0.
    bool PostMessage(unsigned message, WParam wParam, std::string text);
    // While OnWindowMessage handles a posted message: the text it carries (empty if none).
    const std::string& MessageText() const;
    // Runs OnWindowMessage on the UI thread and returns its result; from another thread
    // the caller blocks until the UI thread has handled it.
    LResult SendMessage(unsigned message, WParam wParam = 0, LParam lParam = 0);

    // Starts moving the window with the mouse (the left button must be down).
    void StartDrag();

    // True on the thread that runs the windows.
    static bool IsUiThread();

protected:
    // Default handling: kClose ends a modal loop with wParam as result, or hides the
    // window; kNcLButtonDown with kHtCaption starts a drag.
    virtual LResult OnWindowMessage(unsigned message, WParam wParam, LParam lParam);
    virtual void OnTimer(unsigned id);
    virtual int OnDestroy();

    // Hooks for derived window kinds, all on the UI thread.
    virtual void OnWindowCreated(const Rect& client);
    virtual void OnResized(const Rect& client);
    virtual void PaintWindow(QPainter& painter, const QRect& area);
    virtual void OnMousePress(QMouseEvent* event);
    virtual void OnShown();
    // The window's widget is going away (destroyed, or the object itself is deleted).
    virtual void OnWidgetReleased() {}

    WindowWidget* Widget() const;
    // Runs fn on the UI thread: at once when already there, else queued.
    void RunOnUi(std::function<void()> fn);

private:
    friend class WindowWidget;
    friend class WindowPump;
    void EndModalNow(int result);
    void WidgetGone();
    void SetInputBlocked(bool blocked);
    void ContinueDrag(QMouseEvent* event);
    void FinishDrag();

    QPointer<WindowWidget> m_widget;
    std::unique_ptr<WindowPump> m_pump;
    QWidget* m_blocker = nullptr;  // eats input while the window is disabled
    MWindow* m_owner = nullptr;
    QString m_caption;
    unsigned m_style = 0;
    unsigned m_exStyle = 0;
    std::atomic<bool> m_created{false};
    std::atomic<bool> m_enabled{true};
    QEventLoop* m_loop = nullptr;
    int m_modalResult = 0;
    bool m_pendingEnd = false;
    int m_pendingResult = 0;
    std::map<unsigned, QTimer*> m_timers;
    bool m_dragging = false;
    QPoint m_dragOffset;
    QPoint m_lastPress;                          // screen position of the last left press on the window
    const std::string* m_messageText = nullptr;  // of the posted message being handled
};

}  // namespace kv
