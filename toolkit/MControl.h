#pragma once
// Base of every control: a child widget of a dialog, placed in the dialog's client
// coordinates, addressed by its id, notifying the dialog through OnMessage. Controls that
// take no mouse input pass presses on to the dialog, so those areas drag the window.
#include "toolkit/MRender.h"
#include "toolkit/Types.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace kv {

class MDialog;

class MControl : public QWidget {
public:
    MControl(MDialog* dialog, int id, QWidget* parent);
    ~MControl() override;

    int GetID() const { return m_id; }
    const QString& GetClassName() const { return m_className; }
    MDialog* GetDialog() const { return m_dialog; }
    MControl* GetParentControl() const { return m_parentControl; }

    // Client coordinates of the dialog, also for controls inside a container. A control
    // with an empty rectangle is never shown.
    virtual void SetRect(const Rect& rect);
    Rect GetRect() const { return m_rect; }

    void SetVisible(bool visible);
    bool IsVisible() const { return m_visibleFlag; }  // own flag; shown also needs rect and parent
    bool IsShown() const;
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return isEnabled(); }
    void SetTooltip(const QString& text);
    QString GetTooltip() const { return toolTip(); }
    void UpdateControl() { update(); }

    // The control's colour as 0xAARRGGBB: the fill of areas, the text of text controls.
    virtual void SetColor(std::uint32_t argb);
    QColor GetColor() const { return m_color; }
    bool HasColor() const { return m_hasColor; }

    // Skin image relative to the skin folder, cut into `states` frames side by side.
    virtual void SetSkin(const QString& image, int states = 1);
    const QString& GetSkin() const { return m_skin; }
    int GetSkinStates() const { return m_skinStates; }

    // Group name for radio and colour buttons: one checked member per group and dialog.
    void SetGroup(const QString& group) { m_group = group; }
    const QString& GetGroup() const { return m_group; }

    // Checkable controls (radio, check and colour buttons). Checking a member of a group
    // unchecks the other members of that group in the dialog.
    virtual void SetCheck(bool check) { (void)check; }
    virtual bool GetCheck() const { return false; }

    // Animation ticks from the dialog's SetMTimer go to OnMTimer while registered.
    void AddMTimer();
    void RemoveMTimer();
    virtual void OnMTimer() {}

    // Sends OnMessage(id, event, param, lParam) to the owning dialog; its result, or 0.
    int Notify(unsigned event, unsigned param = 0, LParam lParam = 0);

    // Containers create their children through the dialog, with themselves as parent.
    virtual bool IsContainer() const { return false; }
    MControl* CreateControl(const QString& className, int id, const Rect& rect = {}, const QString& text = {},
                            bool visible = true, bool enabled = true);
    const std::vector<MControl*>& Children() const { return m_children; }

protected:
    // 0 normal, 1 hover, 2 pressed, 3 disabled: the frame of a 4-frame strip.
    int StateIndex() const;
    bool IsHovered() const { return m_hover; }
    bool IsPressed() const { return m_pressed; }
    void SetPressed(bool pressed);
    // Draws frame `index` of the control's skin; false when it has none.
    bool DrawSkin(QPainter& painter, const QRectF& target, int index, SkinFit fit = SkinFit::Stretch,
                  qreal corner = 0) const;
    // The image for the painter's device: the double-size one on high-density targets.
    static QPixmap SkinImage(const QString& name, const QPainter& painter);

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class MDialog;
    void ApplyShown();
    void Detach() { m_dialog = nullptr; }

    MDialog* m_dialog;
    int m_id;
    QString m_className;
    MControl* m_parentControl = nullptr;
    std::vector<MControl*> m_children;
    Rect m_rect;
    bool m_visibleFlag = true;
    QColor m_color;
    bool m_hasColor = false;
    QString m_skin;
    int m_skinStates = 1;
    QString m_group;
    bool m_hover = false;
    bool m_pressed = false;
};

}  // namespace kv
