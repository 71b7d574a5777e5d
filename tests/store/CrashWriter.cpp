// Child of the crash test: writes key assignments and macros in a loop and, after
// each operation returns success, writes one line naming it to a pipe.
//   store_crash_writer <data root> <name> <pipe fd> <first sequence number>
// With "create" as the sequence number it instead creates the model's file over and
// over (delete, first open, close), as a first start and a factory reset do.
#include "store/ProfileStore.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Report(int fd, const std::string& line) {
    // One write below PIPE_BUF arrives whole.
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::_Exit(3);
}

int CreateForever(const char* root, const char* name, int fd) {
    kv::ProfileStore store;
    Report(fd, "open\n");
    for (;;) {
        store.DeleteDeviceDatabase(root, name);
        if (!store.OpenDeviceDatabase(root, name)) return 1;
        if (!store.Close()) return 1;
        Report(fd, "C\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const int fd = std::atoi(argv[3]);
    if (std::strcmp(argv[4], "create") == 0) return CreateForever(argv[1], argv[2], fd);
    long seq = std::atol(argv[4]);
    kv::ProfileStore store;
    if (!store.OpenDeviceDatabase(argv[1], argv[2])) return 1;
    Report(fd, "open\n");
    for (;; ++seq) {
        const int key = 1 + static_cast<int>(seq % 40);
        kv::KeyMacroData k;
        k.profile = 1;
        k.key_code = key;
        k.macro_type = 2;
        k.macro_value = static_cast<int>(seq);
        k.macro_desc = "k" + std::to_string(seq);
        if (store.SaveKeyAssignment(k) > 0) Report(fd, "K " + std::to_string(key) + " " + std::to_string(seq) + "\n");

        const int macro = 1 + static_cast<int>(seq % 3);
        const int count = 1 + static_cast<int>(seq % 17);
        std::vector<kv::MacroRecord> events;
        for (int i = 0; i < count; ++i)
            events.push_back({0, macro, 2 + i % 2, i, static_cast<int>(seq), i, "e" + std::to_string(seq)});
        if (store.ReplaceMacroRecords(macro, events))
            Report(fd, "M " + std::to_string(macro) + " " + std::to_string(seq) + "\n");

        if (seq % 5 == 0) {
            const int id = store.AddMacro("c" + std::to_string(seq));
            if (id > 0) Report(fd, "A " + std::to_string(id) + " " + std::to_string(seq) + "\n");
        }
    }
}
