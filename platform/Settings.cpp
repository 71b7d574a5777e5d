#include "platform/Settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace kv {

Settings::Settings(const std::string& softwareName) {
    const QString name = QString::fromStdString(softwareName);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    settings_ = std::make_unique<QSettings>(dir + "/" + name + "/" + name + ".conf", QSettings::IniFormat);
}

Settings Settings::AtPath(const std::string& file) {
    Settings s;
    s.settings_ = std::make_unique<QSettings>(QString::fromStdString(file), QSettings::IniFormat);
    return s;
}

Settings::~Settings() = default;
Settings::Settings(Settings&&) noexcept = default;
Settings& Settings::operator=(Settings&&) noexcept = default;

int Settings::ReadInt(const char* key) const {
    bool ok = false;
    const int v = settings_->value(key).toString().trimmed().toInt(&ok);
    return ok ? v : 0;
}

int Settings::ReadLanguage() const {
    if (settings_->status() == QSettings::AccessError) return 1046;
    return ReadInt("LCID");
}

void Settings::WriteLanguage(int lcid) {
    settings_->setValue("LCID", QString::number(lcid));
    settings_->sync();
}

int Settings::ReadExitMode() const { return ReadInt("exit_mode"); }

void Settings::WriteExitMode(int mode) {
    settings_->setValue("exit_mode", QString::number(mode));
    settings_->sync();
}

std::string Settings::FilePath() const { return settings_->fileName().toStdString(); }

}  // namespace kv
