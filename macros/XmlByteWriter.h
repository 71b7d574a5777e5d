#pragma once
// Writes the exchange files' exact bytes: the declaration, one element per line ending in
// CR LF, no indentation, attributes in the order given and double-quoted with all five XML
// escapes. pugixml's own output differs on line ends and the apostrophe, hence this.
#include <string>
#include <string_view>

namespace kv {

class XmlByteWriter {
public:
    XmlByteWriter();

    // Begins an element's tag; attributes follow, then EndEmpty or EndOpen.
    void Begin(std::string_view name);
    void Attribute(std::string_view name, std::string_view text);
    void Attribute(std::string_view name, int value);
    // Ends the tag as "<name ... />" (no children).
    void EndEmpty();
    // Ends the tag as "<name ...>"; children follow, then Close(name).
    void EndOpen();
    void Close(std::string_view name);

    const std::string& bytes() const { return bytes_; }

    // Replaces the file at path with bytes, through a temporary file beside it: false when it
    // cannot be written whole, and then an existing file is left as it was.
    static bool SaveFile(const std::string& path, std::string_view bytes);

private:
    void AppendEscaped(std::string_view text);

    std::string bytes_;
};

}  // namespace kv
