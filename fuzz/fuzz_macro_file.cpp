// Feeds arbitrary bytes to the macro file reader. What it accepts must survive being written
// with the macro file writer and read again; what it refuses must leave the output alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ExchangeRecords.h"
#include "macros/MacroFileReader.h"
#include "macros/MacroFileWriter.h"

namespace {

// A refused input must not change the output, so it starts as something no file gives.
kv::MacroExchange Sentinel() {
    kv::MacroExchange m;
    m.info.name = "sentinel";
    m.info.macro_id = 77;
    m.info.link_count = 5;
    m.records.resize(2);
    m.records[1].desc = "kept";
    return m;
}

bool Unchanged(const kv::MacroExchange& m) {
    const kv::MacroExchange s = Sentinel();
    return kv::fuzz::SameMacro(m, s, true) && m.info.link_count == s.info.link_count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kv::MacroExchange first = Sentinel();
    if (kv::MacroFileReader::Parse(bytes, first) != kv::ExchangeError::None) {
        if (!Unchanged(first)) __builtin_trap();
        return 0;
    }
    if (!kv::fuzz::RecordsAsRead(first, false)) __builtin_trap();

    const std::string written = kv::MacroFileWriter::Build(first);
    kv::MacroExchange second;
    if (kv::MacroFileReader::Parse(written, second) != kv::ExchangeError::None) __builtin_trap();
    if (!kv::fuzz::SameMacro(first, second, true) || !kv::fuzz::RecordsAsRead(second, false)) __builtin_trap();
    // The writer's bytes are a fixed point: writing what was read back gives the same file.
    if (kv::MacroFileWriter::Build(second) != written) __builtin_trap();
    return 0;
}
