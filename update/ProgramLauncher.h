#pragma once
// Starting what an update package brings: its program on its own (a session of its own, so it
// outlives this one), and the question whether this installation belongs to the system's
// package manager (then the package manager's installer gets the update instead).
#include <string>

namespace kv {

class ProgramLauncher {
public:
    // Makes the file executable for its owner and starts it with the folder it is in as the
    // working folder, no arguments and this environment. True when it started.
    static bool StartDetached(const std::string& program);
    // Whether dpkg knows the file as part of an installed package (dpkg-query -S).
    static bool OwnedByPackageManager(const std::string& file);
};

}  // namespace kv
