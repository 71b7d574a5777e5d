/*
 * Declares the label control, with an optional background colour.
 */
#pragma once
// A label.
#include "toolkit/MControlFont.h"

namespace kv {

class MText : public MControlFont {
public:
    MText(MDialog* dialog, int id, QWidget* parent);
    void SetBkColor(std::uint32_t argb);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Stays invalid until SetBkColor, so no background is filled.
    QColor m_back;
};

}  // namespace kv
