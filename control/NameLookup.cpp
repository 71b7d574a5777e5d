/*
 * Resolves a NAME|ID argument to an item id: exact name matches win first, then a text that is
 * wholly an integer equal to a listed id; any failure returns id 0 with a message for the user.
 */
#include "control/NameLookup.h"

#include <algorithm>
#include <charconv>

namespace kv::control {

Lookup Lookup::Find(const std::vector<NamedItem>& items, const std::string& text, const std::string& what) {
    std::vector<int> named;
    for (const NamedItem& item : items)
        if (std::find(item.names.begin(), item.names.end(), text) != item.names.end()) named.push_back(item.id);
    if (named.size() == 1) return {named.front(), {}};
    if (named.size() > 1)
        return {0, std::to_string(named.size()) + " " + what + "s are named '" + text + "': give the number instead"};
    int number = 0;
    // The number must use up all the text: "3x" parses 3 but end stops short, so it is refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && end == text.data() + text.size())
        for (const NamedItem& item : items)
            if (item.id == number) return {number, {}};
    return {0, "no " + what + " is named or numbered '" + text + "'"};
}

}  // namespace kv::control
