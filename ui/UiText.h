#pragma once
// A language text as the widgets take it.
#include <QString>

#include "app/LanguageTexts.h"

namespace kv {

inline QString UiText(int number) { return QString::fromStdString(GetText(kDialogSection, number)); }

}  // namespace kv
