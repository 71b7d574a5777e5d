#pragma once
// The exchange readers' shared input rules: size limit, parsing with the layout file's
// encoding rules (byte-order mark, then the declaration, else UTF-8), the root check, and
// attribute reading (missing = 0 or empty text, numbers by their leading digits, texts
// that must be valid UTF-8).
#include <cstddef>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "macros/ExchangeError.h"

namespace kv {

class XmlInput {
public:
    // Real exchange files are a few hundred kilobytes at most.
    static constexpr size_t kMaxFileBytes = 32u << 20;

    // Reads a whole regular file, refusing one past kMaxFileBytes before reading it.
    static ExchangeError ReadFile(const std::string& path, std::string& bytes);
    // Parses bytes into doc and checks the root element's name.
    static ExchangeError Parse(std::string_view bytes, const char* rootName, pugi::xml_document& doc);

    explicit XmlInput(pugi::xml_node node) : node_(node) {}
    int Int(const char* name) const;
    // Empty when missing; a text that is not valid UTF-8 marks the input bad.
    std::string Text(const char* name);
    bool bad() const { return bad_; }

private:
    pugi::xml_node node_;
    bool bad_ = false;
};

}  // namespace kv
