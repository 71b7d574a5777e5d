/*
 * Builds the dialog that owns its controls by id and by creation order, sends their notifications
 * to OnMessage, drives their animation ticks from one shared timer and paints the window
 * background. OnWindowCreated runs InitUI while m_building holds off UISize, and Create calls
 * OnInitDialog only after the window exists. m_controls answers id lookups, m_order keeps every
 * control for group unchecking and detaching, and m_animated lists the tick receivers.
 * ForgetControl and OnWidgetReleased keep these three in step.
 */
#include "toolkit/MDialog.h"

#include "toolkit/CArea.h"
#include "toolkit/ControlFactory.h"
#include "toolkit/MControl.h"
#include "toolkit/MControlFont.h"
#include "toolkit/Manager.h"
#include "toolkit/Theme.h"
#include "toolkit/WindowWidget.h"

#include <QDebug>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>

#include <algorithm>

namespace kv {

namespace {
// One radius for both the window mask and the painted outline, so the two match.
constexpr qreal kLayeredRadius = 12.0;
}

MDialog::MDialog() = default;

// Detaches every control, so controls that outlive the dialog keep no pointer to it.
MDialog::~MDialog() { OnWidgetReleased(); }

bool MDialog::Create(MWindow* owner, const QString& caption, unsigned style, unsigned exStyle, const Rect& rect) {
    if (!MWindow::Create(owner, caption, style, exStyle, rect)) {
        return false;
    }
    OnInitDialog();
    return true;
}

void MDialog::OnWindowCreated(const Rect& client) {
    // Resizes caused while InitUI places controls must not run UISize on a half-built dialog.
    m_building = true;
    InitUI(client);
    m_building = false;
    UpdateMask();
}

void MDialog::OnResized(const Rect& client) {
    UpdateMask();
    if (!m_building) {
        UISize(client);
    }
}

MControl* MDialog::CreateControl(const QString& className, int id, const Rect& rect, const QString& text, bool visible,
                                 bool enabled, MControl* parent) {
    QWidget* host = Widget();
    // With no host widget, before the window exists or after it is released, no control can be
    // made.
    if (!host) {
        return nullptr;
    }
    // Every control's Qt parent is the dialog's widget, also inside a container; the container
    // link is kept apart in m_parentControl and m_children.
    MControl* c = ControlFactory::Create(className, this, id, host);
    if (!c) {
        qWarning("toolkit: unknown control class %s (id %d)", qPrintable(className), id);
        return nullptr;
    }
    c->m_className = className;
    if (parent) {
        c->m_parentControl = parent;
        parent->m_children.push_back(c);
    }
    // With a duplicate id both controls stay in m_order, but the map then points to the newer one.
    if (auto it = m_controls.find(id); it != m_controls.end()) {
        qWarning("toolkit: control id %d used twice; the newer one answers GetControl", id);
    }
    m_controls[id] = c;
    m_order.push_back(c);
    // Only controls derived from MControlFont take the text; other classes ignore it.
    if (!text.isEmpty()) {
        if (auto* f = dynamic_cast<MControlFont*>(c)) {
            f->SetTitle(text);
        }
    }
    c->m_visibleFlag = visible;
    c->SetEnabled(enabled);
    c->SetRect(rect);
    c->raise();  // later controls lie above earlier ones
    return c;
}

CArea* MDialog::CreateArea(int id, const Rect& rect, MControl* parent) {
    return dynamic_cast<CArea*>(CreateControl(QStringLiteral("CArea"), id, rect, {}, true, true, parent));
}

MControl* MDialog::GetControl(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void MDialog::ForgetControl(MControl* control) {
    auto it = m_controls.find(control->GetID());
    // The map entry is removed only if it still points to this control, so the newer holder of a
    // duplicate id keeps its entry.
    if (it != m_controls.end() && it->second == control) {
        m_controls.erase(it);
    }
    m_order.erase(std::remove(m_order.begin(), m_order.end(), control), m_order.end());
    m_animated.erase(std::remove(m_animated.begin(), m_animated.end(), control), m_animated.end());
}

void MDialog::OnWidgetReleased() {
    for (MControl* c : m_order) {
        // Controls are detached before the lists are cleared, so none of them keeps a pointer to
        // the dialog.
        c->Detach();
    }
    m_controls.clear();
    m_order.clear();
    m_animated.clear();
    // The next SetMTimer builds a new timer.
    delete m_mtimer;
    m_mtimer = nullptr;
}

int MDialog::Dispatch(MControl* control, unsigned event, unsigned param, LParam lParam) {
    // The id is passed as unsigned, so a negative id reaches OnMessage wrapped to a large value.
    return OnMessage(static_cast<unsigned>(control->GetID()), event, param, lParam);
}

int MDialog::OnMessage(unsigned, unsigned, unsigned, LParam) { return 0; }

int MDialog::OnLButtonDown(unsigned, QPoint) {
    if (m_dragEnabled) {
        ReleaseCapture();
        StartDrag();
    }
    return 0;
}

int MDialog::OnDestroy() { return 0; }

void MDialog::OnMousePress(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(0x0001, event->position().toPoint());
    }
}

void MDialog::SetMTimer(int intervalMs) {
    if (!Widget()) {
        return;
    }
    if (!m_mtimer) {
        m_mtimer = new QTimer(Widget());
        QObject::connect(m_mtimer, &QTimer::timeout, Widget(), [this] {
            const auto animated = m_animated;  // a tick may unregister
            for (MControl* c : animated) {
                c->OnMTimer();
            }
        });
    }
    // The interval is at least 1 ms; for example 0 or -5 becomes 1. A nonzero m_mtimerInterval
    // also tells RegisterMTimer that SetMTimer has run.
    m_mtimerInterval = std::max(1, intervalMs);
    // The timer only runs while something animates, so an idle window does not wake up.
    if (!m_animated.empty()) m_mtimer->start(m_mtimerInterval);
}

void MDialog::RegisterMTimer(MControl* control, bool on) {
    // Registration is idempotent: a control is added once, and removing one that is absent changes
    // nothing.
    auto it = std::find(m_animated.begin(), m_animated.end(), control);
    if (on && it == m_animated.end()) {
        m_animated.push_back(control);
    } else if (!on && it != m_animated.end()) {
        m_animated.erase(it);
    }
    // Before SetMTimer only the list changes; the timer starts later, when SetMTimer finds
    // registered controls.
    if (!m_mtimer || m_mtimerInterval == 0) return;
    if (m_animated.empty()) {
        m_mtimer->stop();
    } else if (!m_mtimer->isActive()) {
        m_mtimer->start(m_mtimerInterval);
    }
}

void MDialog::SetLayeredWindow(bool layered) {
    m_layered = layered;
    UpdateMask();
    if (Widget()) {
        Widget()->update();
    }
}

void MDialog::UpdateMask() {
    QWidget* w = Widget();
    if (!w) {
        return;
    }
    if (m_layered) {
        // A shape mask keeps the rounded corners clean without a compositor.
        QPainterPath path;
        path.addRoundedRect(QRectF(w->rect()), kLayeredRadius, kLayeredRadius);
        // The mask comes from a polygon of the rounded shape, so its edge is not antialiased;
        // PaintWindow strokes an outline over it.
        w->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        w->clearMask();
    }
}

void MDialog::LoadBKImage(const QString& image) {
    m_bkImage = image;
    if (Widget()) {
        Widget()->update();
    }
}

void MDialog::SetBackMode(int mode, int value) {
    m_backMode = mode;
    m_backValue = value;
    if (Widget()) {
        Widget()->update();
    }
}

void MDialog::SetBackColor(std::uint32_t top, std::uint32_t bottom) {
    m_backTop = MRender::FromArgb(top);
    m_backBottom = MRender::FromArgb(bottom);
    if (Widget()) {
        Widget()->update();
    }
}

void MDialog::SetFocusControl(int id) {
    if (MControl* c = GetControl(id)) {
        c->setFocus(Qt::OtherFocusReason);
    }
}

void MDialog::CheckGroupMember(MControl* checked) {
    // A control without a group has no partners to uncheck.
    if (!checked || checked->GetGroup().isEmpty()) {
        return;
    }
    for (MControl* c : m_order) {
        // Only members that report being checked get SetCheck(false), and the checked control
        // itself is skipped.
        if (c != checked && c->GetGroup() == checked->GetGroup() && c->GetCheck()) {
            c->SetCheck(false);
        }
    }
}

void MDialog::PaintWindow(QPainter& painter, const QRect& area) {
    QWidget* w = Widget();
    // With no widget, the rectangle being painted stands in for the window's.
    const QRectF r = w ? QRectF(w->rect()) : QRectF(area);
    QPainterPath shape;
    if (m_layered) {
        shape.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kLayeredRadius, kLayeredRadius);
    } else {
        shape.addRect(r);
    }
    // With no top colour the theme's base fills the shape; with no bottom colour the top colour
    // fills it flat.
    if (m_backTop.isValid()) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, m_backTop);
        g.setColorAt(1, m_backBottom.isValid() ? m_backBottom : m_backTop);
        painter.fillPath(shape, g);
    } else {
        painter.fillPath(shape, theme::Base());
    }
    if (!m_bkImage.isEmpty()) {
        const QPixmap bk = Manager::LoadSkin(m_bkImage, painter.device()->devicePixelRatioF());
        if (!bk.isNull()) {
            // Mode 1 keeps corners of m_backValue pixels in a nine-slice; any other mode stretches
            // the image.
            if (m_backMode == 1) {
                MRender::DrawFrame(painter, r, bk, 0, 1, SkinFit::NineSlice, m_backValue);
            } else {
                MRender::DrawFrame(painter, r, bk, 0, 1, SkinFit::Stretch);
            }
        }
    }
    // The outline is drawn last, so it lies over the background image along the masked edge.
    if (m_layered) {
        painter.setPen(QPen(theme::Line(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
}

}  // namespace kv
