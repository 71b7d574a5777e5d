/*
 * Checks TipFor, which builds the hover tip for a key's stored row from its type, value and
 * description: a kind heading over a detail line, or no tip at all. Text ids go through the
 * numbering function passed in, so each expected heading or detail reads as the id that must be
 * used.
 */
#include "keys/AssignmentTip.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Stands in for the UI text lookup, returning "T" and the id so each check sees which id was asked
// for.
std::string Number(int n) { return "T" + std::to_string(n); }

TEST(AssignmentTip, EachKindNamesItselfOverItsDetail) {
    struct Case {
        int kind, value;
        std::string desc;
        int language;
        bool shown;
        std::string kind_text, detail;
    };
    // Kinds 0 and 4 give no tip. In these cases kind 5 with value 2 or 8 and kind 7 name their
    // detail by a text id built from the value (shortcut 3 gives T703), while kind 5 with value 4
    // keeps its description.
    const Case cases[] = {
        {0, 0, "", 1046, false, "", ""},
        {1, 1, "Desativada", 1046, true, "T202", ""},
        {2, 5, "B", 1046, true, "T205", "B"},
        {12, 500, "Lock", 1046, true, "T205", "Lock"},
        // Default macro names follow the language; others stay.
        {3, 7, "宏 2", 1046, true, "T206", "T331 2"},
        {3, 7, "Macro 2", 2052, true, "T206", "T331 2"},
        {3, 7, "My macro", 1046, true, "T206", "My macro"},
        {5, 2, "ignored", 1046, true, "T207", "T222"},
        {5, 8, "ignored", 1046, true, "T207", "T228"},
        {5, 4, "Wheel", 1046, true, "T207", "Wheel"},
        {6, 235, "Mute", 1046, true, "T208", "Mute"},
        {7, 3, "whatever", 1046, true, "T209", "T703"},
        {8, 0, "Editor", 1046, true, "T210", "Editor"},
        {9, 0, "example.org", 1046, true, "T211", "example.org"},
        {10, 0, "Hello", 1046, true, "T212", "Hello"},
        {11, 0, "Games", 1046, true, "T213", "Games"},
        {4, 0, "unknown", 1046, false, "", ""},  // marked only
        // Long details are cut to 60 characters; paths and addresses keep their end.
        {8, 0, "/home/ana/" + std::string(60, 'x') + "/bin/tool", 1046, true, "T210",
         "/home/ana/" + std::string(10, 'x') + "\u2026" + std::string(30, 'x') + "/bin/tool"},
        {9, 0, "https://example.org/" + std::string(60, 'p'), 1046, true, "T211",
         "https://example.org/\u2026" + std::string(39, 'p')},
        {12, 500, std::string(59, 'e') + "é", 1046, true, "T205", std::string(59, 'e') + "é"},
        {10, 0, std::string(61, 'y'), 1046, true, "T212", std::string(59, 'y') + "\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.desc);
        KeyMacroData row;
        row.macro_type = c.kind;
        row.macro_value = c.value;
        row.macro_desc = c.desc;
        // Each cut detail is 60 characters with the ellipsis counted. The path keeps its first 20
        // and last 39 characters, the address keeps its first 20 and last 39, and plain text keeps
        // its first 59.
        const AssignmentTip tip = TipFor(row, Number, c.language);
        EXPECT_EQ(tip.shown, c.shown);
        EXPECT_EQ(tip.kind, c.kind_text);
        EXPECT_EQ(tip.detail, c.detail);
    }
}

}  // namespace
}  // namespace kv
