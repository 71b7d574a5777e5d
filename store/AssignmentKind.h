#pragma once

namespace kv {

// The kind of a key assignment, stored as t_key_macro_data.macro_type.
// 0 is what the key pages save to give a key its default back; it is never stored.
enum class AssignmentKind : int {
    None = 0,
    Disabled = 1,
    KeyFunction = 2,
    Macro = 3,
    MouseButton = 5,
    Multimedia = 6,
    WindowsFunction = 7,
    LaunchProgram = 8,
    OpenWebsite = 9,
    TypeText = 10,
    SwitchProfile = 11,
    ExtendedFunction = 12,
};

}  // namespace kv
