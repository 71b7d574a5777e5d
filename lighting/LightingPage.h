#pragma once
// The lighting tab: the keyboard's built-in modes in a list, the chosen mode's settings
// under the keyboard picture, which previews the mode, lets the user paint keys, or shows the
// live colours of the music and screen modes. Every change is stored at once and sent by the
// device worker's lighting jobs (7: the mode and its settings, 8: the painted keys).
#include <optional>
#include <string>

#include "device/ILightPicture.h"
#include "lighting/ColourEditor.h"
#include "lighting/LightingPanel.h"
#include "lighting/MusicSettings.h"
#include "lighting/SettingChanges.h"
#include "store/LightData.h"
#include "ui/IPage.h"
#include "ui/PageContext.h"

namespace kv {

class KeyboardCtrl;

class LightingPage : public IPage, public ILightPicture {
public:
    explicit LightingPage(PageContext context);
    ~LightingPage() override;

    void Connect() override;
    void Build(MControl& container) override;
    void Layout(const Rect& page) override;
    void ApplyTexts() override;
    int OnControl(unsigned id, unsigned event, unsigned param, LParam lParam) override;
    LResult OnWindowMessage(unsigned message, WParam, LParam) override;
    void OnTabShown(bool) override {}
    // keyvanectl: the modes, the mode in use, and choosing a mode with its settings as the
    // list, the sliders and the colour editor do.
    bool OnControlRequest(const control::Request& request, control::Reply& reply) override;

    // ILightPicture: what the command sets show on the picture (UI thread).
    void SetAllKeysColour(uint32_t colour) override;
    void SetKeyColour(int key_code, uint32_t colour) override;
    void SetLightModeColor(int mode, int colour) override;
    void SetKeyColours(std::span<const KeyColour> colours) override;

    // The mode shown, its capability bits, and whether the music or the screen engine drives
    // the picture's and the keyboard's colours.
    int CurrentMode() const { return mode_; }
    uint32_t ModeBits() const { return bits_; }
    bool MusicActive() const { return music_active_; }
    bool ScreenActive() const { return screen_active_; }

private:
    static constexpr int kProfile = 1;  // lighting is shared by every key profile

    KeyboardCtrl* Picture() const;
    int DeviceType() const;
    // Fills the mode list from the store (the layout's modes for a store without any) and
    // shows the active mode.
    void BuildModeList();
    // The stored active mode published without the page's controls.
    void PublishStoredMode();
    void ShowMode();
    void ShowModeRow(const LightData& row);
    void HideModeControls();
    void PaintStoredKeys(int lightId);
    void OnModeSelected();
    // Stores one edit in the current mode's row and queues what it sends.
    void Change(LightChange change, int value);
    void OnColourEdited(int id);
    void OnKeysPainted();
    void OnCustomSet(int index);
    void Queue(const ChangeAction& action);
    void ShowPreview(const LightData& row);
    void Publish();
    void ShowLiveNotice();
    void ListModes(control::Reply& reply);
    void UseMode(const control::Request& request, control::Reply& reply);

    PageContext context_;
    LightingPanel panel_;
    ColourEditor editor_;
    MusicSettings music_;
    bool built_ = false;
    bool listed_ = false;       // the mode list was built once since the page was
    int connection_mode_ = -1;  // of the last job that reloaded the page
    int mode_ = 0;
    uint32_t bits_ = 0;
    bool painting_ = false;
    bool music_active_ = false;
    bool screen_active_ = false;
    std::string live_notice_;  // why the live mode cannot follow, from the device side
};

}  // namespace kv
