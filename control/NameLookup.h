#pragma once
// Which listed item a NAME|ID argument means: a stored (or shown) name first, exactly; then a
// number the listing shows. Two items of one name are refused: names need not be unique.
#include <string>
#include <vector>

namespace kv::control {

struct NamedItem {
    int id = 0;
    std::vector<std::string> names;  // the stored name, and the shown one when it differs
};

struct Lookup {
    int id = 0;         // 0: not found
    std::string error;  // why not, for the user

    // `what` names the kind in the error ("profile").
    static Lookup Find(const std::vector<NamedItem>& items, const std::string& text, const std::string& what);
};

}  // namespace kv::control
