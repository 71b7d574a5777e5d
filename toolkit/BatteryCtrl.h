#pragma once
// Battery indicator: a background image, the level image shown from the left up to the
// charge level, and a charging mark.
#include "toolkit/MControl.h"

namespace kv {

class BatteryCtrl : public MControl {
public:
    BatteryCtrl(MDialog* dialog, int id, QWidget* parent);

    void SetBatteryIcon(const QString& background, const QString& level, const QString& charging);
    void SetBatteryValue(int percent);  // 0..100
    int GetBatteryValue() const { return m_percent; }
    void SetCharging(bool charging);
    bool IsCharging() const { return m_charging; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_levelImage;
    QString m_chargeImage;
    int m_percent = 100;
    bool m_charging = false;
};

}  // namespace kv
