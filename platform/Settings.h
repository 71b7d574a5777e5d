#pragma once
// The program's stored settings ("LCID", "exit_mode", "device_type", "screencast_token"): an INI file under the
// user's config folder, named after the software name, string values as the program has
// always kept them.
#include <memory>
#include <string>

class QSettings;

namespace kv {

class Settings {
public:
    // $XDG_CONFIG_HOME/<name>/<name>.conf (or under $HOME/.config). With neither set there
    // is no file: reads act as on a file that cannot be used, writes do nothing.
    explicit Settings(const std::string& softwareName);
    // An explicit file, for tests.
    static Settings AtPath(const std::string& file);
    ~Settings();
    Settings(Settings&&) noexcept;
    Settings& operator=(Settings&&) noexcept;

    // Decimal "LCID"; 0 when missing, empty or not a number; 1046 when the file cannot be used.
    int ReadLanguage() const;
    void WriteLanguage(int lcid);
    // "exit_mode": 0 ask, 1 hide to the tray, 2 quit; 0 when missing.
    int ReadExitMode() const;
    void WriteExitMode(int mode);
    // "device_type": the keyboard model used last; 0 when missing.
    int ReadDeviceType() const;
    void WriteDeviceType(int deviceType);
    // "screencast_token": the desktop portal's restore token for the screen lighting mode on
    // Wayland, so the desktop does not ask again at the next start; empty when missing.
    std::string ReadScreenCastToken() const;
    void WriteScreenCastToken(const std::string& token);
    // Empty when there is no file.
    std::string FilePath() const;

private:
    Settings() = default;
    int ReadInt(const char* key) const;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace kv
