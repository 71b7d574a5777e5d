#pragma once
// Opening what stored key assignments name: web addresses and programs. The rows can come
// from imported files, so an address opens only as an http(s) URL and a program starts
// without a shell, as exactly the file the row names, with no arguments.
#include <optional>
#include <string>

namespace kv {

class ShellOpen {
public:
    // The URL to open for a stored web address, or nothing when it is not one. A text without
    // a scheme gets "www." in front unless it holds "www." somewhere, then "http://"; a text
    // with a scheme must be http or https and is taken as it is.
    static std::optional<std::string> WebAddressUrl(const std::string& stored);
    // Opens it in the user's browser (xdg-open); false when it is not a web address.
    static bool OpenWebAddress(const std::string& stored);
    enum class Program { Runnable, NotAbsolute, Missing, NotExecutable };
    // Whether `path` names a program StartProgram would start: an absolute path to a regular
    // file the user may execute.
    static Program CheckProgram(const std::string& path);
    // Starts the program at `path` (absolute), detached, as the user running Keyvane, without
    // a shell and without arguments. False with a reason when it cannot.
    static bool StartProgram(const std::string& path, std::string* error = nullptr);
};

}  // namespace kv
