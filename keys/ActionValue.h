#pragma once
// What the custom key editor stores for a key that starts a program, opens a web address,
// types a text or switches the profile: the other-data row and the key row's description, in
// the form an imported profile's rows have, or the language text that says why a value is
// refused. Plain rules: the caller checks the file and hands in the address rule.
#include <functional>
#include <optional>
#include <string>

#include "platform/ShellOpen.h"
#include "store/KeyOtherData.h"

namespace kv {

class ActionValue {
public:
    // A typed text is pasted at one key press; beyond this it is no snippet any more.
    static constexpr size_t kMaxTextChars = 1000;
    static constexpr size_t kMaxAddressChars = 2000;
    // The description of a typed text (the key's tip) shows its start on one line.
    static constexpr size_t kTextDescChars = 40;

    struct Result {
        int refused = 0;     // language text of the reason; 0 when the value is stored
        KeyOtherData other;  // the row the key names
        std::string desc;    // the key row's macro_desc
    };
    using WebUrl = std::function<std::optional<std::string>(const std::string&)>;

    // The path exactly as chosen; `check` is what the file turned out to be.
    static Result Program(const std::string& path, ShellOpen::Program check);
    // An http or https address, or a bare name the action puts "www." in front of; `webUrl`
    // is the action's own rule. Kept as typed, without the spaces around it.
    static Result WebAddress(const std::string& typed, const WebUrl& webUrl);
    // Any text of 1 to kMaxTextChars characters, line breaks included, kept exactly.
    static Result Text(const std::string& typed);
    static Result Profile(int profile, const std::string& name);

    // One line of at most kTextDescChars characters: control characters as spaces, an
    // ellipsis where it was cut.
    static std::string OneLine(const std::string& text);
    // What the editor shows again for a key's stored row of the editor's kind.
    static std::string Shown(const KeyOtherData& row);
};

}  // namespace kv
