#pragma once
// The words the profile import shows the user: what a file's check left out or changed, and
// what its keys would start, open, type or switch to. Keys are named as the keyboard picture
// describes them; a key the layout lacks by its code.
#include <QString>
#include <set>
#include <vector>

#include "macros/ImportCheck.h"
#include "model/KeyboardModel.h"

namespace kv {

class ImportReport {
public:
    // The key codes of the model's layout.
    static std::set<int> KeyCodes(const KeyboardModel& model);
    static QString KeyName(int code, const KeyboardModel& model);

    // One line per reason with its count and, below it, the keys; the adjusted values last.
    static QString Changes(const std::vector<ImportCheck::Dropped>& dropped, int adjusted, const KeyboardModel& model);
    // One line per key: "A: starts /usr/bin/foo".
    static QString Actions(const std::vector<ImportCheck::Action>& actions, const KeyboardModel& model);
};

}  // namespace kv
