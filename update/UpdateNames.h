#pragma once
// The names on the update server and in the temp folder: the version address, the package
// archives and the programs inside them, and how a base address and a name are joined.
#include <string>
#include <string_view>

namespace kv {

class UpdateNames {
public:
    enum class Kind { Software, Firmware };

    // base + "version", as the base is given (it ends in '/' by convention).
    static std::string VersionAddress(std::string_view base);
    // base and name with exactly one '/' between them, however many the base ends with.
    static std::string PackageAddress(std::string_view base, std::string_view name);
    // "Keyboard-Software-<v>.zip" / "FirmwareUpdateTool-<v>.zip".
    static std::string Archive(Kind kind, std::string_view version);
    // "Keyboard-Software-<v>.exe" / "FirmwareUpdateTool-<v>.exe": the program the package starts.
    static std::string Program(Kind kind, std::string_view version);
    // "Keyboard-Software-<v>.deb": what a package-managed installation hands to the installer.
    static std::string DebianPackage(std::string_view version);
    // The detached minisign signature beside a file.
    static std::string Signature(std::string_view file) { return std::string(file) + ".minisig"; }
};

}  // namespace kv
