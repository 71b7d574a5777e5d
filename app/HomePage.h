#pragma once
// The home tab: whether a keyboard is there (and what to do when it may not be opened), the
// catalogue's keyboards with the connected ones marked, the version and the notice. The
// window routes to it what the device side says; choosing a keyboard stays with the window,
// which switches the model.
#include "device/IDeviceWindow.h"
#include "ui/IPage.h"

namespace kv {

class MDialog;

class HomePage : public IPage {
public:
    enum Id { kStatus = 55, kDevices = 56, kNotice = 57, kVersion = 58, kAccessHelp = 45 };

    explicit HomePage(MDialog& window) : window_(window) {}

    void Build(MControl& container) override;
    void Layout(const Rect& page) override;
    void ApplyTexts() override;
    int OnControl(unsigned, unsigned, unsigned, LParam) override { return 0; }
    LResult OnWindowMessage(unsigned, WParam, LParam) override { return 0; }
    void OnTabShown(bool) override {}

    void AddDevice(const std::string& name, int vendorId, int productId, int deviceType, bool selected);
    void SetVersion(const std::string& text);
    void SetNotice(const std::string& text);
    void MarkAllAbsent();
    void MarkPresent(int deviceType);
    // Highlights the current model's card.
    void ShowChosen(int deviceType);
    // The status line and the access help for a device state; true when the keyboard is
    // there and usable (a wireless receiver whose keyboard was not recognised is not).
    bool ShowState(const DeviceState& state);
    // The keyboard chosen in the list (0: none).
    int ChosenDeviceType() const;

private:
    MDialog& window_;
    DeviceState state_;
};

}  // namespace kv
