#pragma once
// Reads a profile file into plain records: the exported name, the "item"s of the first
// "keyitems", and every "macroinfo" of the root in document order with the events of its
// first "macroitems". Tolerant like the macro reader; on any error the output is left
// untouched.
#include <string>
#include <string_view>

#include "macros/ExchangeError.h"
#include "macros/ProfileExchange.h"

namespace kv {

class ProfileFileReader {
public:
    static ExchangeError Parse(std::string_view bytes, ProfileExchange& profile);
    static ExchangeError Read(const std::string& path, ProfileExchange& profile);
};

}  // namespace kv
