#pragma once
// A page: a container whose children show only while it shows. Children are placed in
// the dialog's client coordinates like every other control.
#include "toolkit/MControl.h"

namespace kv {

class MTabLayout : public MControl {
public:
    MTabLayout(MDialog* dialog, int id, QWidget* parent);
    bool IsContainer() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kv
