/*
 * Makes a per-process folder beside the build directory holding the program, hard-linked or else
 * copied, plus symlinks to the build files named in `beside`; the destructor deletes the folder.
 */
#include "tests/gui/ProgramCopy.h"

#include <unistd.h>

#include <filesystem>

namespace kv::test {

namespace fs = std::filesystem;

ProgramCopy::ProgramCopy(const std::string& tag, const std::vector<std::string>& beside) {
    const std::string bin = KEYVANE_BIN_DIR;
    // The process id keeps test processes running at the same time from sharing one folder.
    folder_ = bin + "/../gui-" + tag + "-" + std::to_string(::getpid()) + "/";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::error_code linked;
    fs::create_hard_link(bin + "/keyvane", Program(), linked);
    if (linked) fs::copy_file(bin + "/keyvane", Program());
    for (const std::string& name : beside) fs::create_symlink(fs::canonical(bin + "/" + name), folder_ + name);
}

ProgramCopy::~ProgramCopy() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

}  // namespace kv::test
