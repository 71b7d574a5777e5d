#include "keys/AssignmentTip.h"

#include <utility>

#include "model/Utf8.h"
#include "store/AssignmentKind.h"
#include "ui/DefaultNames.h"
#include "ui/TextIds.h"

namespace kv {

namespace {

constexpr size_t kMaxTipChars = 60;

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

// The tip grows with its text: a long path, address or description is shown by its start
// and, for paths and addresses, its end, which names the program or page.
std::string Shortened(const std::string& detail, bool keepEnd) {
    std::u32string chars = DecodeUtf8(detail);
    if (chars.size() <= kMaxTipChars) return detail;
    const size_t head = keepEnd ? kMaxTipChars / 3 : kMaxTipChars - 1;
    const size_t tail = kMaxTipChars - 1 - head;
    return EncodeUtf8(chars.substr(0, head) + U'\u2026' + chars.substr(chars.size() - tail));
}

}  // namespace

AssignmentTip TipFor(const KeyMacroData& row, const std::function<std::string(int)>& lookup, int languageId) {
    const auto kind = static_cast<AssignmentKind>(row.macro_type);
    const bool names = kind == AssignmentKind::LaunchProgram || kind == AssignmentKind::OpenWebsite;
    const auto tip = [&](int kindText, const std::string& detail) {
        return AssignmentTip{true, lookup(kindText), Shortened(detail, names)};
    };
    using K = AssignmentKind;
    switch (kind) {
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
