#pragma once
// Default profile and macro names follow the interface language on screen: a stored name
// that begins with another language's default prefix is shown with the current language's
// prefix (language text 65 for profiles, 331 for macros). Stored names never change.
#include <string>
#include <string_view>

namespace kv {

// The built-in default prefixes: profiles "配置方案" (2052), "Profile" (1033), "Perfil"
// (1046); macros "宏" (2052), "Macro" (1033, 1046). Empty for other languages.
std::string_view DefaultProfilePrefix(int languageId);
std::string_view DefaultMacroPrefix(int languageId);

// The shown name of a stored profile name under languageId, with prefixText the current
// language's default profile prefix (language text 65).
std::string DisplayProfileName(std::string_view stored, int languageId, std::string_view prefixText);

// The same for macros, with prefixText language text 331.
std::string DisplayMacroName(std::string_view stored, int languageId, std::string_view prefixText);

}  // namespace kv
