#pragma once
// vhidd's stderr lines: terse by default; traces only with --verbose, and never the keys typed.
#include <cstdarg>
#include <cstdio>

namespace kv::vhid {

inline bool& VerboseFlag() {
    static bool verbose = false;
    return verbose;
}

inline void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void Say(const char* format, ...) {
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
