/*
 * Builds, places and labels rows of skinned CImageButtons from a table of IconButton entries.
 * Build creates them on the container; PlaceRow and ApplyTips then look each one up by id through
 * the window, so the buttons must exist first.
 */
#include "ui/IconButton.h"

#include "toolkit/MControl.h"
#include "toolkit/MDialog.h"
#include "ui/UiText.h"

namespace kv {

void IconButton::Build(MControl& container, std::span<const IconButton> buttons) {
    for (const IconButton& b : buttons) container.CreateControl("CImageButton", b.id)->SetSkin(b.image, 4);
}

// For example, left 10, side 24 and step 30 put the second button at 40 to 64.
void IconButton::PlaceRow(MDialog& window, std::span<const IconButton> buttons, int left, int top, int side, int step) {
    for (const IconButton& b : buttons) {
        window.GetControl(b.id)->SetRect(Rect(left, top, left + side, top + side));
        left += step;
    }
}

void IconButton::ApplyTips(MDialog& window, std::span<const IconButton> buttons) {
    for (const IconButton& b : buttons) window.GetControl(b.id)->SetTooltip(UiText(b.tip));
}

}  // namespace kv
