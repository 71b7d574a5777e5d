#pragma once
// A skin image drawn into the control's rectangle.
#include "toolkit/MControl.h"

namespace kv {

class MPicture : public MControl {
public:
    MPicture(MDialog* dialog, int id, QWidget* parent);
    // Same as SetSkin(image, 1).
    void SetImage(const QString& image) { SetSkin(image, 1); }
    void SetFit(SkinFit fit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SkinFit m_fit = SkinFit::Stretch;
};

}  // namespace kv
