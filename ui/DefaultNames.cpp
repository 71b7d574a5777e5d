/*
 * Maps stored profile and macro names to the names shown on screen. The Display functions pick the
 * list of other languages' default prefixes for the language and hand it to Replace. Replace swaps
 * the first prefix found at the start of the stored name for the caller's prefix text. An unknown
 * language id gives an empty list and an empty default prefix, so names are shown as stored.
 */
#include "ui/DefaultNames.h"

#include <span>

namespace kv {
namespace {

// Language ids of the shipped language files.
constexpr int kLanguageEnglish = 1033;
constexpr int kLanguagePortuguese = 1046;
constexpr int kLanguageChinese = 2052;

constexpr std::string_view kProfileChinese = "配置方案";
constexpr std::string_view kProfileEnglish = "Profile";
constexpr std::string_view kProfilePortuguese = "Perfil";
constexpr std::string_view kMacroChinese = "宏";
constexpr std::string_view kMacroLatin = "Macro";

// The foreign prefixes each language replaces, tested in order; the first match wins.
constexpr std::string_view kChineseProfiles[] = {kProfileEnglish, kProfilePortuguese};
constexpr std::string_view kEnglishProfiles[] = {kProfileChinese, kProfilePortuguese};
constexpr std::string_view kPortugueseProfiles[] = {kProfileChinese, kProfileEnglish};
constexpr std::string_view kChineseMacros[] = {kMacroLatin};
// For 1033 and 1046 the Latin prefix itself is on the list, so a stored "Macro 3" is still shown
// with prefixText in its place. The profile lists leave out the language's own prefix.
constexpr std::string_view kLatinMacros[] = {kMacroChinese, kMacroLatin};

std::span<const std::string_view> ForeignProfilePrefixes(int languageId) {
    switch (languageId) {
        case kLanguageChinese: return kChineseProfiles;
        case kLanguageEnglish: return kEnglishProfiles;
        case kLanguagePortuguese: return kPortugueseProfiles;
        default: return {};
    }
}

std::span<const std::string_view> ForeignMacroPrefixes(int languageId) {
    switch (languageId) {
        case kLanguageChinese: return kChineseMacros;
        case kLanguageEnglish:
        case kLanguagePortuguese: return kLatinMacros;
        default: return {};
    }
}

// Worked example: stored "Profile 2", language 1046, prefixText "Perfil". The Chinese prefix does
// not match, "Profile" does, so the result is "Perfil" + " 2". A name shorter than a prefix cannot
// equal it, and with no match the stored name comes back unchanged.
std::string Replace(std::string_view stored, std::span<const std::string_view> prefixes, std::string_view text) {
    for (std::string_view prefix : prefixes) {
        // Byte comparison of UTF-8 equals character comparison of the prefix's characters.
        if (stored.substr(0, prefix.size()) == prefix) {
            std::string shown(text);
            shown.append(stored.substr(prefix.size()));
            return shown;
        }
    }
    return std::string(stored);
}

}  // namespace

// The views point into constexpr storage, so they stay valid for the whole run.
std::string_view DefaultProfilePrefix(int languageId) {
    switch (languageId) {
        case kLanguageChinese: return kProfileChinese;
        case kLanguageEnglish: return kProfileEnglish;
        case kLanguagePortuguese: return kProfilePortuguese;
        default: return {};
    }
}

std::string_view DefaultMacroPrefix(int languageId) {
    switch (languageId) {
        case kLanguageChinese: return kMacroChinese;
        case kLanguageEnglish:
        case kLanguagePortuguese: return kMacroLatin;
        default: return {};
    }
}

// prefixText goes in exactly as given, with nothing added between it and the rest of the stored
// name.
std::string DisplayProfileName(std::string_view stored, int languageId, std::string_view prefixText) {
    return Replace(stored, ForeignProfilePrefixes(languageId), prefixText);
}

std::string DisplayMacroName(std::string_view stored, int languageId, std::string_view prefixText) {
    return Replace(stored, ForeignMacroPrefixes(languageId), prefixText);
}

}  // namespace kv
