#pragma once
// A skinned dialog: builds its controls in InitUI, places them in UISize, and receives
// every control notification in OnMessage(id, event, param, lParam).
#include "toolkit/MWindow.h"

#include <QColor>
#include <QString>

#include <map>
#include <vector>

namespace kv {

class MControl;
class CArea;

class MDialog : public MWindow {
public:
    MDialog();
    ~MDialog() override;

    // Creates the window, then runs InitUI and UISize with the client rectangle, then
    // OnInitDialog.
    bool Create(MWindow* owner, const QString& caption, unsigned style, unsigned exStyle, const Rect& rect) override;

    // Creates a control by class name ("MButton", "MTabCtrl", ...). `parent` is a
    // container control or none. The rectangle is in client coordinates. Returns none for
    // an unknown class name.
    MControl* CreateControl(const QString& className, int id, const Rect& rect = {}, const QString& text = {},
                            bool visible = true, bool enabled = true, MControl* parent = nullptr);
    CArea* CreateArea(int id, const Rect& rect = {}, MControl* parent = nullptr);
    template <class T>
    T* CreateControlAs(const QString& className, int id, const Rect& rect = {}, const QString& text = {},
                       MControl* parent = nullptr) {
        return dynamic_cast<T*>(CreateControl(className, id, rect, text, true, true, parent));
    }

    MControl* GetControl(int id) const;
    template <class T>
    T* GetControlAs(int id) const {
        return dynamic_cast<T*>(GetControl(id));
    }
    // Every control in creation order.
    const std::vector<MControl*>& Controls() const { return m_order; }

    // End ShowModal with 1 (OK) or 2 (cancel); safe from any thread.
    void DoOK() { EndModal(1); }
    void DoCancel() { EndModal(2); }

    // Animation timer driving the controls registered with AddMTimer.
    void SetMTimer(int intervalMs);
    // Presses on free parts of the window drag it.
    void EnableWndDrag(bool enable) { m_dragEnabled = enable; }
    bool IsWndDragEnabled() const { return m_dragEnabled; }
    // A rounded, borderless-looking panel.
    void SetLayeredWindow(bool layered);
    // Background image drawn over the background colour; see SetBackMode.
    void LoadBKImage(const QString& image);
    // Mode 0 stretches the background image; mode 1 keeps corners of `value` pixels.
    void SetBackMode(int mode, int value);
    // Vertical gradient from top to bottom colour (0xAARRGGBB each).
    void SetBackColor(std::uint32_t top, std::uint32_t bottom);
    void SetFocusControl(int id);

    // Unchecks the other checked members of the control's group.
    void CheckGroupMember(MControl* checked);

protected:
    virtual int OnInitDialog() { return 1; }
    virtual void InitUI(const Rect& client) { (void)client; }
    virtual void UISize(const Rect& client) { (void)client; }
    virtual int OnMessage(unsigned id, unsigned event, unsigned param, LParam lParam);
    // A left press on a free part of the window; by default starts a drag when enabled.
    virtual int OnLButtonDown(unsigned flags, QPoint point);
    int OnDestroy() override;
    // The program's dialogs add this: release what they own and destroy the window.
    virtual void DestroyDialog() { DestroyWindow(); }

    void OnWindowCreated(const Rect& client) override;
    void OnResized(const Rect& client) override;
    void PaintWindow(QPainter& painter, const QRect& area) override;
    void OnMousePress(QMouseEvent* event) override;
    void OnWidgetReleased() override;

private:
    friend class MControl;
    int Dispatch(MControl* control, unsigned event, unsigned param, LParam lParam);
    void RegisterMTimer(MControl* control, bool on);
    void ForgetControl(MControl* control);
    void UpdateMask();

    std::map<int, MControl*> m_controls;
    std::vector<MControl*> m_order;
    std::vector<MControl*> m_animated;
    QTimer* m_mtimer = nullptr;
    int m_mtimerInterval = 0;
    bool m_dragEnabled = false;
    bool m_layered = false;
    bool m_building = false;
    QString m_bkImage;
    int m_backMode = 0;
    int m_backValue = 0;
    QColor m_backTop;
    QColor m_backBottom;
};

}  // namespace kv
