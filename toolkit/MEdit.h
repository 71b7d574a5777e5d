#pragma once
// A skinned single-line text field: a frameless QLineEdit over a 4-frame field skin
// (normal, hover, focus, disabled). Notifications to the dialog:
//   event 30 (ev::kEditFocus)    the field gained keyboard focus
//   event 26 (ev::kEditChange)   the user changed the text (SetText never notifies)
//   event 29 (ev::kEditEnd)      Enter or focus loss ends the edit; once per edit session
//   event 31 (ev::kKeyCaptured)  capture mode: a key press (lParam 1) or release (lParam 0)
//                                reached the field; param = X11 native scan code
#include "toolkit/MControlFont.h"

class QLineEdit;

namespace kv {

class MEdit : public MControlFont {
public:
    MEdit(MDialog* dialog, int id, QWidget* parent);
    ~MEdit() override;

    void SetText(const QString& text);  // silent
    QString GetText() const;
    // The dialog's CreateControl text is the field's initial text.
    void SetTitle(const QString& title) override { SetText(title); }

    // Only 0-9 can be typed (pasted text with anything else is refused).
    void SetDigitsOnly(bool digitsOnly);
    bool IsDigitsOnly() const { return m_digitsOnly; }
    void SetMaxLength(int length);
    int GetMaxLength() const;
    void SetPlaceholder(const QString& text);
    void SetAlignment(HAlign align);
    void SetAlignment(int align) { SetAlignment(static_cast<HAlign>(align)); }
    void SetEnabled(bool enabled) override;

    // While on, typed keys insert nothing: every press and release (auto-repeats too) is sent
    // as event 31. Tab and Backtab still move focus.
    void SetKeyCapture(bool capture);
    bool IsKeyCapture() const { return m_capture; }
    // Routes every key of the application to the field while on (recording); released again
    // when the field is hidden or destroyed.
    void GrabKeyboard(bool grab);
    bool IsKeyboardGrabbed() const { return m_grabbed; }

    QLineEdit* Editor() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceEditor();
    void ApplyLook();
    void EndSession();
    static bool MovesFocus(int key) { return key == Qt::Key_Tab || key == Qt::Key_Backtab; }

    QLineEdit* m_edit = nullptr;
    bool m_digitsOnly = false;
    bool m_capture = false;
    bool m_grabbed = false;
    bool m_session = false;  // an edit session is open: focus came in, no Enter since
    QFont m_appliedFont;
    QColor m_appliedColour;
};

}  // namespace kv
