#pragma once
// The music and screen engines live in a module of their own, keyvane-live.so, loaded on first
// use: a program that never follows the music or the screen maps none of the sound server's,
// PipeWire's or FFTW's libraries. It is found beside the executable, or where the package
// installs it. Once loaded it stays: its libraries keep threads of their own.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "lighting/IMusicEngine.h"
#include "lighting/IScreenEngine.h"
#include "lighting/PortalSession.h"

namespace kv {

class LiveModule {
public:
    // Raised whenever the engines' interfaces change: a module of another build is refused.
    static constexpr int kVersion = 1;
    // The module's entry points, with C linkage.
    using VersionEntry = int();
    using MusicEntry = IMusicEngine*(IMusicEngine::LevelSender level);
    using ScreenEntry = IScreenEngine*(PortalSession::TokenStore tokens);
    static constexpr const char* kFile = "keyvane-live.so";

    // The module at `path`: Path() unless a test names another file.
    explicit LiveModule(std::string path = Path());

    // Any thread. The first call loads the module; null when it cannot be, and Error() says why.
    std::unique_ptr<IMusicEngine> MakeMusic(IMusicEngine::LevelSender level);
    std::unique_ptr<IScreenEngine> MakeScreen(PortalSession::TokenStore tokens);
    std::string Error() const;

    static std::string Path();

private:
    bool Load();

    const std::string path_;
    std::once_flag once_;
    std::string error_;  // written once, before failed_
    std::atomic<bool> failed_{false};
    MusicEntry* music_ = nullptr;
    ScreenEntry* screen_ = nullptr;
};

}  // namespace kv
