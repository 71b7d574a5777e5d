/*
 * Implements the lenient number readers of the XML files. Each reader skips leading blanks and
 * takes the digits it can. It accumulates in 64 bits and clamps at the 32-bit limit, so long digit
 * runs cannot overflow.
 */
#include "model/TextNumbers.h"

#include <limits>

namespace kv {
namespace {

constexpr int64_t kMax = std::numeric_limits<int32_t>::max();

// Only space, tab, CR and LF count as blanks.
size_t SkipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    return i;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accumulates decimal digits from position i, saturating at limit.
int64_t Digits(std::string_view text, size_t i, int64_t limit) {
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Once clamped, the value stays at the limit, so "99999999999" reads 2147483647.
        if (value > limit) value = limit;
    }
    return value;
}

}  // namespace

int32_t ParseDecimalDigits(std::string_view text) { return static_cast<int32_t>(Digits(text, SkipBlanks(text), kMax)); }

int32_t ParseSignedDecimal(std::string_view text) {
    size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The negative limit is one larger, so "-2147483648" reaches INT32_MIN; a bare "-" reads 0.
    if (negative) return static_cast<int32_t>(-Digits(text, i, kMax + 1));
    return static_cast<int32_t>(Digits(text, i, kMax));
}

int32_t ParseHex(std::string_view text) {
    size_t i = SkipBlanks(text);
    // The prefix is skipped only when a hex digit follows it. So "0x1F" gives 31, while "0x" alone
    // reads just the leading 0.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
        HexDigit(text[i + 2]) >= 0) {
        i += 2;
    }
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        int d = HexDigit(text[i]);
        if (d < 0) break;
        value = value * 16 + d;
        if (value > kMax) value = kMax;
    }
    return static_cast<int32_t>(value);
}

int32_t SaturatedAdd(int32_t a, int32_t b) {
    // Summed in 64 bits, where two 32-bit values cannot overflow before the clamp.
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > kMax) return static_cast<int32_t>(kMax);
    if (sum < -kMax - 1) return static_cast<int32_t>(-kMax - 1);
    return static_cast<int32_t>(sum);
}

}  // namespace kv
