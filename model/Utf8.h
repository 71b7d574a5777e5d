#pragma once
// Small UTF-8 helpers for texts that are counted in characters, not bytes.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Decodes UTF-8 into code points; every malformed byte becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

// Encodes code points as UTF-8.
std::string EncodeUtf8(std::u32string_view text);

// The first maxChars characters of text as valid UTF-8 (malformed bytes become U+FFFD).
std::string TruncateUtf8(std::string_view text, size_t maxChars);

}  // namespace kv
