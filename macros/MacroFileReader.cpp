/*
 * Turns the bytes of a macro file into a MacroExchange. Parse checks the document and its root
 * through XmlInput, then reads the "macroinfo" attributes into the header and the "macroitems"
 * children into records. Everything is read into a local value, which replaces the caller's output
 * only once every read has succeeded. Read loads a file's bytes and hands them to Parse.
 */
#include "macros/MacroFileReader.h"

#include "macros/XmlInput.h"
#include "model/XmlCursor.h"

namespace kv {

ExchangeError MacroFileReader::Parse(std::string_view bytes, MacroExchange& macro) {
    pugi::xml_document doc;
    if (const ExchangeError error = XmlInput::Parse(bytes, "macro", doc); error != ExchangeError::None) return error;

    MacroExchange read;
    XmlCursor top(doc.document_element());
    // A file without "macroinfo" still parses, and the header keeps its default values.
    if (const pugi::xml_node info = top.Find("macroinfo")) {
        XmlInput in(info);
        read.info.name = in.Text("name");
        read.info.play_times = in.Int("times");
        read.info.delay_type = in.Int("type");
        read.info.delay_time = in.Int("delaytime");
        if (in.bad()) return ExchangeError::BadEncoding;
    }
    // When "macroitems" is absent, the empty node has no children, so the macro gets no events
    // instead of failing.
    if (!ReadMacroItems(top.Find("macroitems"), read.records)) return ExchangeError::BadEncoding;
    macro = std::move(read);
    return ExchangeError::None;
}

ExchangeError MacroFileReader::Read(const std::string& path, MacroExchange& macro) {
    std::string bytes;
    if (const ExchangeError error = XmlInput::ReadFile(path, bytes); error != ExchangeError::None) return error;
    return Parse(bytes, macro);
}

bool MacroFileReader::ReadMacroItems(pugi::xml_node macroItems, std::vector<MacroRecord>& records) {
    int index = 0;
    for (const pugi::xml_node item : macroItems.children("item")) {
        XmlInput in(item);
        MacroRecord record;
        // The index counts the items read so far, so the third item gets record_index 2.
        record.record_index = index++;
        record.desc = in.Text("desc");
        record.type = in.Int("type");
        record.value = in.Int("value");
        record.delay_time = in.Int("delay_time");
        if (in.bad()) return false;
        records.push_back(std::move(record));
    }
    return true;
}

}  // namespace kv
