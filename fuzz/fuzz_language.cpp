// Feeds arbitrary bytes to the language-file lookup: the text found must come out as valid
// UTF-8 of at most 259 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/LanguageTexts.h"
#include "model/Utf8.h"

namespace {

void CheckText(std::string_view content, std::string_view section, std::string_view key) {
    const auto value = kv::FindIniValue(content, section, key);
    if (!value) return;
    // The value is a view into the content.
    if (value->data() < content.data() || value->data() + value->size() > content.data() + content.size()) std::abort();
    const std::string text = kv::TruncateUtf8(*value, kv::kTextMaxChars);
    const std::u32string chars = kv::DecodeUtf8(text);
    if (chars.size() > kv::kTextMaxChars) std::abort();
    if (kv::EncodeUtf8(chars) != text) std::abort();  // round trip: only valid UTF-8 comes out
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    for (const char* key : {"1", "65", "331", "700", ""}) CheckText(content, kv::kDialogSection, key);
    // The first line chooses a section and key of the input's own, to reach other paths.
    const size_t eol = content.find('\n');
    const std::string_view head = content.substr(0, eol);
    const size_t eq = head.find('=');
    if (eq != std::string_view::npos) CheckText(content, head.substr(0, eq), head.substr(eq + 1));
    return 0;
}
