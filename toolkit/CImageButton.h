#pragma once
// A button that is only its picture: a strip of 4 frames centred in the rectangle.
// Sends event 2 when clicked.
#include "toolkit/MButton.h"

namespace kv {

class CImageButton : public MButton {
public:
    CImageButton(MDialog* dialog, int id, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kv
