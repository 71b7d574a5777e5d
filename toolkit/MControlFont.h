#pragma once
// A control with a title: text, alignment, font size and text colour.
#include "toolkit/MControl.h"

namespace kv {

class MControlFont : public MControl {
public:
    MControlFont(MDialog* dialog, int id, QWidget* parent);

    virtual void SetTitle(const QString& title);
    const QString& GetTitle() const { return m_title; }
    void SetAlignment(HAlign align);
    void SetAlignment(int align) { SetAlignment(static_cast<HAlign>(align)); }
    void SetVAlignment(VAlign align);
    void SetVAlignment(int align) { SetVAlignment(static_cast<VAlign>(align)); }
    HAlign GetAlignment() const { return m_align; }
    VAlign GetVAlignment() const { return m_valign; }
    // Size in pixels at 100 % scale.
    void SetFontSize(int pixels);
    int GetFontSize() const { return m_fontSize; }
    void SetBold(bool bold);
    // Breaks the title over several lines at word boundaries.
    void SetMultiLine(bool multiLine);
    void SetTextColor(std::uint32_t argb);
    void SetColor(std::uint32_t argb) override { SetTextColor(argb); }
    QColor TextColor() const;
    QFont TitleFont() const;

protected:
    int TextFlags() const;
    void DrawTitle(QPainter& painter, const QRectF& area, const QColor& colour) const;
    // The frame of a text field (MEdit, MTextEdit): the skin's normal, hover, focus or
    // disabled frame, or a drawn one where the skin has none.
    void DrawFieldFrame(QPainter& painter, bool focused) const;
    // The look of the Qt editor inside a field: no frame of its own, the control's text colour.
    QString FieldEditorStyle(const QString& editorClass) const;

private:
    QString m_title;
    HAlign m_align = HAlign::Left;
    VAlign m_valign = VAlign::Center;
    int m_fontSize = 13;
    bool m_bold = false;
    bool m_multiLine = false;
    QColor m_textColor;
};

}  // namespace kv
