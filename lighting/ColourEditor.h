#pragma once
// The lighting page's colour editor: the wheel, the red, green and blue sliders with their
// fields, and the default colour buttons, kept showing one colour whichever of them the user
// moved. Colours are 0x00BBGGRR.
namespace kv {

class MDialog;

class ColourEditor {
public:
    explicit ColourEditor(MDialog& window) : window_(window) {}

    // Shows the colour on every part, silently.
    void Show(int colour);
    // The colour after the user changed control `id` (palette, slider, field or default
    // button); the other parts follow it. A field's text outside 0..255 is rewritten.
    int Edited(int id);
    // The control is one of the editor's inputs.
    static bool IsInput(int id);

private:
    int FromSliders() const;
    void ShowChannels(int colour, int exceptField);

    MDialog& window_;
};

}  // namespace kv
