/*
 * Keeps the colour editor's palette, red/green/blue sliders, number fields and default swatches
 * showing one colour. Edited takes the control that changed as the source, rebuilds the packed
 * colour from it and rewrites the other inputs, while Show sets all of them from a given colour.
 * The sliders hold the channels, so a colour typed into one field keeps the other two channels.
 */
#include "lighting/ColourEditor.h"

#include <QString>

#include "lighting/LightColour.h"
#include "lighting/LightControls.h"
#include "toolkit/CColorButton.h"
#include "toolkit/CirclePalette.h"
#include "toolkit/MDialog.h"
#include "toolkit/MEdit.h"
#include "toolkit/MSlider.h"

namespace kv {

using namespace lightctl;

namespace {
constexpr int kPalette = 116;
constexpr int kFirstDefault = 126;
constexpr int kLastDefault = 134;

// Index 0 is red, 1 green, anything else blue.
int Channel(const Rgb& rgb, int i) { return i == 0 ? rgb.red : i == 1 ? rgb.green : rgb.blue; }
}  // namespace

// Covers every id from kRedSlider to kBlueEdit, sliders and fields alike.
bool ColourEditor::IsInput(int id) {
    return id == kPalette || (id >= kRedSlider && id <= kBlueEdit) || (id >= kFirstDefault && id <= kLastDefault);
}

void ColourEditor::Show(int colour) {
    window_.GetControlAs<CirclePalette>(kPalette)->SetColor(static_cast<std::uint32_t>(colour));
    // Passing 0 rewrites all three fields.
    ShowChannels(colour, 0);
}

void ColourEditor::ShowChannels(int colour, int exceptField) {
    const Rgb rgb = LightColour::Unpack(colour);
    for (int i = 0; i < 3; ++i) {
        window_.GetControlAs<MSlider>(kRedSlider + i)->SetPos(Channel(rgb, i));
        // The field being typed in keeps what the user typed.
        if (kRedEdit + i != exceptField)
            window_.GetControlAs<MEdit>(kRedEdit + i)->SetText(QString::number(Channel(rgb, i)));
    }
}

int ColourEditor::FromSliders() const {
    return LightColour::Pack(window_.GetControlAs<MSlider>(kRedSlider)->GetPos(),
                             window_.GetControlAs<MSlider>(kGreenSlider)->GetPos(),
                             window_.GetControlAs<MSlider>(kBlueSlider)->GetPos());
}

// Returns 0 when id is none of the editor's inputs.
int ColourEditor::Edited(int id) {
    int colour = 0;
    if (id == kPalette) {
        colour = static_cast<int>(window_.GetControlAs<CirclePalette>(kPalette)->GetColor());
        ShowChannels(colour, 0);
    } else if (id >= kRedSlider && id <= kBlueSlider) {
        colour = FromSliders();
        window_.GetControlAs<CirclePalette>(kPalette)->SetColor(static_cast<std::uint32_t>(colour));
        ShowChannels(colour, 0);
    } else if (id >= kRedEdit && id <= kBlueEdit) {
        auto* field = window_.GetControlAs<MEdit>(id);
        // ParseChannel gives the channel's value and, when the typed text must change, the text to
        // put back.
        const ChannelEdit edit = LightColour::ParseChannel(field->GetText().toStdString());
        if (edit.rewrite) field->SetText(QString::fromStdString(*edit.rewrite));
        // The field's offset from kRedEdit picks the slider of the same channel, e.g. the green
        // field moves kRedSlider + 1.
        window_.GetControlAs<MSlider>(kRedSlider + (id - kRedEdit))->SetPos(edit.value);
        colour = FromSliders();
        window_.GetControlAs<CirclePalette>(kPalette)->SetColor(static_cast<std::uint32_t>(colour));
        // Passing id leaves the field being typed in untouched while the other two are refreshed.
        ShowChannels(colour, id);
    } else if (id >= kFirstDefault && id <= kLastDefault) {
        // A default swatch sets the whole editor, the palette included, through Show.
        colour = static_cast<int>(window_.GetControlAs<CColorButton>(id)->GetColor());
        Show(colour);
    }
    return colour;
}

}  // namespace kv
