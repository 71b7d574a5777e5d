#pragma once
// The open and save dialogs of the profile and macro files: modal over the owner, one filter,
// starting in the folder last used (the home folder at first). Empty when cancelled.
#include <QString>

namespace kv {

class MWindow;

// Asks before replacing an existing file; a name typed without an extension gets ".xml".
QString AskFileToSave(MWindow* owner, const QString& filter, const QString& suggestedName);
QString AskFileToOpen(MWindow* owner, const QString& filter);
// A program to start: only executable files are listed, links are not resolved (the path is
// the one chosen); starts in the folder of `current` when it has one.
QString AskProgramToOpen(MWindow* owner, const QString& title, const QString& filter, const QString& current);

}  // namespace kv
