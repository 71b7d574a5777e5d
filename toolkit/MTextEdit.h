#pragma once
// A skinned multi-line text field: a frameless QPlainTextEdit over the field skin of MEdit
// (normal, hover, focus, disabled). Enter starts a new line; Tab moves the focus on, as in
// any dialog. Notifies event 26 (ev::kEditChange) when the user changes the text.
#include "toolkit/MControlFont.h"

class QPlainTextEdit;

namespace kv {

class MTextEdit : public MControlFont {
public:
    MTextEdit(MDialog* dialog, int id, QWidget* parent);
    ~MTextEdit() override;

    void SetText(const QString& text);  // silent
    QString GetText() const;
    void SetTitle(const QString& title) override { SetText(title); }
    void SetPlaceholder(const QString& text);

    QPlainTextEdit* Editor() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyLook();

    QPlainTextEdit* m_edit = nullptr;
    bool m_silent = false;
    QFont m_appliedFont;
    QColor m_appliedColour;
};

}  // namespace kv
