#pragma once
// The open and save dialogs of the profile and macro files: modal over the owner, one filter,
// starting in the folder last used (the home folder at first). Empty when cancelled.
#include <QString>

namespace kv {

class MWindow;

// Asks before replacing an existing file; a name typed without an extension gets ".xml".
QString AskFileToSave(MWindow* owner, const QString& filter, const QString& suggestedName);
QString AskFileToOpen(MWindow* owner, const QString& filter);

}  // namespace kv
