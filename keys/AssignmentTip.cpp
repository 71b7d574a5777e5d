#include "keys/AssignmentTip.h"

#include <utility>

#include "store/AssignmentKind.h"
#include "ui/DefaultNames.h"
#include "ui/TextIds.h"

namespace kv {

namespace {

// Mouse entries with a name of their own; other values show the stored description.
int MouseText(int value) {
    switch (value) {
        case 1: return 220;
        case 2: return 222;
        case 3: return 223;
        case 7: return 227;
        case 8: return 228;
        default: return 0;
    }
}

}  // namespace

AssignmentTip TipFor(const KeyMacroData& row, const std::function<std::string(int)>& lookup, int languageId) {
    const auto tip = [&](int kindText, std::string detail) {
        return AssignmentTip{true, lookup(kindText), std::move(detail)};
    };
    using K = AssignmentKind;
    switch (static_cast<K>(row.macro_type)) {
        case K::Disabled: return tip(text::kDisabledKey, {});
        case K::KeyFunction:
        case K::ExtendedFunction: return tip(text::kKindKeyFunction, row.macro_desc);
        case K::Macro:
            return tip(text::kKindMacro, DisplayMacroName(row.macro_desc, languageId, lookup(text::kDefaultMacroName)));
        case K::MouseButton: {
            const int mouse = MouseText(row.macro_value);
            return tip(text::kKindMouse, mouse ? lookup(mouse) : row.macro_desc);
        }
        case K::Multimedia: return tip(text::kKindMultimedia, row.macro_desc);
        case K::WindowsFunction: return tip(text::kKindShortcut, lookup(text::kShortcutBase + row.macro_value));
        case K::LaunchProgram: return tip(text::kKindProgram, row.macro_desc);
        case K::OpenWebsite: return tip(text::kKindWebsite, row.macro_desc);
        case K::TypeText: return tip(text::kKindText, row.macro_desc);
        case K::SwitchProfile: return tip(text::kKindProfileSwitch, row.macro_desc);
        default: return {};
    }
}

}  // namespace kv
