/*
 * Opens the shared module once, checks its version entry and keeps its two factory functions.
 * MakeMusic and MakeScreen call those factories and hand ownership of the new engine to the
 * caller. A failed load is recorded once, so every later call returns null and Error gives the
 * same text.
 */
#include "lighting/LiveModule.h"

#include <dlfcn.h>

#include <filesystem>

namespace kv {

std::string LiveModule::Path() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The directory comes from /proc/self/exe, so the lookup does not depend on the working
    // directory.
    const fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    const fs::path beside = dir / kFile;
    if (fs::is_regular_file(beside, ec)) return beside.string();
    // lexically_normal folds the "..", so /opt/kv/bin plus ../X gives /opt/kv/X.
    return (dir / ".." / KEYVANE_LIVE_MODULE_DIR / kFile).lexically_normal().string();
}

LiveModule::LiveModule(std::string path) : path_(std::move(path)) {}

bool LiveModule::Load() {
    std::call_once(once_, [this] {
        const std::string headline = "The music and screen modes cannot be loaded: ";
        // Never closed: see the header.
        void* handle = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            error_ = headline + (why ? why : path_);
            failed_.store(true, std::memory_order_release);
            return;
        }
        auto* version = reinterpret_cast<VersionEntry*>(::dlsym(handle, "keyvane_live_version"));
        auto* music = reinterpret_cast<MusicEntry*>(::dlsym(handle, "keyvane_live_music"));
        auto* screen = reinterpret_cast<ScreenEntry*>(::dlsym(handle, "keyvane_live_screen"));
        // All three entries must exist and the version must equal kVersion. Otherwise the handle
        // stays open and the factories stay null.
        if (!version || !music || !screen || version() != kVersion) {
            error_ = headline + path_ + " belongs to another version of Keyvane";
            failed_.store(true, std::memory_order_release);
            return;
        }
        music_ = music;
        screen_ = screen;
    });
    // music_ is set only on success, so it serves as the loaded flag; call_once makes that write
    // visible to every caller.
    return music_ != nullptr;
}

std::unique_ptr<IMusicEngine> LiveModule::MakeMusic(IMusicEngine::LevelSender level) {
    if (!Load()) return nullptr;
    return std::unique_ptr<IMusicEngine>(music_(std::move(level)));
}

std::unique_ptr<IScreenEngine> LiveModule::MakeScreen(PortalSession::TokenStore tokens) {
    if (!Load()) return nullptr;
    return std::unique_ptr<IScreenEngine>(screen_(std::move(tokens)));
}

// error_ is read only after the acquire load sees failed_, which was stored with release after
// error_ was written.
std::string LiveModule::Error() const { return failed_.load(std::memory_order_acquire) ? error_ : std::string(); }

}  // namespace kv
