/*
 * Checks names against a fixed list of forbidden parts and makes numbered unique names.
 * IsNameForbidden lowers a copy byte by byte and searches for each part as a plain byte substring,
 * so the non-Latin parts match only as stored. MakeUniqueName tries "base 1", "base 2" and so on
 * against existing names by exact comparison.
 */
#include "ui/NameRules.h"

#include <algorithm>
#include <cctype>

namespace kv {

const std::vector<std::string>& ForbiddenNameParts() {
    static const std::vector<std::string> parts = {
        "fuck", "shit", "cunt", "bitch", "nazi", "porn", "xxx",  "dick",
        "slut", "wank", "操",   "屄",    "傻逼", "妈的", "色情",
    };
    return parts;
}

bool IsNameForbidden(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string& part : ForbiddenNameParts())
        if (lower.find(part) != std::string::npos) return true;
    return false;
}

std::string MakeUniqueName(const std::string& base, const std::vector<std::string>& existing) {
    std::string candidate;
    // Each try searches the whole list again, up to 1000 searches in all.
    for (int n = 1; n <= 1000; ++n) {
        candidate = base + " " + std::to_string(n);
        if (std::find(existing.begin(), existing.end(), candidate) == existing.end()) return candidate;
    }
    return candidate;
}

}  // namespace kv
