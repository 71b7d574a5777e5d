#include "update/VersionRules.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kv {

namespace {

constexpr uint64_t kPartCeiling = 1'000'000'000'000ull;  // more digits compare as equal-large

std::vector<uint64_t> Parts(std::string_view text) {
    std::vector<uint64_t> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        // Each dot starts a new part, and a part stops at its first non-digit. So "3a" is 3, an
        // empty or lettered part is 0, and empty text gives one part, 0.
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        uint64_t value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') break;
            value = value * 10 + static_cast<uint64_t>(c - '0');
            // Clamping keeps value*10+9 far below the uint64 limit, so a long run of digits cannot
            // wrap.
            if (value >= kPartCeiling) value = kPartCeiling;
        }
        parts.push_back(value);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool VersionRules::AcceptedReply(std::string_view reply) { return !reply.empty() && reply.size() <= 10; }

int VersionRules::CompareVersions(std::string_view current, std::string_view offered) {
    const std::vector<uint64_t> a = Parts(current), b = Parts(offered);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const uint64_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        // For example, with current "1.10" and offered "1.9", the parts differ at index 1 and 10 >
        // 9, so the result is -1.
        if (x != y) return x < y ? 1 : -1;
    }
    return 0;
}

bool VersionRules::SoftwareIsNewer(std::string_view current, std::string_view offered) {
    return CompareVersions(current, offered) == 1;
}

bool VersionRules::FirmwareIsNewer(int installed, std::string_view offered) {
    if (installed < 0) return false;
    size_t i = 0;
    while (i < offered.size() && Blank(offered[i])) ++i;
    uint64_t value = 0;
    bool digits = false;
    // For example, installed 0x0109 (265) and offered "110\n": the digits read as 0x110 = 272, the
    // newline ends the loop, and 265 < 272 gives true.
    for (; i < offered.size() && HexDigit(offered[i]) >= 0; ++i) {
        digits = true;
        value = value * 16 + static_cast<uint64_t>(HexDigit(offered[i]));
        // Capped at one above the largest 32-bit value, so the value stays larger than any
        // installed int and never wraps.
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull + 1;
    }
    return digits && static_cast<uint64_t>(installed) < value;
}

std::string VersionRules::NameSafe(std::string_view offered) {
    while (!offered.empty() && Blank(offered.front())) offered.remove_prefix(1);
    while (!offered.empty() && Blank(offered.back())) offered.remove_suffix(1);
    // A leading '.' is refused and the check below lets no '/' through, so ".." or a hidden name
    // cannot be formed.
    if (offered.empty() || offered.front() == '.') return {};
    for (char c : offered) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                        c == '-' || c == '_';
        if (!ok) return {};
    }
    return std::string(offered);
}

}  // namespace kv
