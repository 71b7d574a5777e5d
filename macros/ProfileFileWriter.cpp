/*
 * Serialises a ProfileExchange into the profile file's bytes through XmlByteWriter, in the element
 * and attribute order the profile reader walks. Save passes those bytes to the writer's
 * replace-through-a-temporary-file step. Attribute names pair with the fields as the reader reads
 * them back, e.g. times with play_times and type with delay_type.
 */
#include "macros/ProfileFileWriter.h"

#include "macros/XmlByteWriter.h"

namespace kv {

std::string ProfileFileWriter::Build(const ProfileExchange& profile) {
    XmlByteWriter out;
    out.Begin("profile");
    out.EndOpen();
    out.Begin("profileinfo");
    out.Attribute("name", profile.name);
    out.EndEmpty();
    out.Begin("keyitems");
    // An empty list is still written, as a childless element, so the file always has keyitems. A
    // profile with no items and no macros comes out as the declaration, <profile>, <profileinfo
    // name="" />, <keyitems /> and </profile>, each on its own CR LF line.
    if (profile.items.empty()) {
        out.EndEmpty();
    } else {
        out.EndOpen();
        for (const KeyMacroData& item : profile.items) {
            out.Begin("item");
            out.Attribute("fn_layer", item.fn_layer);
            out.Attribute("key_code", item.key_code);
            out.Attribute("layout_value", item.layout_value);
            out.Attribute("layout_desc", item.layout_desc);
            out.Attribute("macro_type", item.macro_type);
            out.Attribute("macro_value", item.macro_value);
            out.Attribute("macro_value2", item.macro_value2);
            out.Attribute("macro_value3", item.macro_value3);
            out.Attribute("macro_desc", item.macro_desc);
            out.EndEmpty();
        }
        out.Close("keyitems");
    }
    for (const MacroExchange& macro : profile.macros) {
        out.Begin("macroinfo");
        out.Attribute("name", macro.info.name);
        out.Attribute("macro_id", macro.info.macro_id);
        out.Attribute("times", macro.info.play_times);
        out.Attribute("type", macro.info.delay_type);
        out.Attribute("delaytime", macro.info.delay_time);
        out.EndOpen();
        WriteMacroItems(out, macro.records);
        out.Close("macroinfo");
    }
    out.Close("profile");
    return out.bytes();
}

bool ProfileFileWriter::Save(const std::string& path, const ProfileExchange& profile) {
    return XmlByteWriter::SaveFile(path, Build(profile));
}

void ProfileFileWriter::WriteMacroItems(XmlByteWriter& out, const std::vector<MacroRecord>& records) {
    out.Begin("macroitems");
    // No events gives a childless macroitems element rather than none, so every macroinfo written
    // carries one.
    if (records.empty()) {
        out.EndEmpty();
        return;
    }
    out.EndOpen();
    for (const MacroRecord& record : records) {
        out.Begin("item");
        out.Attribute("desc", record.desc);
        out.Attribute("type", record.type);
        out.Attribute("value", record.value);
        out.Attribute("delay_time", record.delay_time);
        out.EndEmpty();
    }
    out.Close("macroitems");
}

}  // namespace kv
