/*
 * Checks the shipped language files against the program. Every text number used by the code, the
 * shortcut table and the lighting modes of the shipped layouts must resolve in each language
 * through LanguageTexts. Each file's KB.DIALOG section is also reread with a strict line parser
 * that reports repeated and malformed keys, which the lookup would hide. The default profile and
 * macro name texts must equal each language's own prefixes. ReferencedNumbers and ReadLanguageFile
 * gather the data, and the three tests compare it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/LanguageTexts.h"
#include "model/LayoutDescription.h"
#include "model/Utf8.h"
#include "tests/data/ShippedData.h"
#include "ui/DefaultNames.h"
#include "ui/TextIds.h"

namespace kv {
namespace {

using testdata::BinDir;

// Order matters: the second test takes the first language's key set as the reference the others
// must match.
constexpr int kShippedLanguages[] = {kLanguagePortuguese, kLanguageEnglish};

// Every text number the program and the shipped data refer to.
std::set<int> ReferencedNumbers() {
    std::set<int> numbers(std::begin(text::kReferencedTextIds), std::end(text::kReferencedTextIds));
    // Shortcut texts are numbered kShortcutBase+1 through kShortcutBase+kShortcutCount; with a
    // count of 3 this adds base+1, base+2 and base+3.
    for (int n = 1; n <= text::kShortcutCount; ++n) numbers.insert(text::kShortcutBase + n);
    // Lighting mode names come from the layouts.
    testdata::CatalogueRecorder sink;
    const SoftwareConfig config = testdata::ReadShippedConfig(sink);
    for (const auto& k : config.KeyboardList()) {
        auto layout = LoadLayoutFile(LayoutPath(BinDir(), k.device_info));
        // A layout that fails to load or has no lighting section is recorded as a failure and
        // skipped, so the set simply lacks its mode names.
        EXPECT_TRUE(layout && layout->light) << k.device_info;
        if (layout && layout->light)
            for (const auto& m : layout->light->modes) numbers.insert(m.name);
    }
    return numbers;
}

struct LanguageFile {
    std::map<int, std::string> texts;  // key -> raw value
    std::vector<std::string> problems;
};

// Reads the KB.DIALOG section line by line, noting what the lookup would hide: keys
// written twice (only the first is ever found), keys that are not plain numbers.
LanguageFile ReadLanguageFile(int language) {
    LanguageFile file;
    // Binary mode keeps a Windows line ending as a trailing '\r', which the loop strips.
    std::ifstream in(BinDir() + "/language/" + std::to_string(language) + ".lan", std::ios::binary);
    if (!in) {
        file.problems.push_back("cannot open the file");
        return file;
    }
    std::string line;
    bool inSection = false;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines and lines starting with ';' are skipped everywhere, inside or outside a
        // section.
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // Every header line resets the state, so only lines between "[KB.DIALOG]" and the next
            // header are read.
            inSection = line == "[KB.DIALOG]";
            continue;
        }
        if (!inSection) continue;
        const auto eq = line.find('=');
        // With no '=', eq is npos and substr takes the whole line as the key; the npos check below
        // rejects that line anyway.
        const std::string key = line.substr(0, eq);
        // A key must be a nonempty run of decimal digits without a leading zero, so "07", "-1",
        // "1a" and "0" are reported instead of parsed.
        if (eq == std::string::npos || key.empty() || key.find_first_not_of("0123456789") != std::string::npos ||
            key[0] == '0') {
            file.problems.push_back("line " + std::to_string(lineNo) + ": not a text number: " + line);
            continue;
        }
        // emplace keeps the first value of a repeated key, as the lookup does, and its false
        // .second reports the repeat.
        if (!file.texts.emplace(std::stoi(key), line.substr(eq + 1)).second)
            file.problems.push_back("line " + std::to_string(lineNo) + ": text " + key + " written twice");
    }
    return file;
}

TEST(ShippedLanguages, EveryReferencedNumberHasATextInEveryLanguage) {
    const std::set<int> numbers = ReferencedNumbers();
    for (int language : kShippedLanguages) {
        SCOPED_TRACE("language " + std::to_string(language));
        const LanguageTexts texts(BinDir(), language);
        std::string missing;
        for (int n : numbers)
            if (texts.GetText(kDialogSection, n).empty()) missing += " " + std::to_string(n);
        EXPECT_TRUE(missing.empty()) << "no text for:" << missing;
    }
}

TEST(ShippedLanguages, FilesAreWellFormedAndHoldTheSameNumbers) {
    std::set<int> firstKeys;
    for (int language : kShippedLanguages) {
        SCOPED_TRACE("language " + std::to_string(language));
        const LanguageFile file = ReadLanguageFile(language);
        // Parse problems each become a failure, but the checks below still run.
        for (const auto& p : file.problems) ADD_FAILURE() << p;
        // With no texts there is nothing to compare, so ASSERT ends the test here.
        ASSERT_FALSE(file.texts.empty());

        for (const auto& [number, value] : file.texts) {
            SCOPED_TRACE("text " + std::to_string(number));
            // A value past the lookup's limit would be shown cut off.
            const std::u32string chars = DecodeUtf8(value);
            EXPECT_EQ(EncodeUtf8(chars), value) << "not valid UTF-8";
            // The limit is counted in decoded characters, not in bytes.
            EXPECT_LE(chars.size(), kTextMaxChars);
            EXPECT_FALSE(value.empty());
        }

        std::set<int> keys;
        for (const auto& entry : file.texts) keys.insert(entry.first);
        // The first language's keys become the reference, and every later language must have
        // exactly that set, no more and no fewer.
        if (firstKeys.empty())
            firstKeys = keys;
        else
            EXPECT_EQ(keys, firstKeys) << "a text is missing in one of the languages";
    }
}

// The default-name display rules replace the other languages' built-in prefixes with
// texts 65 and 331, so those texts must be this language's own prefixes.
TEST(ShippedLanguages, DefaultNameTextsAreTheLanguagesOwnPrefixes) {
    for (int language : kShippedLanguages) {
        SCOPED_TRACE("language " + std::to_string(language));
        const LanguageTexts texts(BinDir(), language);
        EXPECT_EQ(texts.GetText(kDialogSection, text::kDefaultProfileName), DefaultProfilePrefix(language));
        EXPECT_EQ(texts.GetText(kDialogSection, text::kDefaultMacroName), DefaultMacroPrefix(language));
    }
}

}  // namespace
}  // namespace kv
