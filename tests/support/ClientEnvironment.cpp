/*
 * Builds environments for the test compositors' clients and runs gdbus calls against a chosen
 * session bus. The environment is this process's own, minus any names being replaced or dropped,
 * with the new entries appended.
 */
#include "tests/support/ClientEnvironment.h"

#include "tests/support/Spawn.h"

extern char** environ;

namespace kv::test {

std::vector<std::string> ClientEnvironment(const std::vector<std::string>& set, const std::vector<std::string>& drop) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name keeps its '=', so "PATH=/x" gives "PATH=". An entry with no '=' gives npos+1,
        // which is 0, and so an empty name.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = name == "DISPLAY=";
        for (const std::string& d : drop) replaced = replaced || name == d + "=";
        // A set entry such as "WAYLAND_DISPLAY=w" starts with the name "WAYLAND_DISPLAY=", so the
        // inherited entry is skipped and the new one is added at the end.
        for (const std::string& s : set) replaced = replaced || s.rfind(name, 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

std::string GdbusCall(const std::string& address, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"/usr/bin/env", "DBUS_SESSION_BUS_ADDRESS=" + address, "/usr/bin/gdbus", "call",
                                    "--session"};
    all.insert(all.end(), args.begin(), args.end());
    return RunTool(all).out;
}

}  // namespace kv::test
