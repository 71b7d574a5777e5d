/*
 * Turns a profile file's bytes into a ProfileExchange. Read loads the file through XmlInput's size
 * and file-type checks, then hands the bytes to Parse. Parse checks the root and walks
 * profileinfo, then keyitems, then the root's macroinfo elements in document order. Everything is
 * gathered in a local copy that replaces the output only after the last element has read cleanly.
 */
#include "macros/ProfileFileReader.h"

#include "macros/MacroFileReader.h"
#include "macros/XmlInput.h"

namespace kv {

ExchangeError ProfileFileReader::Parse(std::string_view bytes, ProfileExchange& profile) {
    pugi::xml_document doc;
    if (const ExchangeError error = XmlInput::Parse(bytes, "profile", doc); error != ExchangeError::None) {
        return error;
    }
    const pugi::xml_node root = doc.document_element();

    // Filled here and moved out at the end, so any early return leaves the caller's profile as it
    // was.
    ProfileExchange read;
    XmlInput info(root.child("profileinfo"));
    read.name = info.Text("name");
    if (info.bad()) return ExchangeError::BadEncoding;

    for (const pugi::xml_node node : root.child("keyitems").children("item")) {
        XmlInput in(node);
        KeyMacroData item;
        item.fn_layer = in.Int("fn_layer");
        item.key_code = in.Int("key_code");
        item.layout_value = in.Int("layout_value");
        item.layout_desc = in.Text("layout_desc");
        item.macro_type = in.Int("macro_type");
        item.macro_value = in.Int("macro_value");
        item.macro_value2 = in.Int("macro_value2");
        item.macro_value3 = in.Int("macro_value3");
        item.macro_desc = in.Text("macro_desc");
        // One check covers every Text call of the item, because the bad flag stays set once any of
        // them has met invalid UTF-8.
        if (in.bad()) return ExchangeError::BadEncoding;
        read.items.push_back(std::move(item));
    }

    for (const pugi::xml_node node : root.children("macroinfo")) {
        XmlInput in(node);
        MacroExchange macro;
        macro.info.name = in.Text("name");
        macro.info.macro_id = in.Int("macro_id");
        macro.info.play_times = in.Int("times");
        macro.info.delay_type = in.Int("type");
        macro.info.delay_time = in.Int("delaytime");
        if (in.bad()) return ExchangeError::BadEncoding;
        // If the macro reader rejects a macroinfo's macroitems, the whole profile fails, not only
        // that macro.
        if (!MacroFileReader::ReadMacroItems(node.child("macroitems"), macro.records)) {
            return ExchangeError::BadEncoding;
        }
        read.macros.push_back(std::move(macro));
    }
    profile = std::move(read);
    return ExchangeError::None;
}

ExchangeError ProfileFileReader::Read(const std::string& path, ProfileExchange& profile) {
    std::string bytes;
    if (const ExchangeError error = XmlInput::ReadFile(path, bytes); error != ExchangeError::None) return error;
    return Parse(bytes, profile);
}

}  // namespace kv
