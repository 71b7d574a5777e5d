/*
 * Paints a page's background in its colour when one is set; otherwise the page leaves painting to
 * its children.
 */
#include "toolkit/MTabLayout.h"

#include <QPainter>

namespace kv {

MTabLayout::MTabLayout(MDialog* dialog, int id, QWidget* parent) : MControl(dialog, id, parent) {}

void MTabLayout::paintEvent(QPaintEvent*) {
    if (HasColor()) {
        QPainter p(this);
        p.fillRect(rect(), GetColor());
    }
}

}  // namespace kv
