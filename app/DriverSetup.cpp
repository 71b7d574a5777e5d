/*
 * Makes the driver service's virtual device available by looking it up and, when it is absent,
 * running the vhidctl console tool to remove and reinstall the driver package before looking
 * again. RunTool starts the tool from the program folder without a shell, waits up to 30 seconds,
 * and echoes its merged output to stderr. Only the install run's output is kept for the caller to
 * show.
 */
#include "app/DriverSetup.h"

#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <filesystem>

#include "execution/VHidev.h"

namespace kv {

namespace {
constexpr const char* kHardwareId = "root\\vhidev";
}  // namespace

DriverSetup::DriverSetup(VHidev& device, std::string programDir)
    : device_(device), program_dir_(std::move(programDir)) {}

std::vector<std::string> DriverSetup::RemoveArguments() { return {"remove", kHardwareId}; }

std::vector<std::string> DriverSetup::InstallArguments(const std::string& packageFolder) {
    std::string inf = packageFolder + "/vhidflt.inf";
    // Prefers vhidflt.inf and falls back to vhidev.inf when that is not a regular file.
    if (!std::filesystem::is_regular_file(inf)) inf = packageFolder + "/vhidev.inf";
    return {"install", inf, kHardwareId};
}

bool DriverSetup::RunTool(const std::vector<std::string>& arguments) {
    QStringList args;
    for (const auto& a : arguments) args << QString::fromStdString(a);
    // No shell: the arguments go to the tool as they are. What it says goes to our stderr
    // (the program's stdout is kept for its own lines).
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QString::fromStdString(program_dir_ + "vhidctl"), args);
    // Only a failed start returns false; a timeout or a failing exit still returns true.
    if (!tool.waitForStarted()) return false;
    tool.waitForFinished(30000);
    last_output_ = tool.readAll().toStdString();
    std::fputs(last_output_.c_str(), stderr);
    return true;
}

bool DriverSetup::RemoveDriverPackage() { return RunTool(RemoveArguments()); }

bool DriverSetup::InstallDriverPackage() {
    if (device_.FindVirtualDevice()) return true;
    // The old package goes first, and its result is ignored.
    RemoveDriverPackage();
    if (!RunTool(InstallArguments(program_dir_ + "driver"))) return false;
    install_output_ = last_output_;
    return device_.FindVirtualDevice();
}

bool DriverSetup::Ensure() {
    device_.Close();
    if (!device_.FindVirtualDevice()) {
        RemoveDriverPackage();
        if (InstallDriverPackage()) device_.Close();
    }
    // The handle is closed so the final lookup opens the device afresh.
    device_.Close();
    return device_.FindVirtualDevice();
}

}  // namespace kv
