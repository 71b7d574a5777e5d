#pragma once
// A small skinned picture button with a tooltip (CImageButton, 4 state frames), as the pages
// line them up above a list: their table says id, skin and tip text, these build, place and
// name a row of them.
#include <span>

#include "toolkit/Types.h"

namespace kv {

class MControl;
class MDialog;

struct IconButton {
    int id;
    const char* image;
    int tip;  // text number

    static void Build(MControl& container, std::span<const IconButton> buttons);
    // Left to right from (left, top), each `side` pixels square, `step` pixels apart.
    static void PlaceRow(MDialog& window, std::span<const IconButton> buttons, int left, int top, int side, int step);
    static void ApplyTips(MDialog& window, std::span<const IconButton> buttons);
};

}  // namespace kv
