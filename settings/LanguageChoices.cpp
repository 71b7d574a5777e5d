/*
 * Lists the shipped language files as id and display-name pairs, and chooses a start's language
 * from that list. Find reads each qualifying file once; Has, ForFirstStart and ForStart only use
 * the list it returns.
 */
#include "settings/LanguageChoices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/LanguageTexts.h"
#include "ui/TextIds.h"

namespace kv {

namespace {
constexpr size_t kFileMax = 1024 * 1024;
}

std::vector<LanguageChoices::Choice> LanguageChoices::Find(const std::string& programDir) {
    std::vector<Choice> choices;
    std::error_code error;
    // With the error_code overload, a missing or unreadable directory ends the loop at once and
    // yields an empty list instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(programDir + "language", error)) {
        const std::filesystem::path& path = entry.path();
        const std::string stem = path.stem().string();
        // One to five digits keep std::stoi below 100000 so it cannot throw; a failed file_size
        // yields the largest uintmax_t, so that file is skipped like one above 1 MiB.
        if (path.extension() != ".lan" || stem.empty() || stem.size() > 5 ||
            !std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            entry.file_size(error) > kFileMax)
            continue;
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string content = text.str();
        const auto name = FindIniValue(content, kDialogSection, std::to_string(text::kLanguageOwnName));
        // A file without its own name still offers its language, under its number.
        choices.push_back(Choice{std::stoi(stem), name && !name->empty() ? std::string(*name) : stem});
    }
    // Sorted by name, the id deciding between equal names; a nameless "7.lan" sorts as "7".
    std::sort(choices.begin(), choices.end(),
              [](const Choice& a, const Choice& b) { return a.name != b.name ? a.name < b.name : a.id < b.id; });
    return choices;
}

bool LanguageChoices::Has(const std::vector<Choice>& choices, int id) {
    return std::any_of(choices.begin(), choices.end(), [id](const Choice& c) { return c.id == id; });
}

int LanguageChoices::ForFirstStart(bool portugueseDesktop) {
    return portugueseDesktop ? kLanguagePortuguese : kLanguageEnglish;
}

int LanguageChoices::ForStart(int stored, const std::vector<Choice>& choices) {
    return Has(choices, stored) ? stored : kLanguagePortuguese;
}

}  // namespace kv
