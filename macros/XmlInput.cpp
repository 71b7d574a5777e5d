#include "macros/XmlInput.h"

#include <sys/stat.h>

#include <cstring>

#include "model/FileBytes.h"
#include "model/TextNumbers.h"
#include "model/Utf8.h"

namespace kv {

ExchangeError XmlInput::ReadFile(const std::string& path, std::string& bytes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return ExchangeError::Unreadable;
    // A pipe would block the open and a device could be endless: only regular files.
    if (!S_ISREG(info.st_mode)) return ExchangeError::Unreadable;
    if (static_cast<unsigned long long>(info.st_size) > kMaxFileBytes) return ExchangeError::TooLarge;
    std::optional<std::string> read = ReadFileBytes(path);
    if (!read) return ExchangeError::Unreadable;
    if (read->size() > kMaxFileBytes) return ExchangeError::TooLarge;  // it grew since the check
    bytes = std::move(*read);
    return ExchangeError::None;
}

ExchangeError XmlInput::Parse(std::string_view bytes, const char* rootName, pugi::xml_document& doc) {
    if (bytes.size() > kMaxFileBytes) return ExchangeError::TooLarge;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) return ExchangeError::Malformed;
    const pugi::xml_node root = doc.document_element();
    // pugixml accepts a second top-level element; XML does not.
    for (pugi::xml_node other = root.next_sibling(); other; other = other.next_sibling()) {
        if (other.type() == pugi::node_element) return ExchangeError::Malformed;
    }
    if (!root || std::strcmp(root.name(), rootName) != 0) return ExchangeError::WrongRoot;
    return ExchangeError::None;
}

int XmlInput::Int(const char* name) const { return ParseSignedDecimal(node_.attribute(name).value()); }

std::string XmlInput::Text(const char* name) {
    std::string text = node_.attribute(name).value();
    // Decoding replaces every malformed sequence, so a text that survives the round trip
    // unchanged was valid.
    if (EncodeUtf8(DecodeUtf8(text)) != text) bad_ = true;
    return text;
}

}  // namespace kv
