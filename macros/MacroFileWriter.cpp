/*
 * Serialises a MacroExchange to bytes through XmlByteWriter, using the same event-list routine the
 * profile files use; Save writes those bytes to a path.
 */
#include "macros/MacroFileWriter.h"

#include "macros/ProfileFileWriter.h"
#include "macros/XmlByteWriter.h"

namespace kv {

std::string MacroFileWriter::Build(const MacroExchange& macro) {
    XmlByteWriter out;
    out.Begin("macro");
    out.EndOpen();
    out.Begin("macroinfo");
    out.Attribute("name", macro.info.name);
    out.Attribute("times", macro.info.play_times);
    out.Attribute("type", macro.info.delay_type);
    out.Attribute("delaytime", macro.info.delay_time);
    out.EndEmpty();
    // Written after "macroinfo" is closed, so the items sit beside it under the root, where the
    // reader looks for them.
    ProfileFileWriter::WriteMacroItems(out, macro.records);
    out.Close("macro");
    return out.bytes();
}

bool MacroFileWriter::Save(const std::string& path, const MacroExchange& macro) {
    return XmlByteWriter::SaveFile(path, Build(macro));
}

}  // namespace kv
