#pragma once
// Reading the automation socket's answers and answering the program's dialogs, shared by the
// page tests.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/gui/GuiSession.h"

namespace kv::test {

// Language text of the program's start language.
std::string Text(int number);
// The shown text of a control, from the automation's "control" answer (empty without one).
std::string Title(const std::string& controlAnswer);

std::vector<std::string> Split(const std::string& s, char sep);

// "cur=<index>|<data>:<text>|..." of a list.
struct ListView {
    int cur = -2;
    std::vector<std::pair<int, std::string>> items;
    std::vector<std::string> Names() const;
};
ListView ParseList(const std::string& answer);

// Jobs the device worker has taken off its queue, run or dropped.
uint64_t JobsDone(const KeyvaneProcess& app);
// The model of this device type is current, its key page in front, nothing queued and the
// reload from its store (job 5) the last job done.
bool ModelLoaded(std::map<std::string, std::string> state, int deviceType);
// Chooses the legacy model (the home page's second card) as a user does, and waits until the
// switch (job 4), the refresh (2) and what it queues (13, then 5, the reload from the new
// store) are done and the key page is in front; when the window has followed the keyboard to
// that model already, waits for the reload alone. False when it did not get there in 15 s.
bool ChooseSecondModel(const KeyvaneProcess& app, int deviceType);

// Whether a window of this caption is there (or gone), waiting up to 10 s.
bool WaitWindow(const KeyvaneProcess& app, const std::string& caption, bool present);
// Answers the open message box with one of its buttons (33 confirm or OK, 34 cancel) and
// returns the body it showed.
std::string AnswerBox(const KeyvaneProcess& app, int button);
// Reloads the pages and hands the key table to the driver service (job 5); true once the
// service has the new table.
bool ApplyTable(const KeyvaneProcess& app);
// Whether the service carries out `profile`, settled, within `limit`.
bool HoldsProfile(const KeyvaneProcess& app, int profile, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace kv::test
