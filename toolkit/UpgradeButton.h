#pragma once
// A button that shows a badge while an update is available.
#include "toolkit/MButton.h"

namespace kv {

class UpgradeButton : public MButton {
public:
    UpgradeButton(MDialog* dialog, int id, QWidget* parent);
    void SetUpgradeStatus(int status);  // non-zero: an update is available
    int GetUpgradeStatus() const { return m_status; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_status = 0;
};

}  // namespace kv
