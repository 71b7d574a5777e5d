#pragma once
// Reads a macro file into plain records. Tolerant as the exchange files require: any
// whitespace, unknown elements skipped, missing attributes 0 or empty; "macroitems" counts
// only when it follows "macroinfo" at the root's level. On any error the output is left
// untouched.
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "macros/ExchangeError.h"
#include "macros/MacroExchange.h"

namespace kv {

class XmlInput;

class MacroFileReader {
public:
    static ExchangeError Parse(std::string_view bytes, MacroExchange& macro);
    static ExchangeError Read(const std::string& path, MacroExchange& macro);

    // The "item" children of a "macroitems" element; record_index is the position and
    // macro_id stays 0. Both file kinds read them alike. Returns false on a bad text.
    static bool ReadMacroItems(pugi::xml_node macroItems, std::vector<MacroRecord>& records);
};

}  // namespace kv
