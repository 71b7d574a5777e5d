// The live module's entry points, which LiveModule looks up.
#include "lighting/LiveModule.h"
#include "lighting/MusicEngine.h"
#include "lighting/ScreenLight.h"

// C linkage keeps the names unmangled and default visibility exports them even from a build that
// hides symbols, so a lookup by name finds them.
#define KEYVANE_LIVE_ENTRY extern "C" __attribute__((visibility("default")))

KEYVANE_LIVE_ENTRY int keyvane_live_version() { return kv::LiveModule::kVersion; }

// Each entry returns an engine made with new; the module keeps no pointer, so the caller owns it.
KEYVANE_LIVE_ENTRY kv::IMusicEngine* keyvane_live_music(kv::IMusicEngine::LevelSender level) {
    return new kv::MusicEngine(std::move(level));
}

KEYVANE_LIVE_ENTRY kv::IScreenEngine* keyvane_live_screen(kv::PortalSession::TokenStore tokens) {
    return new kv::ScreenLight(std::string(), std::move(tokens));
}
