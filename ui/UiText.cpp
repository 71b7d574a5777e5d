#include "ui/UiText.h"

#include <atomic>

namespace kv {
namespace {
std::atomic<UiTextSource> g_source{nullptr};
}  // namespace

void SetUiTextSource(UiTextSource source) { g_source.store(source); }

QString UiText(int number) {
    const UiTextSource source = g_source.load();
    return source ? QString::fromStdString(source(number)) : QString();
}

}  // namespace kv
