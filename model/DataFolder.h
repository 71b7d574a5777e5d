#pragma once
// Where the program's own read-only files are: config.xml, layouts/, language/ and skins/.
// In a build tree they sit beside the executables; an installed program keeps them in
// <prefix>/share/keyvane/ with the executables in <prefix>/bin/. Plain C++ so the service
// and the simulator find them the same way as the program.
#include <string>

namespace kv {

class DataFolder {
public:
    // Folder of the running executable, ending in '/'.
    static std::string ExecutableDir();
    // The executable's folder when it holds config.xml, else <executableDir>/../share/keyvane/
    // when that does; else the executable's folder, so a missing file is named where a build
    // tree has it. Ends in '/'.
    static std::string Find(const std::string& executableDir);
    // The same for the running executable.
    static std::string Find() { return Find(ExecutableDir()); }
};

}  // namespace kv
