#pragma once
// Makes the driver service's virtual device available at start-up: finds it, or runs the
// device console tool (vhidctl, beside the program) to remove and install the driver pair and
// looks again.
#include <string>
#include <vector>

namespace kv {

class VHidev;

class DriverSetup {
public:
    DriverSetup(VHidev& device, std::string programDir);

    bool RemoveDriverPackage();
    bool InstallDriverPackage();
    // The steps of the start-up check; false when the device cannot be made available.
    bool Ensure();

    // The tool's arguments: {"remove", "root\vhidev"} and {"install", "<folder>/<inf>", "root\vhidev"}
    // with vhidflt.inf, or vhidev.inf when that is not a file.
    static std::vector<std::string> RemoveArguments();
    static std::vector<std::string> InstallArguments(const std::string& packageFolder);

    // What the tool said at its last install run: on a real machine, what is missing and the
    // steps to install it, which the user must see.
    const std::string& InstallOutput() const { return install_output_; }

private:
    // True when the tool could be started (its exit code is not read).
    bool RunTool(const std::vector<std::string>& arguments);

    VHidev& device_;
    std::string program_dir_;
    std::string last_output_;
    std::string install_output_;
};

}  // namespace kv
