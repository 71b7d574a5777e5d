#pragma once
// Number rules of the program's XML files: a number is whatever digits lead the text,
// the rest is ignored, and no digits read as 0. Values saturate instead of wrapping.
#include <cstdint>
#include <string_view>

namespace kv {

// Leading decimal digits after optional blanks; a sign is not accepted ("-5" gives 0).
int32_t ParseDecimalDigits(std::string_view text);

// Leading decimal digits after optional blanks and an optional sign ("-5" gives -5).
int32_t ParseSignedDecimal(std::string_view text);

// Leading hexadecimal digits after optional blanks and an optional "0x"/"0X" prefix;
// upper and lower case digits alike. Values past 0x7FFFFFFF saturate there.
int32_t ParseHex(std::string_view text);

// a + b clamped to the 32-bit range (coordinates come from files and must not overflow).
int32_t SaturatedAdd(int32_t a, int32_t b);

}  // namespace kv
