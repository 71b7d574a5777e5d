/*
 * Converts between UTF-8 bytes and code points. On a malformed byte, DecodeOne returns U+FFFD and
 * moves on by one byte, so DecodeUtf8 and TruncateUtf8 always advance and lose at most one byte
 * per error. AppendUtf8 writes a code point back as bytes. EncodeUtf8 first replaces surrogates
 * and values past U+10FFFF.
 */
#include "model/Utf8.h"

namespace kv {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i; returns U+FFFD for a malformed sequence
// and then advances by one byte only, so the next byte gets its own chance.
char32_t DecodeOne(std::string_view text, size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t len = 0;
    char32_t cp = 0;
    // min rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it gives U+FFFD, and
    // the stray 80 then gives a second one.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // A sequence cut off at the end of the text gives one U+FFFD per remaining byte.
    if (i + len > text.size()) {
        ++i;
        return kReplacement;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += len;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    // Each code point uses at least one byte, so the byte count bounds the output size.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) out += DecodeOne(text, i);
    return out;
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) {
        // AppendUtf8 expects a valid scalar value, so invalid ones are replaced here.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
        AppendUtf8(out, cp);
    }
    return out;
}

std::string TruncateUtf8(std::string_view text, size_t maxChars) {
    std::string out;
    out.reserve(text.size() < maxChars * 4 ? text.size() : maxChars * 4);
    size_t count = 0;
    // Counts code points, not bytes. A malformed byte counts as one and comes out as the
    // three-byte U+FFFD, so "h\xE9llo" cut to 2 gives "h" plus U+FFFD.
    for (size_t i = 0; i < text.size() && count < maxChars; ++count) AppendUtf8(out, DecodeOne(text, i));
    return out;
}

}  // namespace kv
