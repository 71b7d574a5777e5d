/*
 * Checks what a user typed or picked for a launch-program, web-address, type-text or
 * switch-profile key and turns it into a stored row plus the text shown for it. Each check returns
 * a Result that either carries a refusal text id or the row and its shown text. OneLine and Shown
 * produce the display text, one when a value is entered and one from a stored row.
 */
#include "keys/ActionValue.h"

#include <algorithm>
#include <cctype>

#include "model/Utf8.h"
#include "store/AssignmentKind.h"
#include "ui/TextIds.h"

namespace kv {

namespace {

constexpr int kProgram = static_cast<int>(AssignmentKind::LaunchProgram);
constexpr int kWeb = static_cast<int>(AssignmentKind::OpenWebsite);
constexpr int kText = static_cast<int>(AssignmentKind::TypeText);
constexpr int kSwitch = static_cast<int>(AssignmentKind::SwitchProfile);

// A refusal carries only the text id; the row and shown text stay at their defaults.
ActionValue::Result Refused(int text) {
    ActionValue::Result r;
    r.refused = text;
    return r;
}

// Covers the C0 control range and DEL.
bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// A scheme other than http(s) in front of the address ("file:", "javascript:"); a name with a
// port ("example.org:8080", "localhost:8080") has none.
bool HasOtherScheme(const std::string& text) {
    // A scheme must begin with a letter, so text that doesn't has none.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    size_t i = 1;
    while (i < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    if (i == text.size() || text[i] != ':') return false;
    std::string scheme = text.substr(0, i);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    // The letters before the colon are lowercased first, so "HTTP:" passes as well.
    if (scheme == "http" || scheme == "https") return false;
    const size_t port = i + 1;
    size_t digits = port;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    // A number right after the colon, ending the text or followed by '/', is a port:
    // "localhost:8080/x" passes, but "mailto:x" and "host:" count as schemes.
    const bool isPort = digits > port && (digits == text.size() || text[digits] == '/');
    return !isPort;
}

std::string Trimmed(const std::string& s) {
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto begin = std::find_if_not(s.begin(), s.end(), space);
    const auto end = std::find_if_not(s.rbegin(), s.rend(), space).base();
    // Text made only of spaces leaves begin at or past end, which gives an empty string.
    return begin < end ? std::string(begin, end) : std::string();
}

}  // namespace

ActionValue::Result ActionValue::Program(const std::string& path, ShellOpen::Program check) {
    // An empty path is refused as missing before any other check.
    if (path.empty()) return Refused(text::kProgramMissing);
    // The import refuses such a path: a control character hides part of it from whoever reads it.
    const std::u32string chars = DecodeUtf8(path);
    if (std::any_of(chars.begin(), chars.end(), IsControl)) return Refused(text::kProgramNotExecutable);
    // The caller's ShellOpen check decides the rest; not absolute and not executable share one
    // refusal text.
    switch (check) {
        case ShellOpen::Program::Runnable: break;
        case ShellOpen::Program::Missing: return Refused(text::kProgramMissing);
        case ShellOpen::Program::NotAbsolute:
        case ShellOpen::Program::NotExecutable: return Refused(text::kProgramNotExecutable);
    }
    return Result{0, KeyOtherData{path, path, kProgram}, path};
}

ActionValue::Result ActionValue::WebAddress(const std::string& typed, const WebUrl& webUrl) {
    const std::string address = Trimmed(typed);
    // The length is counted in code points after trimming. A null webUrl refuses every address,
    // and the scheme test runs before webUrl is called.
    if (address.empty() || DecodeUtf8(address).size() > kMaxAddressChars || HasOtherScheme(address) || !webUrl ||
        !webUrl(address))
        return Refused(text::kNotAWebAddress);
    return Result{0, KeyOtherData{address, "", kWeb}, address};
}

ActionValue::Result ActionValue::Text(const std::string& typed) {
    // Length is counted in code points, not bytes, and zero covers the empty string.
    const size_t chars = DecodeUtf8(typed).size();
    if (chars == 0) return Refused(text::kTextEmpty);
    if (chars > kMaxTextChars) return Refused(text::kTextTooLong);
    // The row keeps the text as typed, while the shown text is flattened to a single line.
    return Result{0, KeyOtherData{typed, "", kText}, OneLine(typed)};
}

ActionValue::Result ActionValue::Profile(int profile, const std::string& name) {
    if (profile <= 0) return Refused(text::kNoProfileToSwitchTo);
    // The profile id is stored as decimal text.
    return Result{0, KeyOtherData{name, std::to_string(profile), kSwitch}, name};
}

std::string ActionValue::OneLine(const std::string& text) {
    std::u32string chars = DecodeUtf8(text);
    std::replace_if(chars.begin(), chars.end(), IsControl, U' ');
    // When the text is too long, it keeps kTextDescChars - 1 characters plus an ellipsis, so a
    // limit of 40 turns 50 characters into 39 and "…".
    if (chars.size() > kTextDescChars) {
        chars.resize(kTextDescChars - 1);
        chars += U'\u2026';
    }
    return EncodeUtf8(chars);
}

std::string ActionValue::Shown(const KeyOtherData& row) {
    // Kinds that aren't listed show an empty string.
    switch (static_cast<AssignmentKind>(row.type)) {
        case AssignmentKind::LaunchProgram: return row.param;
        case AssignmentKind::OpenWebsite:
        case AssignmentKind::TypeText: return row.macro_desc;
        case AssignmentKind::SwitchProfile: return row.param;
        default: return {};
    }
}

}  // namespace kv
