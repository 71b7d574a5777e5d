/*
 * Stores a few values as strings in an INI file through QSettings, which is created only when a
 * config folder is known. Every method checks settings_ first, so without it reads return defaults
 * and writes do nothing. Each write is followed by sync(), so the file changes at once rather than
 * when the object goes. Integers are parsed from trimmed strings and fall back to 0.
 */
#include "platform/Settings.h"

#include "platform/Paths.h"

#include <QSettings>

namespace kv {

Settings::Settings(const std::string& softwareName) {
    // Without a config folder there is no file: reads give what an unusable file gives.
    const std::string dir = Paths::ConfigHome();
    if (dir.empty()) return;
    // Example: a config folder of "/home/u/.config/" and name "App" give
    // "/home/u/.config/App/App.conf".
    settings_ = std::make_unique<QSettings>(QString::fromStdString(dir + softwareName + "/" + softwareName + ".conf"),
                                            QSettings::IniFormat);
}

Settings Settings::AtPath(const std::string& file) {
    Settings s;
    // Built through the private default constructor, so only the explicit file is used.
    s.settings_ = std::make_unique<QSettings>(QString::fromStdString(file), QSettings::IniFormat);
    return s;
}

// Defaulted here, where QSettings is complete, since unique_ptr needs the full type to delete it.
Settings::~Settings() = default;
Settings::Settings(Settings&&) noexcept = default;
Settings& Settings::operator=(Settings&&) noexcept = default;

int Settings::ReadInt(const char* key) const {
    if (!settings_) return 0;
    bool ok = false;
    // Example: " 42 " gives 42; "4x", an empty value and a missing key give 0.
    const int v = settings_->value(key).toString().trimmed().toInt(&ok);
    return ok ? v : 0;
}

int Settings::ReadLanguage() const {
    // 1046 when there is no file object or the file cannot be accessed; a missing key in a usable
    // file gives 0.
    if (!settings_ || settings_->status() == QSettings::AccessError) return 1046;
    return ReadInt("LCID");
}

void Settings::WriteLanguage(int lcid) {
    if (!settings_) return;
    settings_->setValue("LCID", QString::number(lcid));
    // Written out now, so the value survives even if the object is never destroyed.
    settings_->sync();
}

int Settings::ReadExitMode() const { return ReadInt("exit_mode"); }

void Settings::WriteExitMode(int mode) {
    if (!settings_) return;
    settings_->setValue("exit_mode", QString::number(mode));
    settings_->sync();
}

int Settings::ReadDeviceType() const { return ReadInt("device_type"); }

void Settings::WriteDeviceType(int deviceType) {
    if (!settings_) return;
    settings_->setValue("device_type", QString::number(deviceType));
    settings_->sync();
}

std::string Settings::ReadScreenCastToken() const {
    return settings_ ? settings_->value("screencast_token").toString().toStdString() : std::string();
}

void Settings::WriteScreenCastToken(const std::string& token) {
    if (!settings_) return;
    settings_->setValue("screencast_token", QString::fromStdString(token));
    settings_->sync();
}

std::string Settings::FilePath() const { return settings_ ? settings_->fileName().toStdString() : std::string(); }

}  // namespace kv
