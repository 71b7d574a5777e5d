#pragma once
// What the full configuration read hands to the rest of the program: the home page's device
// control and labels, the keyboard connection's supported-device list, the model selection
// and the device notifications. The main window implements it.
#include <string>

namespace kv {

class ICatalogueSink {
public:
    virtual ~ICatalogueSink() = default;

    // CDeviceCtrl::AddDevice on the home page (identifiers are 0 for a model entry).
    virtual void AddDevice(const std::string& name, int vendorId, int productId, int deviceType, bool selected) = 0;
    // HidKeyboard::AddSupportedDevice.
    virtual void AddSupportedDevice(int vendorId, int productId, const std::string& productName, int deviceType,
                                    int mode, const std::string& hidInterface) = 0;
    virtual void SetVersionLabel(const std::string& text) = 0;  // "Ver: <version>"
    virtual void SetNoticeLabel(const std::string& text) = 0;   // the copyright line
    virtual void SelectKeyboardModel(int deviceType) = 0;
    virtual void RegisterDeviceNotifications() = 0;
};

}  // namespace kv
