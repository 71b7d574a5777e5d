/*
 * Creates, names and places the lighting tab's controls inside the page window. Build makes every
 * control once, giving sliders their ranges, swatches their starting colours and groups, and combo
 * boxes items whose data is set at once but whose text stays empty until ApplyTexts fills it by
 * index from the same tables. Layout keeps the page rectangle in page_, places the mode list
 * column and calls Arrange, which sets the rest under the keyboard picture. Most placing helpers
 * skip hidden controls, so whenever a mode shows or hides controls, Arrange has to run again for
 * the others to close up.
 */
#include "lighting/LightingPanel.h"

#include <QString>

#include <span>

#include "lighting/AreaColours.h"
#include "lighting/CapabilityTable.h"
#include "lighting/LightControls.h"
#include "toolkit/CArea.h"
#include "toolkit/CColorButton.h"
#include "toolkit/DListBox.h"
#include "toolkit/KeyboardCtrl.h"
#include "toolkit/MComboBox.h"
#include "toolkit/MDialog.h"
#include "toolkit/MEdit.h"
#include "toolkit/MSlider.h"
#include "toolkit/MText.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"

namespace kv {

using namespace lightctl;

namespace {

// Text colour of every label that Label creates; the live notice replaces it with its own colour.
constexpr std::uint32_t kLabelGrey = 0xFF8B97A3u;
constexpr int kLabelHeight = 22;
constexpr int kSwatch = 32;      // colour buttons
constexpr int kSwatchStep = 34;  // and their pitch in a row
constexpr int kGroupGap = 12;
// Width of the left settings column; its controls end 28 pixels short of it, at left + 222.
constexpr int kLeftWidth = 250;
// Offsets from the picture's left edge: the middle column (preset rows, custom areas and any music
// setting after the second visible one), then the colour editor and the live notice.
constexpr int kMiddleLeft = 290;
constexpr int kEditorLeft = 610;

// Colours of the buttons after the first of every preset row ("no colour" in rows 1 and 3,
// black in row 2), and of the default colour buttons.
constexpr std::uint32_t kPresetColours[] = {0xFF, 0xFF00, 0xFF0000, 0xFFFF, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
// Buttons 126..134 take these in order, so the default row starts and ends with colour 0.
constexpr std::uint32_t kDefaultColours[] = {0, 0xFF, 0xFF00, 0xFF0000, 0xFFFF, 0xFF00FF, 0xFFFF00, 0xFFFFFF, 0};
// Areas 1..5 and area 6 list their seven colours in different orders.
constexpr std::uint32_t kAreaColours[] = {0xFF, 0xFFFF, 0xFF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0xFFFFFF};
// Area 6 uses this order; in every area, button i takes entry i.
constexpr std::uint32_t kArea6Colours[] = {0xFF, 0xFF00, 0xFF0000, 0xFF00FF, 0xFFFF, 0xFFFF00, 0xFFFFFF};

// Indexed by a radio's offset from kLeftRadio: 0 left, 1 right, 2 top, 3 bottom, the same order as
// kDirectionTips.
constexpr const char* kDirectionImages[] = {"btn_direction_left.png", "btn_direction_right.png",
                                            "btn_direction_top.png", "btn_direction_bottom.png"};
constexpr int kDirectionTips[] = {text::kDirectionLeft, text::kDirectionRight, text::kDirectionTop,
                                  text::kDirectionBottom};

// One preset row: the id of its label, the id of its first button (the others follow one by one),
// and the group name that its buttons share.
struct PresetRow {
    int label;
    int first;
    const char* group;
};
constexpr PresetRow kPresetRows[] = {
    {kPresetRow1Label, kPresetRow1First, "IDC_LIGHT_STC_COLORS"},
    {kPresetRow2Label, kPresetRow2First, "IDC_LIGHT_STC_COLORSS"},
    {kPresetRow3Label, kPresetRow3First, "IDC_LIGHT_STC_COLORSSS"},
};

// Creates an MText label with the tab's font size, grey text and vertical centring, and returns it
// so that callers can set more.
MText* Label(MControl& container, int id) {
    auto* label = dynamic_cast<MText*>(container.CreateControl("MText", id));
    label->SetFontSize(13);
    label->SetTextColor(kLabelGrey);
    label->SetVAlignment(VAlign::Center);
    return label;
}

// Creates a colour button in the named group; callers set its colour.
CColorButton* Swatch(MControl& container, int id, const QString& group) {
    auto* button = dynamic_cast<CColorButton*>(container.CreateControl("CColorButton", id));
    button->SetGroup(group);
    return button;
}

// Creates a slider with the given range and the shared thumb and track images.
void Slider(MControl& container, int id, int min, int max) {
    auto* slider = dynamic_cast<MSlider*>(container.CreateControl("MSlider", id));
    slider->SetRange(min, max);
    slider->SetThumbImage("img_thumb.png");
    slider->SetBkImage("img_slider_back.png");
}

// An area's label id sits one below its first colour button: if FirstButton(area) were 200, the
// label would be 199.
int AreaLabel(int area) { return AreaColours::FirstButton(area) - 1; }

// The music settings: label, control, and for combo boxes their items (data, text).
struct MusicItem {
    // data is stored with the combo item; text is the UiText number that ApplyTexts puts on the
    // item.
    int data;
    int text;
};
// Items of combo 136 in list order; Build selects index 0, so data 9 is the starting choice.
constexpr MusicItem kForeEffects[] = {{9, 106}, {13, 107}, {14, 108}, {17, 109}, {19, 110}, {1, 111},
                                      {2, 112}, {3, 113},  {4, 114},  {5, 115},  {7, 118}};
// Items of combo 140: every pair of kForeEffects in another order, with {0, 117} added first,
// which makes it the starting choice.
constexpr MusicItem kBackEffects[] = {{0, 117}, {1, 111}, {2, 112},  {3, 113},  {4, 114},  {7, 118},
                                      {5, 115}, {9, 106}, {13, 107}, {14, 108}, {17, 109}, {19, 110}};
constexpr MusicItem kLevelEffects[] = {{1, 120}, {2, 121}};
// Milliseconds offered by combo 148; each item's data is the number itself and its text is built
// from it, so ApplyTexts leaves these items alone.
constexpr int kCapturePeriods[] = {33, 66, 99};
constexpr std::uint32_t kLevelColours[] = {0xFF, 0xFF00, 0xFF0000, 0xFFFF, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

struct MusicLabel {
    int id;
    int text;
};
// Label id and UiText number for each music setting; each label id is its control's id minus one,
// the pairing that PlaceMusic's rows repeat.
constexpr MusicLabel kMusicLabels[] = {
    {135, 100}, {137, 102}, {139, 104}, {141, 105}, {143, 100}, {145, 102}, {147, text::kCapturePeriod}, {149, 89}};

MComboBox* Combo(MControl& container, int id) {
    auto* combo = dynamic_cast<MComboBox*>(container.CreateControl("MComboBox", id));
    combo->SetSkin("img_combobox.png", 4);
    return combo;
}

}  // namespace

// Creates the music settings under the ids that PlaceMusic and ApplyTexts look up again: combos
// 136, 140, 144 and 148, sliders 138, 142 and 146, and swatches 150..156.
void LightingPanel::BuildMusic(MControl& container) {
    for (const MusicLabel& label : kMusicLabels) Label(container, label.id);
    for (const auto& [id, items] : {std::pair{136, std::span<const MusicItem>(kForeEffects)},
                                    {140, std::span<const MusicItem>(kBackEffects)},
                                    {144, std::span<const MusicItem>(kLevelEffects)}}) {
        MComboBox* combo = Combo(container, id);
        // Items get empty text here; ApplyTexts names them by index, so the item order must stay
        // as in the table.
        for (const MusicItem& item : items) combo->AddString(QString(), item.data);
        combo->SetCurSel(0);
    }
    // Period texts such as 33ms are built from the number and are not translated.
    MComboBox* periods = Combo(container, 148);
    for (int ms : kCapturePeriods) periods->AddString(QString("%1ms").arg(ms), ms);
    periods->SetCurSel(0);
    // The ranges differ: 138 and 146 run 0..200, 142 only 0..100.
    Slider(container, 138, 0, 200);
    Slider(container, 142, 0, 100);
    Slider(container, 146, 0, 200);
    for (int i = 0; i < 7; ++i) Swatch(container, 150 + i, "IDC_MUSIC_STC_COLORS")->SetColor(kLevelColours[i]);
}

// Creates every control of the tab in the container; the controls that depend on the mode end up
// hidden, and their texts come later from ApplyTexts.
void LightingPanel::Build(MControl& container) {
    // Backgrounds: 70 frames the mode list column that Layout places, 73 the settings space under
    // the picture that Arrange places.
    for (int id : {70, 73}) dynamic_cast<CArea*>(container.CreateControl("CArea", id))->SetTransparent(0, 0);
    auto* modes = dynamic_cast<DListBox*>(container.CreateControl("DListBox", kModeList));
    modes->SetItemIcon("icon\\icon_circle.png");
    dynamic_cast<KeyboardCtrl*>(container.CreateControl("KeyboardCtrl", kPicture))
        ->SetKeyboardCtrlMode(KeyboardCtrl::kModePreview);

    Label(container, kBrightnessLabel);
    // Brightness and speed both have four steps, 1..4.
    Slider(container, kBrightnessSlider, 1, 4);
    Label(container, kSpeedLabel);
    Slider(container, kSpeedSlider, 1, 4);
    Label(container, kDirectionLabel);
    // Left and right share one group and top and bottom another, so each radio excludes only its
    // own pair's partner.
    for (int i = 0; i < 4; ++i) {
        MControl* radio = container.CreateControl("CRadioButton", kLeftRadio + i);
        radio->SetSkin(kDirectionImages[i], 8);
        radio->SetGroup(i < 2 ? "IDC_LIGHT_STC_DIRECTION1" : "IDC_LIGHT_STC_DIRECTION2");
    }
    auto* sets = dynamic_cast<MComboBox*>(container.CreateControl("MComboBox", kCustomSetCombo));
    sets->SetSkin("img_combobox.png", 4);
    // The custom sets carry data 1..3; their texts are set in ApplyTexts.
    for (int n = 1; n <= 3; ++n) sets->AddString(QString(), n);
    sets->SetCurSel(0);
    container.CreateControl("MButton", kApplyButton)->SetSkin("btn_apply.png", 4);

    for (const PresetRow& row : kPresetRows) {
        Label(container, row.label);
        for (int i = 0; i < kPresetButtons; ++i) {
            CColorButton* button = Swatch(container, row.first + i, row.group);
            // Button 0 of a row is special: black in row 2 and marked as no colour in rows 1 and
            // 3. Button i from 1 on takes kPresetColours[i - 1].
            if (i > 0)
                button->SetColor(kPresetColours[i - 1]);
            else if (row.first == kPresetRow2First)
                button->SetColor(0);
            else
                button->SetNoColor(true);
        }
    }
    Swatch(container, kSingleColourButton, "IDC_CUSTOMLIGHT_STC_LIGHTCOLOR")->SetColor(0xFF);
    container.CreateControl("CCheckButton", kMulticolourCheck);

    Label(container, 114);
    // The panel behind already frames the editor: its own background stays without a place.
    dynamic_cast<CArea*>(container.CreateControl("CArea", 115))->SetTransparent(0, 0);
    container.CreateControl("CirclePalette", 116);
    for (int i = 0; i < 3; ++i) {
        // Labels 117..119 are titled R, G and B from the string's characters and are never
        // translated; each labels the slider and edit on its row.
        Label(container, 117 + i)->SetTitle(QString(QLatin1Char("RGB"[i])));
        Slider(container, kRedSlider + i, 0, 255);
        auto* edit = dynamic_cast<MEdit*>(container.CreateControl("MEdit", kRedEdit + i));
        // The edits take at most three digits, enough for the sliders' 0..255.
        edit->SetDigitsOnly(true);
        edit->SetMaxLength(3);
        edit->SetAlignment(HAlign::Center);
    }
    for (int i = 0; i < 9; ++i) Swatch(container, 126 + i, "IDC_LIGHT_STC_DEFAULTCOLOR")->SetColor(kDefaultColours[i]);
    Label(container, kDefaultColoursLabel);
    Label(container, kPaintHint)->SetMultiLine(true);
    // The live notice wraps over several lines and is drawn in its own colour instead of label
    // grey.
    MText* notice = Label(container, kLiveNotice);
    notice->SetMultiLine(true);
    notice->SetTextColor(0xFFE0B040u);

    BuildMusic(container);

    // Each area has its own group, named after its number; for example, area 2's buttons share
    // IDC_LIGHT_CUSTOM_STC_AREA2.
    for (int area = 1; area <= AreaColours::kAreas; ++area) {
        Label(container, AreaLabel(area));
        const QString group = QString("IDC_LIGHT_CUSTOM_STC_AREA%1").arg(area);
        const std::uint32_t* colours = area == 6 ? kArea6Colours : kAreaColours;
        for (int i = 0; i < AreaColours::kChoices; ++i)
            Swatch(container, AreaColours::FirstButton(area) + i, group)->SetColor(colours[i]);
    }
    // Hidden until a mode shows them.
    for (int id : CapabilityTable::ModeControls())
        if (MControl* control = window_.GetControl(id)) control->SetVisible(false);
    // These three are hidden in addition to the controls that CapabilityTable lists.
    for (int id : {kDefaultColoursLabel, kPaintHint, kLiveNotice}) window_.GetControl(id)->SetVisible(false);
}

void LightingPanel::ApplyTexts() {
    // Control id and UiText number; the three preset row labels share text 89.
    const std::pair<int, int> labels[] = {
        {kBrightnessLabel, 82},
        {kSpeedLabel, 83},
        {kDirectionLabel, 85},
        {kPresetRow1Label, 89},
        {kPresetRow2Label, 89},
        {kPresetRow3Label, 89},
        {114, 91},
        {kDefaultColoursLabel, text::kDefaultColours},
        {kPaintHint, text::kPaintHint},
    };
    for (const auto& [id, number] : labels) window_.GetControlAs<MText>(id)->SetTitle(UiText(number));
    // Area labels take consecutive texts from 541: area 1 gets 541, area 3 gets 543.
    for (int area = 1; area <= AreaColours::kAreas; ++area)
        window_.GetControlAs<MText>(AreaLabel(area))->SetTitle(UiText(541 + area - 1));
    for (const MusicLabel& label : kMusicLabels) window_.GetControlAs<MText>(label.id)->SetTitle(UiText(label.text));
    // The items were added without text in BuildMusic and are named here by index from the same
    // tables, so both places keep one order.
    for (const auto& [id, items] : {std::pair{136, std::span<const MusicItem>(kForeEffects)},
                                    {140, std::span<const MusicItem>(kBackEffects)},
                                    {144, std::span<const MusicItem>(kLevelEffects)}}) {
        auto* combo = window_.GetControlAs<MComboBox>(id);
        for (size_t i = 0; i < items.size(); ++i) combo->SetItemText(static_cast<int>(i), UiText(items[i].text));
    }
    window_.GetControlAs<MControlFont>(kApplyButton)->SetTitle(UiText(87));
    window_.GetControlAs<MControlFont>(kMulticolourCheck)->SetTitle(UiText(90));
    auto* sets = window_.GetControlAs<MComboBox>(kCustomSetCombo);
    // Each set reads the custom set text followed by its number from 1: item 0 ends in 1, item 2
    // in 3.
    for (int i = 0; i < sets->GetCount(); ++i)
        sets->SetItemText(i, QString("%1 %2").arg(UiText(text::kCustomColourSet)).arg(i + 1));
    for (int i = 0; i < 4; ++i) window_.GetControl(kLeftRadio + i)->SetTooltip(UiText(kDirectionTips[i]));
    window_.GetControl(kPicture)->setAccessibleName(UiText(text::kKeyboardPicture));
}

// Stores page_, which Arrange needs before it will place anything.
void LightingPanel::Layout(const Rect& page) {
    page_ = page;
    // The column is 240 pixels wide and starts 10 pixels in: page (0, 0, 1200, 800) gives (10, 10,
    // 250, 790). The list sits 4 pixels inside its frame 70.
    const Rect column(page.left + 10, page.top + 10, page.left + 250, page.bottom - 10);
    Place(70, column);
    Place(kModeList, Rect(column.left + 4, column.top + 4, column.right - 4, column.bottom - 4));
    Arrange();
}

bool LightingPanel::Visible(int id) const {
    const MControl* control = window_.GetControl(id);
    return control && control->IsVisible();
}

void LightingPanel::Place(int id, const Rect& r) const {
    if (MControl* control = window_.GetControl(id)) control->SetRect(r);
}

void LightingPanel::Arrange() {
    // Before the first Layout, page_ is empty and nothing is placed.
    if (page_.IsEmpty()) return;
    // The picture's place comes from the model's layout; the controls fill the space under it.
    const Rect picture = window_.GetControl(kPicture)->GetRect();
    // Without a picture rectangle, fixed offsets apply: page (0, 0, 1200, 800) gives left 270,
    // right 1190 and top 362, so area 73 becomes (270, 362, 1190, 790) and the columns start at y
    // 372.
    const int left = picture.IsEmpty() ? page_.left + 270 : picture.left;
    const int right = picture.IsEmpty() ? page_.right - 10 : picture.right;
    const int top = (picture.IsEmpty() ? page_.top + 350 : picture.bottom) + 12;
    Place(73, Rect(left, top, right, page_.bottom - 10));
    const int inner = top + 10;
    PlaceLeftColumn(left + 14, inner);
    PlaceMiddleColumn(left + kMiddleLeft, inner);
    PlaceEditor(left + kEditorLeft, inner);
    PlaceAreas(left + kMiddleLeft, inner);
    PlaceMusic(left + 14, left + kMiddleLeft, inner);
    // The live notice starts at the editor's top-left corner, is four label lines tall, and
    // reaches to 14 pixels short of the right edge.
    Place(kLiveNotice, Rect(left + kEditorLeft, inner, right - 14, inner + 4 * kLabelHeight));
}

void LightingPanel::PlaceMusic(int leftColumn, int middleColumn, int top) const {
    // Two settings a column: the effect and its strength on the left, the rest beside them.
    const std::pair<int, int> rows[] = {{135, 136}, {137, 138}, {139, 140}, {141, 142},
                                        {143, 144}, {145, 146}, {147, 148}, {149, 150}};
    // Rows placed so far in each column; the column choice looks only at the left count.
    int placed[2] = {0, 0};
    for (const auto& [label, control] : rows) {
        if (!Visible(control)) continue;
        // The first two visible rows fill the left column and every later one goes to the middle
        // column: with only 136, 138 and 148 visible, 148 lands at the top of the middle column.
        const int column = (placed[0] < 2) ? 0 : 1;
        const int x = column == 0 ? leftColumn : middleColumn;
        // Rows are 70 pixels apart: a 22-pixel label, a 32-pixel control, the 12-pixel gap and 4
        // pixels more.
        const int y = top + placed[column]++ * (kLabelHeight + 32 + kGroupGap + 4);
        const int right = x + kLeftWidth - 28;
        Place(label, Rect(x, y, right, y + kLabelHeight));
        const int below = y + kLabelHeight + 2;
        // Row 150, tested by its first swatch, is the seven level swatches laid out at the swatch
        // pitch.
        if (control == 150) {
            for (int i = 0; i < 7; ++i)
                Place(150 + i, Rect(x + i * kSwatchStep, below, x + i * kSwatchStep + kSwatch, below + kSwatch));
        } else if (control == 138 || control == 142 || control == 146) {
            Place(control, Rect(x, below + 4, right, below + 28));
        } else {
            Place(control, Rect(x, below, right, below + 32));
        }
    }
}

// Stacks brightness, speed, direction, custom set and apply from the top, skipping hidden groups
// so that later ones move up, and returns the y under the last placed group.
int LightingPanel::PlaceLeftColumn(int left, int top) const {
    int y = top;
    const int right = left + kLeftWidth - 28;
    for (const auto& [label, slider] : {std::pair{kBrightnessLabel, kBrightnessSlider}, {kSpeedLabel, kSpeedSlider}}) {
        if (!Visible(slider)) continue;
        Place(label, Rect(left, y, right, y + kLabelHeight));
        Place(slider, Rect(left, y + kLabelHeight + 2, right, y + kLabelHeight + 26));
        // Each slider group takes 60 pixels: 22 for the label, 26 for the slider and a 12-pixel
        // gap.
        y += kLabelHeight + 26 + kGroupGap;
    }
    if (Visible(kDirectionLabel)) {
        Place(kDirectionLabel, Rect(left, y, right, y + kLabelHeight));
        // One pair shows at a time: left/right, or top/bottom.
        for (int i = 0; i < 4; ++i) {
            // Even offsets (left, top) share x = left and odd ones (right, bottom) x = left + 44,
            // so both pairs use the same two places.
            const int x = left + (i % 2) * 44;
            Place(kLeftRadio + i, Rect(x, y + kLabelHeight + 4, x + 36, y + kLabelHeight + 40));
        }
        // The direction group takes 74 pixels: the label, the 36-pixel radios with their margins,
        // and the gap.
        y += kLabelHeight + 40 + kGroupGap;
    }
    if (Visible(kCustomSetCombo)) {
        Place(kCustomSetCombo, Rect(left, y, right, y + 32));
        y += 32 + kGroupGap;
    }
    if (Visible(kApplyButton)) {
        Place(kApplyButton, Rect(left, y, left + 140, y + 36));
        y += 36 + kGroupGap;
    }
    return y;
}

// Stacks the paint hint, the preset rows, the single colour button with the multicolour check, and
// the default colours, skipping what is hidden, and returns the y under the last group.
int LightingPanel::PlaceMiddleColumn(int left, int top) const {
    int y = top;
    // The right edge is the width of a full preset row at swatch pitch.
    const int right = left + kPresetButtons * kSwatchStep;
    if (Visible(kPaintHint)) {
        Place(kPaintHint, Rect(left, y, right, y + 2 * kLabelHeight));
        y += 2 * kLabelHeight + kGroupGap;
    }
    for (const PresetRow& row : kPresetRows) {
        // A row's visibility is judged by its first button, and its label is placed or skipped
        // with it.
        if (!Visible(row.first)) continue;
        Place(row.label, Rect(left + 2, y, right, y + kLabelHeight));
        for (int i = 0; i < kPresetButtons; ++i) {
            const int x = left + i * kSwatchStep;
            Place(row.first + i, Rect(x, y + kLabelHeight + 2, x + kSwatch, y + kLabelHeight + 2 + kSwatch));
        }
        // Each preset row takes 68 pixels: label, swatch, 2-pixel margin and gap.
        y += kLabelHeight + kSwatch + 2 + kGroupGap;
    }
    if (Visible(kSingleColourButton)) {
        Place(kSingleColourButton, Rect(left, y, left + kSwatch, y + kSwatch));
        Place(kMulticolourCheck, Rect(left + kSwatch + 14, y + 2, right, y + kSwatch - 2));
        y += kSwatch + kGroupGap;
    }
    // Button 126 stands for the whole default row. Its nine swatches are packed tighter than the
    // presets, at a pitch of 32 and 30 pixels square, so the ninth starts at left + 256.
    if (Visible(126)) {
        Place(kDefaultColoursLabel, Rect(left + 2, y, right, y + kLabelHeight));
        for (int i = 0; i < 9; ++i) {
            const int x = left + i * (kSwatchStep - 2);
            Place(126 + i, Rect(x, y + kLabelHeight + 2, x + kSwatch - 2, y + kLabelHeight + kSwatch));
        }
        y += kLabelHeight + kSwatch + kGroupGap;
    }
    return y;
}

// Places the editor whether or not it is shown: a 200 by 160 palette under the label, then the R,
// G and B rows 32 pixels apart, each with a 16-pixel letter, a slider from left + 20 to left + 222
// and an edit from left + 232 to left + 292.
void LightingPanel::PlaceEditor(int left, int top) const {
    Place(114, Rect(left, top, left + 300, top + kLabelHeight));
    const int wheelTop = top + kLabelHeight + 2;
    Place(116, Rect(left, wheelTop, left + 200, wheelTop + 160));
    for (int i = 0; i < 3; ++i) {
        const int y = wheelTop + 168 + i * 32;
        Place(117 + i, Rect(left, y, left + 16, y + 28));
        Place(kRedSlider + i, Rect(left + 20, y + 2, left + 222, y + 26));
        Place(kRedEdit + i, Rect(left + 232, y, left + 292, y + 28));
    }
}

// Places the areas whether or not they are visible, starting where the middle column starts.
void LightingPanel::PlaceAreas(int left, int top) const {
    // Two columns of three areas: a label over the area's seven colours.
    for (int area = 1; area <= AreaColours::kAreas; ++area) {
        // Areas 1..3 run down the first column and 4..6 down a second one 320 pixels to the right,
        // with rows 68 pixels apart; area 5, for example, lands at (left + 320, top + 68).
        const int x = left + ((area - 1) / 3) * 320;
        const int y = top + ((area - 1) % 3) * (kLabelHeight + kSwatch + kGroupGap + 2);
        Place(AreaLabel(area), Rect(x + 2, y, x + 7 * kSwatchStep, y + kLabelHeight));
        for (int i = 0; i < AreaColours::kChoices; ++i) {
            const int bx = x + i * kSwatchStep;
            Place(AreaColours::FirstButton(area) + i,
                  Rect(bx, y + kLabelHeight + 2, bx + kSwatch, y + kLabelHeight + 2 + kSwatch));
        }
    }
}

}  // namespace kv
