#pragma once
// vhidd's stderr lines: terse by default; traces only with --verbose, and never the keys typed.
// When stderr is a file (the simulator's service logs to one) it is started afresh once it
// grows past kMaxLogBytes, so a service left running cannot fill the runtime folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

namespace kv::vhid {

inline bool& VerboseFlag() {
    static bool verbose = false;
    return verbose;
}

constexpr off_t kMaxLogBytes = 256 * 1024;

inline void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void Say(const char* format, ...) {
    struct stat st {};
    if (::fstat(STDERR_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kMaxLogBytes) {
        std::fflush(stderr);
        // Opened for appending, so the next line starts the file again.
        if (::ftruncate(STDERR_FILENO, 0) == 0) std::fputs("vhidd: (log started afresh)\n", stderr);
    }
    va_list args;
    va_start(args, format);
    std::fputs("vhidd: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

#define VHID_TRACE(...)                                              \
    do {                                                             \
        if (::kv::vhid::VerboseFlag()) ::kv::vhid::Say(__VA_ARGS__); \
    } while (0)

}  // namespace kv::vhid
