// The main window's dispatch tables, read as tables: which handler a notification or a
// message reaches, first match first.
#include <gtest/gtest.h>

#include <set>

#include "app/DispatchTable.h"

namespace kv {
namespace {

// Wildcard value of a row's first_id or event; below it is swapped for an arbitrary value to probe
// rows that take any.
constexpr unsigned kAny = ControlRoute::kAny;

// Turns a Route into the strings the case tables use, so a failure prints a readable name; "?"
// covers a value outside the listed enumerators.
const char* Name(Route r) {
    switch (r) {
        case Route::Window: return "window";
        case Route::KeysPage: return "keys";
        case Route::MacrosPage: return "macros";
        case Route::LightingPage: return "lighting";
        case Route::SettingsPage: return "settings";
        case Route::Nothing: return "nothing";
    }
    return "?";
}

TEST(DispatchTable, ControlNotificationsReachTheirHandler) {
    // One expected lookup: the id and event fed to FindControl, and the route, action and fallback
    // the found row must carry.
    struct Case {
        unsigned id, event;
        const char* route;  // nullptr: no row, the notification returns 0
        WindowAction action;
        int fallback;
    };
    // FindControl takes the first matching row, so these cases also pin the table's order: id 72
    // with event 1825 reaches lighting rather than keys, so a row for id 72 must sit above the row
    // that takes 1825 for any id. The event counts as well as the id: id 49 reaches SelectTab on
    // event 2 but no row on event 5.
    const Case cases[] = {
        {49, 2, "window", WindowAction::SelectTab, 0},
        {49, 5, nullptr, WindowAction::None, 0},  // a right click on the tab column does nothing
        {56, 1, "window", WindowAction::ChooseDevice, 0},
        {56, 2, nullptr, WindowAction::None, 0},
        {66, 5, "keys", WindowAction::None, 0},
        {67, 2, "keys", WindowAction::None, 0},
        {72, 103, "lighting", WindowAction::None, 0},
        {116, 27, "lighting", WindowAction::None, 0},
        {116, 2, nullptr, WindowAction::None, 0},  // only the palette change
        {123, 26, "lighting", WindowAction::None, 0},
        {125, 29, "lighting", WindowAction::None, 0},
        {207, 29, "macros", WindowAction::None, 0},
        {69, 1, "keys", WindowAction::None, 0},
        // A menu command reaches the function list's handler whatever its id, but the rows
        // above it come first.
        {300, 1825, "keys", WindowAction::None, 0},
        {66, 1825, "keys", WindowAction::None, 0},
        {72, 1825, "lighting", WindowAction::None, 0},
        {71, 2, "lighting", WindowAction::None, 0},
        {213, 30, "macros", WindowAction::None, 0},
        {223, 26, "macros", WindowAction::None, 1},
        {223, 29, "macros", WindowAction::None, 1},
        {242, 29, "macros", WindowAction::None, 0},
        {242, 2, "macros", WindowAction::None, 1},
        {41, 2, "window", WindowAction::CloseButton, 0},
        {41, 5, nullptr, WindowAction::None, 0},
        {42, 2, "window", WindowAction::Minimise, 0},
        {44, 2, "window", WindowAction::OpenWebsite, 0},
        {43, 2, "nothing", WindowAction::None, 1},
        {111, 2, "lighting", WindowAction::None, 1},
        {216, 2, "macros", WindowAction::None, 1},
        {234, 2, "macros", WindowAction::None, 1},
        {60, 2, "keys", WindowAction::None, 0},
        {64, 2, "keys", WindowAction::None, 0},
        {65, 2, nullptr, WindowAction::None, 0},
        {75, 2, "lighting", WindowAction::None, 0},
        {75, 26, "lighting", WindowAction::None, 0},  // a slider's position
        {77, 26, "lighting", WindowAction::None, 0},
        {121, 26, "lighting", WindowAction::None, 0},
        {82, 2, "lighting", WindowAction::None, 0},  // top and bottom store too
        {138, 26, "lighting", WindowAction::None, 0},
        {146, 26, "lighting", WindowAction::None, 0},
        {148, 26, nullptr, WindowAction::None, 0},
        {76, 2, nullptr, WindowAction::None, 0},
        {92, 2, nullptr, WindowAction::None, 0},
        {101, 2, nullptr, WindowAction::None, 0},
        {110, 2, "lighting", WindowAction::None, 0},
        {135, 2, nullptr, WindowAction::None, 0},
        {144, 2, "lighting", WindowAction::None, 0},
        {147, 2, nullptr, WindowAction::None, 0},
        {156, 2, "lighting", WindowAction::None, 0},
        {157, 2, nullptr, WindowAction::None, 0},
        {158, 2, "lighting", WindowAction::None, 0},
        {204, 2, "lighting", WindowAction::None, 0},
        {205, 2, nullptr, WindowAction::None, 0},
        {210, 2, "macros", WindowAction::None, 0},
        {220, 2, "macros", WindowAction::None, 0},
        {221, 2, "macros", WindowAction::None, 0},
        {227, 2, "macros", WindowAction::None, 0},
        {228, 29, "macros", WindowAction::None, 1},
        {243, 2, "macros", WindowAction::None, 0},
        {246, 2, "settings", WindowAction::None, 0},
        {251, 2, "settings", WindowAction::None, 0},
        {252, 2, nullptr, WindowAction::None, 0},
        {250, 26, nullptr, WindowAction::None, 0},  // the settings page only takes clicks
    };
    // SCOPED_TRACE adds the id and event to each failure, since the loop alone would not say which
    // case failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " event " << c.event);
        const ControlRoute* row = DispatchTable::FindControl(c.id, c.event);
        if (!c.route) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        // ASSERT because row is dereferenced next; its failure ends the whole test, so later cases
        // go unchecked.
        ASSERT_NE(row, nullptr);
        // Routes are compared as names so a mismatch prints e.g. "keys" instead of an enum number.
        EXPECT_STREQ(Name(row->route), c.route);
        EXPECT_EQ(row->action, c.action);
        EXPECT_EQ(row->fallback, c.fallback);
    }
}

// Probes every row with its own first_id and event, or 100000 and 12345 where it takes any, and
// expects that very row back; the probe values must not appear in any earlier specific row for the
// check to mean anything.
TEST(DispatchTable, NoRowIsHiddenByAnEarlierOne) {
    // Addresses are compared, so this holds only if rows refers to the same entries FindControl
    // searches rather than copies of them.
    const auto rows = DispatchTable::ControlRoutes();
    // Each row must be reachable: some (id, event) it matches is not taken by an earlier row.
    for (size_t i = 0; i < rows.size(); ++i) {
        const ControlRoute& row = rows[i];
        // Only first_id is probed for each row.
        const unsigned id = row.first_id == kAny ? 100000 : row.first_id;
        const unsigned event = row.event == kAny ? 12345 : row.event;
        EXPECT_EQ(DispatchTable::FindControl(id, event), &row) << "row " << i << " is hidden by an earlier one";
    }
}

// Checks FindMessage case by case, then that no message value appears in two rows.
TEST(DispatchTable, WindowMessagesReachTheirHandler) {
    struct Case {
        unsigned message;
        const char* route;  // nullptr: default handling
        WindowAction action;
        bool then_default;
        int64_t fallback;
    };
    // then_default and fallback are compared with the row as they stand; 0x0113 and 0x0400 must
    // find no row.
    const Case cases[] = {
        {0x00FF, "macros", WindowAction::None, true, 0},
        {0x0676, "macros", WindowAction::None, false, 0},  // no recorder: the key goes on
        {0x0219, "window", WindowAction::DeviceChange, false, 0},
        {0x069A, "window", WindowAction::NotifyIcon, false, 0},
        {0x069B, "window", WindowAction::QuitRequest, false, 0},
        {0x0444, "keys", WindowAction::None, false, 1},
        {0x0721, "keys", WindowAction::None, false, 0},
        {0x0722, "keys", WindowAction::None, false, 0},
        {0x0723, "macros", WindowAction::None, false, 0},
        {0x0724, "keys", WindowAction::None, false, 0},
        {0x0725, "macros", WindowAction::None, false, 0},
        {0x07E6, "window", WindowAction::ApplyLanguage, true, 0},
        {0x0111, "window", WindowAction::TrayMenu, true, 0},
        {0x0010, "window", WindowAction::CloseButton, false, 0},
        {0x0113, nullptr, WindowAction::None, true, 0},
        {0x0400, nullptr, WindowAction::None, true, 0},
    };
    for (const Case& c : cases) {
        // std::hex makes the trace show the message as the tables write it, e.g. 0x0676.
        SCOPED_TRACE(testing::Message() << std::hex << "message 0x" << c.message);
        const MessageRoute* row = DispatchTable::FindMessage(c.message);
        // A null route means no row: FindMessage must return nullptr and the other fields are not
        // compared.
        if (!c.route) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(Name(row->route), c.route);
        EXPECT_EQ(row->action, c.action);
        EXPECT_EQ(row->then_default, c.then_default);
        EXPECT_EQ(row->fallback, c.fallback);
    }
    // insert reports false in .second for a message already seen, so a repeated message fails with
    // its value in hex.
    std::set<unsigned> seen;
    for (const MessageRoute& row : DispatchTable::MessageRoutes())
        EXPECT_TRUE(seen.insert(row.message).second) << "message 0x" << std::hex << row.message << " twice";
}

}  // namespace
}  // namespace kv
