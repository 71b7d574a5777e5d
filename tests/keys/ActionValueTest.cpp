/*
 * Checks the ActionValue builders, which turn what a user typed or chose into a stored
 * KeyOtherData row plus a one-line description, or into a refusal text id. Each test runs a table
 * of cases through one builder: Program, WebAddress, Text or Profile. For accepted cases it checks
 * the row's type, param and macro_desc and the description. For refused cases only the reason id
 * is checked. The last test also checks Shown, which gives back the value an editor displays for a
 * stored row.
 */
#include "keys/ActionValue.h"

#include <gtest/gtest.h>

#include "store/AssignmentKind.h"
#include "ui/TextIds.h"

namespace kv {
namespace {

using Program = ShellOpen::Program;

// The check value stands for what ShellOpen reported about the file, so the builder's choice is
// tested without touching the disk. An accepted program keeps the path unchanged in param,
// macro_desc and desc.
TEST(ActionValue, ProgramsAreStoredAsChosenOrRefusedWithTheReason) {
    struct Case {
        std::string path;
        Program check;
        // 0 means accepted; any other value is the text id the builder must refuse with.
        int refused;
    };
    // An empty path and a bare name are both NotAbsolute yet expect different reasons. The path
    // holding a line break is refused even though its check says Runnable, so the builder looks at
    // more than the check alone.
    const Case cases[] = {
        {"/home/me/My Tools/run me.sh", Program::Runnable, 0},
        {"/usr/bin/foo --bar", Program::Runnable, 0},  // one file name, spaces and all
        {"", Program::NotAbsolute, text::kProgramMissing},
        {"/nowhere/tool", Program::Missing, text::kProgramMissing},
        {"/etc/hosts", Program::NotExecutable, text::kProgramNotExecutable},
        {"tool", Program::NotAbsolute, text::kProgramNotExecutable},
        {"/tmp/a\n/bin/rm", Program::Runnable, text::kProgramNotExecutable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ActionValue::Result r = ActionValue::Program(c.path, c.check);
        EXPECT_EQ(r.refused, c.refused);
        // A refused result's other fields are left unchecked.
        if (c.refused != 0) continue;
        EXPECT_EQ(r.other.type, static_cast<int>(AssignmentKind::LaunchProgram));
        EXPECT_EQ(r.other.param, c.path);
        EXPECT_EQ(r.other.macro_desc, c.path);
        EXPECT_EQ(r.desc, c.path);
    }
}

TEST(ActionValue, WebAddressesAreHttpOrBareNamesAndNothingElse) {
    // The action's rule, as ShellOpen has it: whatever it gives a URL for.
    const auto webUrl = [](const std::string& a) -> std::optional<std::string> {
        // This rule refuses anything with a space, and a bare scheme with nothing after it.
        if (a.find(' ') != std::string::npos || a == "http://") return std::nullopt;
        return a;
    };
    struct Case {
        std::string typed, stored;  // stored empty: refused
    };
    // Kept: http or https in any letter case, or a host with no scheme and an optional all-digit
    // port. Blanks around the address are trimmed before storing. Anything longer than
    // kMaxAddressChars is refused, as "localhost:80x" and other schemes are.
    const Case cases[] = {
        {"https://example.org/a?b=1&c=2", "https://example.org/a?b=1&c=2"},
        {"HTTP://Example.org", "HTTP://Example.org"},
        {"  example.org  ", "example.org"},
        {"example.org:8080/x", "example.org:8080/x"},
        {"localhost:8080", "localhost:8080"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"JavaScript:void(0)", ""},
        {"mailto:me@example.org", ""},
        {"data:text/html,hi", ""},
        {"ftp://example.org", ""},
        {"localhost:80x", ""},
        {"", ""},
        {"   ", ""},
        {"http://", ""},
        {"two words", ""},
        {"https://example.org/" + std::string(ActionValue::kMaxAddressChars, 'a'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const ActionValue::Result r = ActionValue::WebAddress(c.typed, webUrl);
        if (c.stored.empty()) {
            EXPECT_EQ(r.refused, text::kNotAWebAddress);
            continue;
        }
        EXPECT_EQ(r.refused, 0);
        EXPECT_EQ(r.other.macro_desc, c.stored);
        // An accepted address leaves param empty; the address lives only in macro_desc.
        EXPECT_EQ(r.other.param, "");
        EXPECT_EQ(r.other.type, static_cast<int>(AssignmentKind::OpenWebsite));
        EXPECT_EQ(r.desc, c.stored);
    }
}

// The text is kept byte for byte in macro_desc, while desc turns line breaks and tabs into spaces
// and is cut with an ellipsis.
TEST(ActionValue, TextsKeepEveryCharacterAndDescribeThemselvesOnOneLine) {
    // Exactly kMaxTextChars characters, the last one two bytes long, so the limit counts
    // characters, not bytes; adding "y" makes it one too many and it is refused.
    const std::string max = std::string(ActionValue::kMaxTextChars - 1, 'x') + "é";
    struct Case {
        std::string text;
        int refused;
        std::string desc;
    };
    // Here 40 digits stay whole while 41 become 39 digits plus the ellipsis, which matches the max
    // case (kTextDescChars - 1 letters plus the ellipsis). So a cut description is kTextDescChars
    // characters long, ellipsis included.
    const Case cases[] = {
        {"Olá, 世界", 0, "Olá, 世界"},
        {"line one\nline two\ttabbed", 0, "line one line two tabbed"},
        {" ", 0, " "},
        {"0123456789012345678901234567890123456789", 0, "0123456789012345678901234567890123456789"},
        {"0123456789012345678901234567890123456789Z", 0, "012345678901234567890123456789012345678\u2026"},
        {max, 0, std::string(ActionValue::kTextDescChars - 1, 'x') + "\u2026"},
        {max + "y", text::kTextTooLong, ""},
        {"", text::kTextEmpty, ""},
    };
    for (const Case& c : cases) {
        // Only the first 50 bytes go into the trace, so the long cases don't flood a failure
        // message.
        SCOPED_TRACE(c.text.substr(0, 50));
        const ActionValue::Result r = ActionValue::Text(c.text);
        EXPECT_EQ(r.refused, c.refused);
        if (c.refused != 0) continue;
        EXPECT_EQ(r.other.macro_desc, c.text) << "typed as entered";
        EXPECT_EQ(r.other.type, static_cast<int>(AssignmentKind::TypeText));
        EXPECT_EQ(r.desc, c.desc);
    }
}

// Profile stores the id as decimal text in param and the name in macro_desc and desc; id 0 with an
// empty name is refused.
TEST(ActionValue, ProfileSwitchesNameTheProfileByIdAndShowStoredValuesAgain) {
    const ActionValue::Result r = ActionValue::Profile(12, "Games & more");
    EXPECT_EQ(r.refused, 0);
    EXPECT_EQ(r.other.param, "12");
    EXPECT_EQ(r.other.macro_desc, "Games & more");
    EXPECT_EQ(r.other.type, static_cast<int>(AssignmentKind::SwitchProfile));
    EXPECT_EQ(r.desc, "Games & more");
    EXPECT_EQ(ActionValue::Profile(0, "").refused, text::kNoProfileToSwitchTo);

    // What the editor shows again for a stored row: the path, the text (line breaks kept),
    // the profile's id (its list selects by it).
    EXPECT_EQ(ActionValue::Shown(ActionValue::Program("/bin/x y", Program::Runnable).other), "/bin/x y");
    // For text, Shown gives macro_desc with its line break kept, unlike desc.
    EXPECT_EQ(ActionValue::Shown(ActionValue::Text("a\nb").other), "a\nb");
    // For a profile, Shown gives param, the id text, not the name.
    EXPECT_EQ(ActionValue::Shown(r.other), "12");
    // A row of type 0 gives an empty string whatever its other fields hold.
    EXPECT_EQ(ActionValue::Shown(KeyOtherData{"x", "y", 0}), "");
}

}  // namespace
}  // namespace kv
