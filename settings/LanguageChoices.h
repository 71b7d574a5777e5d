#pragma once
// The languages the program offers: every language file shipped in <programDir>/language/
// whose name is a language identifier, named by its own text 459 (the language's name in
// itself), in the order of those names. Adding a file adds a language.
#include <string>
#include <vector>

namespace kv {

class LanguageChoices {
public:
    struct Choice {
        int id;
        std::string name;
    };

    static std::vector<Choice> Find(const std::string& programDir);
    static bool Has(const std::vector<Choice>& choices, int id);
    // The language of a first start: the desktop's, when it is Portuguese, else English.
    static int ForFirstStart(bool portugueseDesktop);
    // The language a start uses: the stored one when its file is shipped, else 1046.
    static int ForStart(int stored, const std::vector<Choice>& choices);
};

}  // namespace kv
