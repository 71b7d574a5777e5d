// Imports arbitrary bytes as a profile file into a real store, then presses and releases
// every key the imported profile assigns through the assignment engine on a virtual clock.
// Whatever the file says, every play must end within the bounds an import keeps (99 rounds,
// 31000 ms per event) and nothing may stay held at the end.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "execution/AssignmentEngine.h"
#include "execution/StoredMacros.h"
#include "macros/ExchangeStore.h"
#include "store/MacroData.h"
#include "store/ProfileStore.h"

namespace {

kv::ProfileStore& Store() {
    static kv::ProfileStore* store = [] {
        char folder[] = "/tmp/kv-fuzz-import-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        const std::string root = std::string(folder) + "/";
        if (std::system(("mkdir -p '" + root + "db'").c_str()) != 0) std::abort();
        auto* s = new kv::ProfileStore;
        if (!s->OpenDeviceDatabase(root, "fuzz")) std::abort();
        return s;
    }();
    return *store;
}

std::string InputPath() {
    static const std::string path = "/tmp/kv-fuzz-import-" + std::to_string(::getpid()) + ".xml";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::ProfileStore& store = Store();
    {
        std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    kv::ExchangeStore exchange(store);
    // Every key a layout could have; web addresses as the program opens them, http(s) only.
    std::set<int> keys;
    for (int code = 1; code < 256; ++code) keys.insert(code);
    const auto web = [](const std::string& address) -> std::optional<std::string> {
        if (address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0) return address;
        return std::nullopt;
    };
    const kv::ExchangeStore::ImportedProfile imported =
        exchange.ImportProfile(InputPath(), exchange.RulesFor(keys, web));

    std::vector<kv::KeyMacroData> rows;
    if (imported.profile > 0) store.LoadKeyAssignments(imported.profile, 0, rows);
    kv::AssignmentEngine::KeyMap map;
    for (const kv::KeyMacroData& row : rows)
        if (row.key_code > 0 && row.key_code <= 0xFFFF) map[row.key_code] = row;

    // The longest a play may take: the import's bounds times the events it has.
    std::chrono::milliseconds longest{0};
    kv::AssignmentEngine engine([&](int id) {
        const std::optional<kv::MacroScript> script = kv::StoredMacros::Load(store, id);
        if (!script) return script;
        if (script->play_times < kv::kMinPlayTimes || script->play_times > kv::kMaxPlayTimes) __builtin_trap();
        for (const kv::MacroRecord& e : script->events)
            if (e.delay_time < 0 || e.delay_time > kv::kMaxMacroDelayMs) __builtin_trap();
        longest = std::chrono::milliseconds(int64_t{kv::kMaxPlayTimes} * int64_t(script->events.size() + 1) *
                                            kv::kMaxMacroDelayMs);
        return script;
    });
    engine.SetTable(map);

    using TimePoint = kv::AssignmentEngine::TimePoint;
    TimePoint now{};
    std::set<std::pair<int, int>> held;
    const auto apply = [&](const kv::AssignmentEngine::Outputs& outs) {
        for (const kv::EngineOutput& o : outs) {
            if (o.type == kv::EngineOutput::Type::kReleaseAll) held.clear();
            if (o.type != kv::EngineOutput::Type::kUsage) continue;
            if (o.pressed)
                held.insert({o.page, o.usage});
            else
                held.erase({o.page, o.usage});
        }
    };
    for (const auto& [key, row] : map) {
        apply(engine.OnKey(key, true, now));
        apply(engine.OnKey(key, false, now));
        const TimePoint start = now;
        longest = std::chrono::milliseconds(1000);  // a chord; a macro sets its own bound
        while (const auto due = engine.NextDue()) {
            now = std::max(now, *due);
            apply(engine.Advance(now));
            engine.Delivered(now);
            if (now - start > longest) __builtin_trap();
        }
        if (!held.empty()) __builtin_trap();
    }

    if (imported.profile > 0) store.DeleteProfile(imported.profile);
    for (int id : imported.new_macros) store.DeleteMacro(id);
    return 0;
}
