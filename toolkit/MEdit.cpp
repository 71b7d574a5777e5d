#include "toolkit/MEdit.h"

#include "toolkit/Theme.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace kv {

namespace {
constexpr int kPaddingX = 10;
}  // namespace

MEdit::MEdit(MDialog* dialog, int id, QWidget* parent) : MControlFont(dialog, id, parent) {
    SetSkin(QStringLiteral("img_edit.png"), 4);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        // Typing after an Enter starts a new session, so the next Enter reports again.
        m_session = true;
        Notify(ev::kEditChange);
    });
    // Focus given to the control (the dialog's SetFocusControl) lands in the line edit.
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_edit);
    ApplyLook();
}

MEdit::~MEdit() {
    if (m_grabbed) {
        m_edit->releaseKeyboard();
    }
    // The line edit dies with the base widget; its last focus change is not an edit end.
    m_edit->removeEventFilter(this);
}

void MEdit::SetText(const QString& text) { m_edit->setText(text); }

QString MEdit::GetText() const { return m_edit->text(); }

void MEdit::SetDigitsOnly(bool digitsOnly) {
    m_digitsOnly = digitsOnly;
    if (digitsOnly) {
        m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit));
    } else {
        const QValidator* old = m_edit->validator();
        m_edit->setValidator(nullptr);
        delete old;
    }
}

void MEdit::SetMaxLength(int length) { m_edit->setMaxLength(length > 0 ? length : 32767); }

int MEdit::GetMaxLength() const { return m_edit->maxLength(); }

void MEdit::SetPlaceholder(const QString& text) { m_edit->setPlaceholderText(text); }

void MEdit::SetAlignment(HAlign align) {
    MControlFont::SetAlignment(align);
    const Qt::Alignment h = align == HAlign::Center  ? Qt::AlignHCenter
                            : align == HAlign::Right ? Qt::AlignRight
                                                     : Qt::AlignLeft;
    m_edit->setAlignment(h | Qt::AlignVCenter);
}

void MEdit::SetEnabled(bool enabled) {
    if (!enabled && m_grabbed) {
        GrabKeyboard(false);
    }
    MControlFont::SetEnabled(enabled);
}

void MEdit::SetKeyCapture(bool capture) {
    m_capture = capture;
    // No typing, pasting or composing: the keys are only reported.
    m_edit->setReadOnly(capture);
    m_edit->setAttribute(Qt::WA_InputMethodEnabled, !capture);
}

void MEdit::GrabKeyboard(bool grab) {
    if (grab == m_grabbed) {
        return;
    }
    if (grab && !m_edit->isVisible()) {
        return;  // Qt refuses a grab by a hidden widget
    }
    m_grabbed = grab;
    if (grab) {
        m_edit->grabKeyboard();
    } else {
        m_edit->releaseKeyboard();
    }
}

void MEdit::EndSession() {
    if (m_session) {
        m_session = false;
        Notify(ev::kEditEnd);
    }
}

bool MEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_edit) {
        return MControlFont::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::FocusIn:
            m_session = true;
            update();
            Notify(ev::kEditFocus);
            break;
        case QEvent::FocusOut:
            update();
            // The line edit's own context menu takes focus only for a moment.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
                EndSession();
            }
            break;
        case QEvent::ShortcutOverride: {
            auto* key = static_cast<QKeyEvent*>(event);
            // In capture mode every key is the field's; otherwise Enter ends the edit before
            // any default button of the dialog sees it.
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if ((m_capture && !MovesFocus(key->key())) || (!m_capture && enter)) {
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (m_capture) {
                if (MovesFocus(key->key())) {
                    break;
                }
                Notify(ev::kKeyCaptured, key->nativeScanCode(), event->type() == QEvent::KeyPress ? 1 : 0);
                return true;
            }
            if (event->type() == QEvent::KeyPress && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
                EndSession();
                return true;
            }
            break;
        }
        default: break;
    }
    return MControlFont::eventFilter(watched, event);
}

void MEdit::mousePressEvent(QMouseEvent* event) {
    // The padding around the line edit belongs to the field too.
    if (isEnabled()) {
        m_edit->setFocus(Qt::MouseFocusReason);
    }
    event->accept();
}

void MEdit::hideEvent(QHideEvent* event) {
    GrabKeyboard(false);
    MControlFont::hideEvent(event);
}

void MEdit::resizeEvent(QResizeEvent* event) {
    MControlFont::resizeEvent(event);
    PlaceEditor();
}

void MEdit::PlaceEditor() {
    const int h = std::min(height() - 4, QFontMetrics(TitleFont()).height() + 6);
    m_edit->setGeometry(kPaddingX, (height() - h) / 2, std::max(1, width() - 2 * kPaddingX), std::max(1, h));
}

void MEdit::ApplyLook() {
    // Font size and colour are set through the base class, which knows nothing of the line
    // edit: take them over when they changed.
    const QFont font = TitleFont();
    const QColor colour = TextColor();
    if (font == m_appliedFont && colour == m_appliedColour) {
        return;
    }
    m_appliedFont = font;
    m_appliedColour = colour;
    m_edit->setFont(font);
    m_edit->setStyleSheet(FieldEditorStyle(QStringLiteral("QLineEdit")));
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::PlaceholderText, theme::TextDim());
    m_edit->setPalette(palette);
    PlaceEditor();
}

void MEdit::paintEvent(QPaintEvent*) {
    ApplyLook();
    QPainter p(this);
    DrawFieldFrame(p, m_edit->hasFocus());
}

}  // namespace kv
