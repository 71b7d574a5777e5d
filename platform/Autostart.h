#pragma once
// Starting the program with the desktop session: an XDG autostart entry
// $XDG_CONFIG_HOME/autostart/<name>.desktop (or under ~/.config) whose Exec is the program.
// The entry exists exactly while the program starts with the session.
#include <string>

namespace kv {

class Autostart {
public:
    // softwareName names the entry; configHome ends in '/' (Paths::ConfigHome), empty: no entry.
    Autostart(std::string softwareName, std::string configHome);

    std::string EntryPath() const;
    bool Enabled() const;
    // Writes the entry (to a temporary name, then renamed) or removes it; false on failure.
    bool Enable(const std::string& executable);
    bool Disable();

    // The entry's text for an executable.
    static std::string EntryText(const std::string& softwareName, const std::string& executable);
    // An executable path as the Exec key takes it: quoted when it holds a reserved character,
    // with the escapes of the quoting and of the string value, and '%' doubled.
    static std::string ExecValue(const std::string& executable);

private:
    std::string name_;
    std::string config_home_;
};

}  // namespace kv
