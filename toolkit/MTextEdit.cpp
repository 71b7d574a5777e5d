/*
 * Implements the multi-line field as a frameless QPlainTextEdit child, inset inside this widget,
 * which paints the field frame itself. The child forwards its focus and key events through
 * eventFilter, so the frame repaints on focus changes and Enter stays inside the editor. User
 * edits raise ev::kEditChange, while SetText sets m_silent to keep program changes quiet.
 * ApplyLook copies the base class font and colour to the editor, and it runs on each paint so
 * later changes are picked up.
 */
#include "toolkit/MTextEdit.h"

#include "toolkit/Theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>

#include <algorithm>

namespace kv {

namespace {
// Total inset: resizeEvent leaves kPadding / 2 = 4 pixels on each side between the frame and the
// editor.
constexpr int kPadding = 8;
}  // namespace

MTextEdit::MTextEdit(MDialog* dialog, int id, QWidget* parent) : MControlFont(dialog, id, parent) {
    SetSkin(QStringLiteral("img_edit.png"), 4);
    m_edit = new QPlainTextEdit(this);
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setTabChangesFocus(true);
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Without its own fill, the viewport lets the skin painted by this widget show behind the
    // text.
    m_edit->viewport()->setAutoFillBackground(false);
    m_edit->installEventFilter(this);
    m_edit->viewport()->installEventFilter(this);
    // textChanged also fires for setPlainText, so m_silent is what keeps SetText from notifying.
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_silent) Notify(ev::kEditChange);
    });
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to this widget, by Tab or by the dialog, goes straight to the editor.
    setFocusProxy(m_edit);
    ApplyLook();
}

// The editor is a child and is deleted after this destructor's body. Removing the filters first
// keeps its last events from reaching eventFilter once the MTextEdit part is gone.
MTextEdit::~MTextEdit() {
    m_edit->viewport()->removeEventFilter(this);
    m_edit->removeEventFilter(this);
}

void MTextEdit::SetText(const QString& text) {
    m_silent = true;
    m_edit->setPlainText(text);
    m_silent = false;
}

QString MTextEdit::GetText() const { return m_edit->toPlainText(); }

void MTextEdit::SetPlaceholder(const QString& text) { m_edit->setPlaceholderText(text); }

bool MTextEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit) {
        switch (event->type()) {
            case QEvent::FocusIn:
                // The frame's look depends on m_edit->hasFocus(), so both focus changes repaint
                // it.
                update();
                Notify(ev::kEditFocus);
                break;
            case QEvent::FocusOut: update(); break;
            case QEvent::ShortcutOverride: {
                // Enter is a new line here, not the dialog's default button.
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                    event->accept();
                    return true;
                }
                break;
            }
            default: break;
        }
    } else if (watched == m_edit->viewport() && event->type() == QEvent::Enter) {
        update();  // the hover frame follows the pointer over the text too
    }
    return MControlFont::eventFilter(watched, event);
}

void MTextEdit::mousePressEvent(QMouseEvent* event) {
    // The padding around the text belongs to the field too.
    if (isEnabled()) m_edit->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void MTextEdit::resizeEvent(QResizeEvent* event) {
    MControlFont::resizeEvent(event);
    // For a 100 x 40 field the editor sits at (4, 4) with size 92 x 32; the max keeps the size at
    // least 1 when the field is smaller than the padding.
    m_edit->setGeometry(kPadding / 2, kPadding / 2, std::max(1, width() - kPadding), std::max(1, height() - kPadding));
}

void MTextEdit::ApplyLook() {
    // Font size and colour are set through the base class: take them over when they changed.
    const QFont font = TitleFont();
    const QColor colour = TextColor();
    // Restyling on every paint would be costly, so the method returns early unless the font or
    // colour differs from the last one applied.
    if (font == m_appliedFont && colour == m_appliedColour) return;
    m_appliedFont = font;
    m_appliedColour = colour;
    m_edit->setFont(font);
    m_edit->setStyleSheet(FieldEditorStyle(QStringLiteral("QPlainTextEdit")));
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::PlaceholderText, theme::TextDim());
    m_edit->setPalette(palette);
}

void MTextEdit::paintEvent(QPaintEvent*) {
    // Taking the look over here means a font or colour set through the base class shows up on the
    // next repaint.
    ApplyLook();
    QPainter p(this);
    DrawFieldFrame(p, m_edit->hasFocus());
}

}  // namespace kv
