#pragma once
// The shell completions and the manual page of keyvanectl, written from the command table so
// that they name exactly the commands the tool takes. Names of profiles, macros and modes are
// completed by asking the running program (keyvanectl --names KIND).
#include <string>

namespace kv::control {

class Completions {
public:
    static std::string Bash();
    static std::string Zsh();
    static std::string Fish();
    // troff source of keyvanectl(1).
    static std::string ManPage(const std::string& version);
};

}  // namespace kv::control
