#pragma once
// Control ids of the lighting page, as the toolkit addresses them, and the capability bits
// of a lighting mode (LightData.config_func) that decide which of them the page shows.
#include <cstdint>

namespace kv::lightctl {

inline constexpr int kModeList = 71;
inline constexpr int kPicture = 72;
inline constexpr int kBrightnessLabel = 74;
inline constexpr int kBrightnessSlider = 75;
inline constexpr int kSpeedLabel = 76;
inline constexpr int kSpeedSlider = 77;
inline constexpr int kDirectionLabel = 78;
inline constexpr int kLeftRadio = 79;
inline constexpr int kRightRadio = 80;
inline constexpr int kTopRadio = 81;
inline constexpr int kBottomRadio = 82;
inline constexpr int kPresetRow1Label = 83;
inline constexpr int kPresetRow1First = 84;  // 84..91, colorindex 0..7
inline constexpr int kPresetRow2Label = 92;
inline constexpr int kPresetRow2First = 93;  // 93..100
inline constexpr int kPresetRow3Label = 101;
inline constexpr int kPresetRow3First = 102;  // 102..109
inline constexpr int kPresetButtons = 8;
inline constexpr int kCustomSetCombo = 110;
inline constexpr int kApplyButton = 111;
inline constexpr int kSingleColourButton = 112;
inline constexpr int kMulticolourCheck = 113;
inline constexpr int kEditorFirst = 114;  // 114..134: palette, RGB sliders and edits, default colours
inline constexpr int kEditorLast = 134;
inline constexpr int kRedSlider = 120;
inline constexpr int kGreenSlider = 121;
inline constexpr int kBlueSlider = 122;
inline constexpr int kRedEdit = 123;
inline constexpr int kGreenEdit = 124;
inline constexpr int kBlueEdit = 125;
inline constexpr int kMusicFirst = 135;  // 135..142: music settings of types outside 200..299
inline constexpr int kMusicLast = 142;
inline constexpr int kMusicFamilyFirst = 143;  // 143..156: music settings of types 200..299
inline constexpr int kMusicFamilyLast = 156;
inline constexpr int kAreasFirst = 157;  // 157..204: six area labels and their buttons
inline constexpr int kAreasLast = 204;

// Capability bits of a mode.
inline constexpr uint32_t kBrightness = 0x0001;
inline constexpr uint32_t kSpeed = 0x0002;
inline constexpr uint32_t kLeftRight = 0x0004;
inline constexpr uint32_t kTopBottom = 0x0008;
inline constexpr uint32_t kColourEditor = 0x0010;
inline constexpr uint32_t kSingleColour = 0x0020;
inline constexpr uint32_t kPresetRow1 = 0x0040;
inline constexpr uint32_t kPresetRow2 = 0x0080;
inline constexpr uint32_t kPainting = 0x0100;
inline constexpr uint32_t kMusic = 0x0200;
inline constexpr uint32_t kScreen = 0x0400;
inline constexpr uint32_t kAreas = 0x0800;
inline constexpr uint32_t kPresetRow3 = 0x1000;

// Keyboard picture modes (KeyboardCtrl::SetKeyboardCtrlMode).
enum class PictureMode { Preview = 102, Painting = 103, Live = 104 };

// Device types 200..299 speak the current command set; their music runs on the keyboard.
inline constexpr bool IsCurrentFamily(int deviceType) { return deviceType >= 200 && deviceType <= 299; }

}  // namespace kv::lightctl
