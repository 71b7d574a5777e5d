#pragma once
// A radio button of a named group (SetGroup): checking one unchecks the others of the
// group in the same dialog. A click checks it and sends event 2.
#include "toolkit/CCheckButton.h"

namespace kv {

class CRadioButton : public CCheckButton {
public:
    CRadioButton(MDialog* dialog, int id, QWidget* parent);
    void SetCheck(bool check) override;

protected:
    void Clicked() override;
    void PaintIndicator(QPainter& painter, const QRectF& box) override;
};

}  // namespace kv
