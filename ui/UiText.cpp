/*
 * Keeps the application's text and language lookups in atomic function pointers that any thread
 * may set or read; until one is set, every text is empty and the language is 0.
 */
#include "ui/UiText.h"

#include <atomic>

namespace kv {
namespace {
std::atomic<UiTextSource> g_source{nullptr};
std::atomic<UiLanguageSource> g_language{nullptr};
}  // namespace

void SetUiTextSource(UiTextSource source) { g_source.store(source); }
void SetUiLanguageSource(UiLanguageSource source) { g_language.store(source); }

int UiLanguage() {
    const UiLanguageSource source = g_language.load();
    return source ? source() : 0;
}

QString UiText(int number) {
    const UiTextSource source = g_source.load();
    return source ? QString::fromStdString(source(number)) : QString();
}

}  // namespace kv
