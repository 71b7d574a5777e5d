#pragma once
// Rules for the names users give profiles and macros.
#include <string>
#include <vector>

namespace kv {

// The fixed list of fifteen name parts that names may not contain.
const std::vector<std::string>& ForbiddenNameParts();
// True when any forbidden part occurs anywhere in the name, ignoring ASCII case.
bool IsNameForbidden(const std::string& name);
// "<base> <n>" with the smallest n from 1 that no existing name equals exactly; past 1000
// the text with 1000 is returned even though it is taken.
std::string MakeUniqueName(const std::string& base, const std::vector<std::string>& existing);

}  // namespace kv
