/*
 * Builds and updates the home tab: the status line, the card list of keyboards, the version and
 * notice labels, and the access help, which is hidden until needed. ShowState keeps the last
 * state, so ApplyTexts can word the status again in a new language. The card methods forward to
 * the CDeviceCtrl and address cards by device type. Layout derives every position from the window
 * size.
 */
#include "app/HomePage.h"

#include <QString>

#include "toolkit/CDeviceCtrl.h"
#include "toolkit/MDialog.h"
#include "toolkit/MText.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"

namespace kv {

namespace {
constexpr std::uint32_t kStatusRed = 0xFFE0475Bu;
constexpr std::uint32_t kGrey150 = 0xFF969696u;
constexpr std::uint32_t kNoticeGrey = 0xFF7D8590u;

// Modes 1 and 2 need a recognised keyboard. For example, present with mode 1 and matched false is
// not usable, while present with mode 0 is usable whatever matched says.
bool Usable(const DeviceState& state) {
    const bool wirelessUnmatched = (state.connection_mode == 1 || state.connection_mode == 2) && !state.matched;
    return state.present && !wirelessUnmatched;
}
}  // namespace

void HomePage::Build(MControl& home) {
    // The status starts with the present text; ApplyTexts replaces it once a state is shown.
    auto* status = dynamic_cast<MText*>(home.CreateControl("MText", kStatus, {}, UiText(text::kKeyboardPresent)));
    status->SetTextColor(kStatusRed);
    status->SetFontSize(20);
    status->SetAlignment(HAlign::Center);
    auto* devices = dynamic_cast<CDeviceCtrl*>(home.CreateControl("CDeviceCtrl", kDevices));
    devices->SetSkin("img_device_state.png", 2);
    auto* version = dynamic_cast<MText*>(home.CreateControl("MText", kVersion));
    version->SetTextColor(kGrey150);
    auto* notice = dynamic_cast<MText*>(home.CreateControl("MText", kNotice));
    notice->SetTextColor(kNoticeGrey);
    notice->SetAlignment(HAlign::Center);
    // What to do when the keyboard is there but may not be opened; shown only then.
    auto* help = dynamic_cast<MText*>(home.CreateControl("MText", kAccessHelp, {}, {}, false));
    help->SetTextColor(kGrey150);
    help->SetAlignment(HAlign::Center);
    help->SetMultiLine(true);
}

void HomePage::Layout(const Rect& page) {
    // Placed on the whole window: the version sits in the corner below the tab column.
    const int w = page.right + 1, h = page.bottom + 1;
    // The 372-wide status and list start so that a 360-wide band is centred. A width of 1000 gives
    // x 320, so they span 320 to 692.
    const int x = (w - 360) / 2;
    window_.GetControl(kStatus)->SetRect(Rect(x, 280, x + 372, 318));
    window_.GetControl(kDevices)->SetRect(Rect(x, 318, x + 372, 580));
    window_.GetControl(kVersion)->SetRect(Rect(10, h - 40, 170, h - 5));
    // The notice is 700 wide and centred in the bottom 40 pixels, beside the version.
    window_.GetControl(kNotice)->SetRect(Rect(w / 2 - 350, h - 40, w / 2 + 350, h - 5));
    // Four lines: the rule and the commands that load it are spelt out.
    window_.GetControl(kAccessHelp)->SetRect(Rect(w / 2 - 390, 586, w / 2 + 390, 676));
}

void HomePage::ApplyTexts() {
    // A state that is not usable reads as no access only when access was denied, and as absent
    // otherwise; an unmatched wireless receiver therefore reads as absent.
    window_.GetControlAs<MText>(kStatus)->SetTitle(UiText(Usable(state_)         ? text::kKeyboardPresent
                                                          : state_.access_denied ? text::kKeyboardNoAccess
                                                                                 : text::kKeyboardAbsent));
    window_.GetControlAs<MText>(kAccessHelp)->SetTitle(UiText(text::kKeyboardNoAccessHelp));
}

bool HomePage::ShowState(const DeviceState& state) {
    state_ = state;
    ApplyTexts();
    // The help appears only for a keyboard that is not present and was denied access; usability is
    // reported separately.
    window_.GetControl(kAccessHelp)->SetVisible(!state.present && state.access_denied);
    return Usable(state);
}

void HomePage::AddDevice(const std::string& name, int vendorId, int productId, int deviceType, bool selected) {
    window_.GetControlAs<CDeviceCtrl>(kDevices)->AddDevice(QString::fromStdString(name), vendorId, productId,
                                                           deviceType, selected);
}

void HomePage::SetVersion(const std::string& text) {
    window_.GetControlAs<MText>(kVersion)->SetTitle(QString::fromStdString(text));
}

void HomePage::SetNotice(const std::string& text) {
    window_.GetControlAs<MText>(kNotice)->SetTitle(QString::fromStdString(text));
}

void HomePage::MarkAllAbsent() {
    auto* devices = window_.GetControlAs<CDeviceCtrl>(kDevices);
    for (int i = 0; i < devices->GetDeviceCount(); ++i)
        devices->SetDeviceConnected(devices->GetDevice(i)->deviceType, false);
}

void HomePage::MarkPresent(int deviceType) {
    window_.GetControlAs<CDeviceCtrl>(kDevices)->SetDeviceConnected(deviceType, true);
}

void HomePage::ShowChosen(int deviceType) {
    auto* devices = window_.GetControlAs<CDeviceCtrl>(kDevices);
    // For cards sharing a type, SetCurSel runs for each match in order.
    for (int i = 0; i < devices->GetDeviceCount(); ++i)
        if (devices->GetDevice(i)->deviceType == deviceType) devices->SetCurSel(i);
}

// A result of 0 means no keyboard is chosen in the list.
int HomePage::ChosenDeviceType() const { return window_.GetControlAs<CDeviceCtrl>(kDevices)->GetCurDeviceType(); }

}  // namespace kv
