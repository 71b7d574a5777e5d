/*
 * Keeps the program's session-start entry as one desktop-entry file under config_home_ +
 * "autostart/". Enabled checks that a regular file is there, Enable writes EntryText to a ".part"
 * file and renames it over the entry, and Disable unlinks it. When config_home_ is empty,
 * EntryPath is empty and all three report false.
 */
#include "platform/Autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/Paths.h"

namespace kv {

Autostart::Autostart(std::string softwareName, std::string configHome)
    : name_(std::move(softwareName)), config_home_(std::move(configHome)) {}

std::string Autostart::EntryPath() const {
    if (config_home_.empty()) return {};
    // Example: name "kv" and configHome "/h/.config/" give "/h/.config/autostart/kv.desktop".
    return config_home_ + "autostart/" + name_ + ".desktop";
}

bool Autostart::Enabled() const {
    const std::string path = EntryPath();
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Autostart::ExecValue(const std::string& executable) {
    bool reserved = false;
    for (char c : executable)
        if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos) reserved = true;
    std::string quoted;
    if (reserved) {
        // Inside double quotes '"', '`', '$' and '\' take a backslash ...
        quoted += '"';
        for (char c : executable) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    } else {
        quoted = executable;
    }
    // ... and the key's string value escapes every backslash once more; '%' starts a field code.
    std::string value;
    // Backslashes that the quoting added are doubled here as well, so a '$' written as \$ inside
    // the quotes is stored as \\$.
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

std::string Autostart::EntryText(const std::string& softwareName, const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           softwareName +
           "\n"
           "Comment=Keyboard configuration\n"
           "Exec=" +
           ExecValue(executable) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool Autostart::Enable(const std::string& executable) {
    const std::string path = EntryPath();
    if (path.empty() || !Paths::CreateFolderWithParents(config_home_ + "autostart")) return false;
    const std::string text = EntryText(name_, executable);
    const std::string part = path + ".part";
    // With O_NOFOLLOW, a symlink at the ".part" name makes open fail, and Enable returns false.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close always runs, and rename only follows a full write, so the entry is either the previous
    // file or the complete new one.
    if (::close(fd) != 0 || !written || ::rename(part.c_str(), path.c_str()) != 0) {
        ::unlink(part.c_str());
        return false;
    }
    return true;
}

bool Autostart::Disable() {
    const std::string path = EntryPath();
    // An entry that is already missing counts as disabled.
    return !path.empty() && (::unlink(path.c_str()) == 0 || errno == ENOENT);
}

}  // namespace kv
