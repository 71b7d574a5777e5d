// Feeds arbitrary bytes to the profile file reader. What it accepts must survive being
// written with the profile file writer and read again; what it refuses must leave the output
// alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ExchangeRecords.h"
#include "macros/ProfileFileReader.h"
#include "macros/ProfileFileWriter.h"

namespace {

// A refused input must not change the output, so it starts as something no file gives.
kv::ProfileExchange Sentinel() {
    kv::ProfileExchange p;
    p.name = "sentinel";
    p.items.resize(1);
    p.items[0].key_id = 9;
    p.items[0].macro_desc = "kept";
    p.macros.resize(1);
    p.macros[0].info.link_count = 5;
    p.macros[0].records.resize(3);
    return p;
}

bool Unchanged(const kv::ProfileExchange& p) {
    const kv::ProfileExchange s = Sentinel();
    return kv::fuzz::SameProfile(p, s) && p.items[0].key_id == s.items[0].key_id &&
           p.macros[0].info.link_count == s.macros[0].info.link_count;
}

bool AsRead(const kv::ProfileExchange& p) {
    for (const kv::KeyMacroData& item : p.items) {
        if (item.key_id != 0 || item.profile != 0) return false;
    }
    for (const kv::MacroExchange& m : p.macros) {
        if (!kv::fuzz::RecordsAsRead(m, true)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kv::ProfileExchange first = Sentinel();
    if (kv::ProfileFileReader::Parse(bytes, first) != kv::ExchangeError::None) {
        if (!Unchanged(first)) __builtin_trap();
        return 0;
    }
    if (!AsRead(first)) __builtin_trap();

    const std::string written = kv::ProfileFileWriter::Build(first);
    kv::ProfileExchange second;
    if (kv::ProfileFileReader::Parse(written, second) != kv::ExchangeError::None) __builtin_trap();
    if (!kv::fuzz::SameProfile(first, second) || !AsRead(second)) __builtin_trap();
    // The writer's bytes are a fixed point: writing what was read back gives the same file.
    if (kv::ProfileFileWriter::Build(second) != written) __builtin_trap();
    return 0;
}
