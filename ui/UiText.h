#pragma once
// A language text as the widgets take it. The dialogs here sit below the application, which
// owns the language files, so the application hands its lookup in at start-up; until then
// (and in a program that never does) every text is empty, as for a missing language file.
#include <QString>
#include <string>

namespace kv {

// The text of a number in the dialog texts of the current language.
using UiTextSource = std::string (*)(int number);

// The id of the current interface language (1033, 1046, 2052, ...).
using UiLanguageSource = int (*)();

void SetUiTextSource(UiTextSource source);
void SetUiLanguageSource(UiLanguageSource source);
QString UiText(int number);
// 0 until the application hands its source in.
int UiLanguage();

}  // namespace kv
