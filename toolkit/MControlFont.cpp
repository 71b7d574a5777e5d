/*
 * Keeps the title settings of a control that shows text and turns them into drawing. Each setter
 * stores its value and asks for a repaint. TitleFont and TextFlags turn the stored size, weight,
 * alignment and wrapping into Qt terms, and DrawTitle paints with them. DrawFieldFrame and
 * FieldEditorStyle give text fields a shared frame and editor style sheet, taken from the skin or
 * the theme.
 */
#include "toolkit/MControlFont.h"

#include "toolkit/Theme.h"

#include <QPainter>

namespace kv {

MControlFont::MControlFont(MDialog* dialog, int id, QWidget* parent) : MControl(dialog, id, parent) {}

void MControlFont::SetTitle(const QString& title) {
    m_title = title;
    update();
}

void MControlFont::SetAlignment(HAlign align) {
    m_align = align;
    update();
}

void MControlFont::SetVAlignment(VAlign align) {
    m_valign = align;
    update();
}

void MControlFont::SetFontSize(int pixels) {
    // A zero or negative size falls back to the default of 13 pixels, so the font never gets a
    // pixel size below 1.
    m_fontSize = pixels > 0 ? pixels : 13;
    update();
}

void MControlFont::SetBold(bool bold) {
    m_bold = bold;
    update();
}

void MControlFont::SetMultiLine(bool multiLine) {
    m_multiLine = multiLine;
    update();
}

void MControlFont::SetTextColor(std::uint32_t argb) {
    m_textColor = MRender::FromArgb(argb);
    update();
}

// Until SetTextColor stores a valid colour, the theme's text colour is used.
QColor MControlFont::TextColor() const { return m_textColor.isValid() ? m_textColor : theme::Text(); }

QFont MControlFont::TitleFont() const {
    QFont f(QString::fromLatin1(theme::FontFamily()));
    f.setPixelSize(m_fontSize);
    f.setBold(m_bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// One horizontal and one vertical Qt flag, plus word wrap for multi-line titles; for example Right
// with Bottom gives AlignRight | AlignBottom and no wrap.
int MControlFont::TextFlags() const {
    int flags = 0;
    switch (m_align) {
        case HAlign::Left: flags |= Qt::AlignLeft; break;
        case HAlign::Center: flags |= Qt::AlignHCenter; break;
        case HAlign::Right: flags |= Qt::AlignRight; break;
    }
    switch (m_valign) {
        case VAlign::Top: flags |= Qt::AlignTop; break;
        case VAlign::Center: flags |= Qt::AlignVCenter; break;
        case VAlign::Bottom: flags |= Qt::AlignBottom; break;
    }
    if (m_multiLine) {
        flags |= Qt::TextWordWrap;
    }
    return flags;
}

void MControlFont::DrawTitle(QPainter& painter, const QRectF& area, const QColor& colour) const {
    // An empty title returns before the painter's font or pen are changed.
    if (m_title.isEmpty()) {
        return;
    }
    painter.setFont(TitleFont());
    painter.setPen(colour);
    if (m_multiLine) {
        painter.drawText(area, TextFlags(), m_title);
    } else {
        // One line: cut with an ellipsis rather than spill over neighbours.
        const QString shown = painter.fontMetrics().elidedText(m_title, Qt::ElideRight, static_cast<int>(area.width()));
        painter.drawText(area, TextFlags(), shown);
    }
}

void MControlFont::DrawFieldFrame(QPainter& p, bool focused) const {
    constexpr qreal kCorner = 7;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The state picks the skin frame: disabled wins over focus, and focus wins over hover, giving
    // 3, 2, 1 or 0.
    const int state = !isEnabled() ? 3 : (focused ? 2 : (IsHovered() ? 1 : 0));
    const QRectF area(rect());
    // Without a skin, a rounded rectangle is drawn, inset by half a pixel so the antialiased
    // border stays inside the widget.
    if (!DrawSkin(p, area, state, SkinFit::NineSlice, kCorner)) {
        // Focus is marked by the accent colour and a wider pen (1.4 against 1.0); disabled fields
        // get the panel fill.
        p.setPen(QPen(state == 2 ? theme::Accent() : theme::Line(), state == 2 ? 1.4 : 1.0));
        p.setBrush(state == 3 ? theme::Panel() : theme::Base());
        p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), kCorner, kCorner);
    }
}

QString MControlFont::FieldEditorStyle(const QString& editorClass) const {
    // %1 is the editor class, so one sheet serves any editor; colours come from the control's text
    // colour and the theme's accent, base and dim text.
    return QStringLiteral(
               "%1 { background: transparent; border: none; padding: 0px;"
               " color: %2; selection-background-color: %3; selection-color: %4; }"
               " %1:disabled { color: %5; }")
        .arg(editorClass, TextColor().name(), theme::Accent().name(), theme::Base().name(), theme::TextDim().name());
}

}  // namespace kv
