/*
 * Base control that keeps its dialog, id, rectangle, a visibility flag and links to its MControl
 * parent and children. Whether it is shown is derived: a visible flag, a non-empty rectangle and a
 * shown parent are all needed, and ApplyShown pushes the result down the tree. Hover and pressed
 * flags drive StateIndex, which picks the skin frame. Notify, CreateControl and the timer calls go
 * through the dialog and do nothing without one.
 */
#include "toolkit/MControl.h"

#include "toolkit/ControlFactory.h"
#include "toolkit/MDialog.h"
#include "toolkit/Manager.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace kv {

MControl::MControl(MDialog* dialog, int id, QWidget* parent) : QWidget(parent), m_dialog(dialog), m_id(id) {
    setAttribute(Qt::WA_Hover, false);
    // Hidden until SetRect or SetVisible decide, through ApplyShown, whether it may be shown.
    QWidget::setVisible(false);  // shown once placed
}

MControl::~MControl() {
    // Removes this control from its parent's child list and clears its children's parent links.
    // The children are only unlinked here, not deleted.
    if (m_parentControl) {
        auto& siblings = m_parentControl->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    for (MControl* child : m_children) {
        child->m_parentControl = nullptr;
    }
    if (m_dialog) {
        m_dialog->ForgetControl(this);
    }
}

void MControl::SetRect(const Rect& rect) {
    m_rect = rect;
    // An empty rectangle keeps the old geometry but still hides the control, because IsShown
    // requires a non-empty rectangle.
    if (!rect.IsEmpty()) {
        setGeometry(rect.ToQRect());
    }
    ApplyShown();
}

void MControl::SetVisible(bool visible) {
    m_visibleFlag = visible;
    ApplyShown();
}

bool MControl::IsShown() const {
    if (!m_visibleFlag || m_rect.IsEmpty()) {
        return false;
    }
    // Walks up the parent chain; a control with no parent control counts as shown when its own
    // conditions hold.
    return m_parentControl ? m_parentControl->IsShown() : true;
}

void MControl::ApplyShown() {
    QWidget::setVisible(IsShown());
    for (MControl* child : m_children) {
        // Each child is re-evaluated after this control, so showing a parent also shows the
        // children whose own flag and rectangle allow it.
        child->ApplyShown();
    }
}

void MControl::SetEnabled(bool enabled) {
    setEnabled(enabled);
    for (MControl* child : m_children) {
        // Enabling or disabling is passed to every descendant and overrides their own state.
        child->SetEnabled(enabled);
    }
    update();
}

void MControl::SetTooltip(const QString& text) { setToolTip(text); }

void MControl::SetColor(std::uint32_t argb) {
    m_color = MRender::FromArgb(argb);
    m_hasColor = true;
    update();
}

void MControl::SetSkin(const QString& image, int states) {
    m_skin = image;
    // Counts below 1 are stored as 1, so at least one frame is always assumed.
    m_skinStates = states > 0 ? states : 1;
    update();
}

void MControl::AddMTimer() {
    if (m_dialog) {
        m_dialog->RegisterMTimer(this, true);
    }
}

void MControl::RemoveMTimer() {
    if (m_dialog) {
        m_dialog->RegisterMTimer(this, false);
    }
}

int MControl::Notify(unsigned event, unsigned param, LParam lParam) {
    return m_dialog ? m_dialog->Dispatch(this, event, param, lParam) : 0;
}

MControl* MControl::CreateControl(const QString& className, int id, const Rect& rect, const QString& text, bool visible,
                                  bool enabled) {
    return m_dialog ? m_dialog->CreateControl(className, id, rect, text, visible, enabled, this) : nullptr;
}

int MControl::StateIndex() const {
    if (!isEnabled()) {
        return 3;
    }
    if (m_pressed) {
        return 2;
    }
    return m_hover ? 1 : 0;
}

void MControl::SetPressed(bool pressed) {
    if (m_pressed != pressed) {
        m_pressed = pressed;
        update();
    }
}

QPixmap MControl::SkinImage(const QString& name, const QPainter& painter) {
    // The painter's device pixel ratio selects the skin resolution; it is 1.0 when the painter has
    // no device.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    return Manager::LoadSkin(name, dpr);
}

bool MControl::DrawSkin(QPainter& painter, const QRectF& target, int index, SkinFit fit, qreal corner) const {
    // Returns false without a skin name or when the image does not load, so callers fall back to
    // their vector drawing.
    if (m_skin.isEmpty()) {
        return false;
    }
    const QPixmap image = SkinImage(m_skin, painter);
    if (image.isNull()) {
        return false;
    }
    MRender::DrawFrame(painter, target, image, index, m_skinStates, fit, corner);
    return true;
}

void MControl::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void MControl::leaveEvent(QEvent* event) {
    m_hover = false;
    // Leaving also clears the pressed state, so a press dragged out and released elsewhere does
    // not count as a click.
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void MControl::mousePressEvent(QMouseEvent* event) {
    // Not ours: the dialog treats it as a press on a free area.
    event->ignore();
}

void MControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QWidget::changeEvent(event);
}

}  // namespace kv
