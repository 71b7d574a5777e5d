/*
 * Keeps the music page's controls and the stored music layer in step, and publishes both to the
 * device worker's selections. Load creates a layer when the store has none. It fills the layer
 * controls from the stored layer and the level controls from the worker's snapshot. OnControl
 * sends level changes straight to the selections through PublishLevel. Layer changes go to the
 * store first and then through PublishLayer.
 */
#include "lighting/MusicSettings.h"

#include "device/PageBridge.h"
#include "model/CurrentModel.h"
#include "store/ProfileStore.h"
#include "toolkit/MComboBox.h"
#include "toolkit/MDialog.h"
#include "toolkit/MSlider.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"

namespace kv {

namespace {
constexpr int kForeEffect = 136, kForeAmplitude = 138, kBackEffect = 140, kBackBrightness = 142;
constexpr int kLevelEffect = 144, kSensitivity = 146, kCapturePeriod = 148, kFirstColour = 150;
constexpr int kLayer = 1;          // the only layer, of lighting profile 1
// A stored gain of 300 shows as position 60, and position 60 saves 300. A gain of 303 also shows
// as 60 and is saved back as 300.
constexpr int kAmplitudeStep = 5;  // the slider's position is a fifth of the stored gain
}  // namespace

void MusicSettings::Load() {
    ProfileStore& store = context_.store;
    MDialog& w = context_.window;
    // This happens only when the store is open and has no layer. The new layer is then selected so
    // the read below finds it.
    if (store.Opened() && store.CountMusicLayers() < 1) {
        // An RGB keyboard starts on the swirl of hues, another on plain white.
        const bool rgb = context_.model.Get()->rgb_keyboard;
        store.AddMusicLayer(UiText(text::kMusicLayerName).toStdString() + " 1", rgb ? 17 : 1);
        store.SelectMusicLayer();
    }
    // These defaults remain when no layer can be read, and in that case nothing is published.
    w.GetControlAs<MComboBox>(kForeEffect)->SetCurSel(0);
    w.GetControlAs<MSlider>(kForeAmplitude)->SetPos(60);
    w.GetControlAs<MComboBox>(kBackEffect)->SetCurSel(0);
    w.GetControlAs<MSlider>(kBackBrightness)->SetPos(100);
    MusicLayerData layer;
    if (store.Opened() && store.GetMusicLayer(store.GetSelectedMusicLayer(), layer)) {
        w.GetControlAs<MComboBox>(kForeEffect)->SetCurData(layer.foremode);
        w.GetControlAs<MSlider>(kForeAmplitude)->SetPos(layer.fore_amplitude / kAmplitudeStep);
        w.GetControlAs<MComboBox>(kBackEffect)->SetCurData(layer.backmode);
        w.GetControlAs<MSlider>(kBackBrightness)->SetPos(layer.backb_right);
        PublishLayer(layer);
    }
    // The level settings come from the worker's current snapshot, not from the store.
    ShowLevelSettings();
}

void MusicSettings::PublishStored() {
    MusicLayerData layer;
    if (context_.store.Opened() && context_.store.GetMusicLayer(context_.store.GetSelectedMusicLayer(), layer))
        PublishLayer(layer);
}

void MusicSettings::ShowLevelSettings() {
    const MusicLevelSettings level = context_.device.Snapshot().music;
    MDialog& w = context_.window;
    w.GetControlAs<MComboBox>(kLevelEffect)->SetCurData(level.effect);
    w.GetControlAs<MSlider>(kSensitivity)->SetPos(level.sensitivity_position);
    w.GetControlAs<MComboBox>(kCapturePeriod)->SetCurData(level.capture_period_ms);
    // The colour radios start at 150, one per index: index 3 checks control 153.
    w.GetControl(kFirstColour + level.colour_index)->SetCheck(true);
}

bool MusicSettings::OnControl(int id, unsigned event) {
    if (!Owns(id)) return false;
    MDialog& w = context_.window;
    const bool slider = id == kForeAmplitude || id == kBackBrightness || id == kSensitivity;
    // Sliders react to edit changes and clicks, other controls only to clicks. Any other event of
    // an owned control is still reported as handled.
    if (slider ? event != ev::kEditChange && event != ev::kClick : event != ev::kClick) return true;
    // Ids from 150 up are the colour radios. These level controls never touch the store.
    if (id == kLevelEffect || id == kSensitivity || id == kCapturePeriod || id >= kFirstColour) {
        PublishLevel();
        return true;
    }
    MusicLayerData layer;
    // Layer 1 is read here, not the selected layer Load shows; when it cannot be read, the change
    // is neither stored nor published.
    if (!context_.store.GetMusicLayer(kLayer, layer)) return true;
    switch (id) {
        case kForeEffect: layer.foremode = static_cast<int>(w.GetControlAs<MComboBox>(id)->GetCurData()); break;
        case kForeAmplitude: layer.fore_amplitude = w.GetControlAs<MSlider>(id)->GetPos() * kAmplitudeStep; break;
        case kBackEffect: layer.backmode = static_cast<int>(w.GetControlAs<MComboBox>(id)->GetCurData()); break;
        case kBackBrightness: layer.backb_right = w.GetControlAs<MSlider>(id)->GetPos(); break;
        default: return true;
    }
    context_.store.UpdateMusicLayer(layer);
    PublishLayer(layer);
    return true;
}

void MusicSettings::PublishLayer(const MusicLayerData& layer) {
    context_.device.Board().Publish([&](Selections& s) {
        s.visualizer.fore_mode = layer.foremode;
        s.visualizer.fore_amplitude = layer.fore_amplitude;
        s.visualizer.back_mode = layer.backmode;
        s.visualizer.back_brightness = layer.backb_right;
    });
}

void MusicSettings::PublishLevel() {
    MDialog& w = context_.window;
    MusicLevelSettings level;
    level.effect = static_cast<int>(w.GetControlAs<MComboBox>(kLevelEffect)->GetCurData());
    level.sensitivity_position = w.GetControlAs<MSlider>(kSensitivity)->GetPos();
    level.capture_period_ms = static_cast<int>(w.GetControlAs<MComboBox>(kCapturePeriod)->GetCurData());
    for (int i = 0; i < 7; ++i)
        if (w.GetControl(kFirstColour + i)->GetCheck()) level.colour_index = i;
    context_.device.Board().Publish([&](Selections& s) { s.music = level; });
}

}  // namespace kv
