#pragma once
// The list of supported keyboard models on the home page, one card per model. The skin
// is a strip of 2 card frames: normal and highlighted (hovered or chosen). A click on a
// card makes it the current model and sends event 1 with its index.
#include "toolkit/MItemControl.h"

#include <vector>

namespace kv {

struct DeviceItem {
    QString name;
    int vendorId = 0;
    int productId = 0;
    int deviceType = 0;
    bool connected = false;
};

class CDeviceCtrl : public MItemControl {
public:
    CDeviceCtrl(MDialog* dialog, int id, QWidget* parent);

    // Returns the new card's index. `connected` marks the model as plugged in.
    int AddDevice(const QString& name, int vendorId, int productId, int deviceType, bool connected = false);
    void DeleteAllDevices();
    int GetDeviceCount() const { return static_cast<int>(m_devices.size()); }
    const DeviceItem* GetDevice(int index) const;
    // Marks every card of this device type connected or not.
    void SetDeviceConnected(int deviceType, bool connected);

    void SetCurSel(int index);  // no notification; -1 clears
    int GetCurSel() const { return m_current; }
    // Device type of the current model, 0 when none is chosen.
    int GetCurDeviceType() const;
    // The card under a point in the control's own coordinates, or -1.
    int HitTest(QPoint local) const override;
    QRect CardRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    static constexpr int kCardHeight = 64;
    static constexpr int kGap = 10;
    std::vector<DeviceItem> m_devices;
    int m_current = -1;
};

}  // namespace kv
