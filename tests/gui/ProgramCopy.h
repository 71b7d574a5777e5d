#pragma once
// A copy of the program in a folder of its own beside the build's: a hard link of the
// executable (its folder is where it looks for config.xml and its helpers) and links to the
// files it should find there. The folder goes with the object.
#include <string>
#include <vector>

namespace kv::test {

class ProgramCopy {
public:
    // `tag` names the folder; `beside` the build's files linked into it.
    ProgramCopy(const std::string& tag, const std::vector<std::string>& beside);
    ~ProgramCopy();
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    // The folder, with a trailing slash, and the program in it.
    const std::string& Folder() const { return folder_; }
    std::string Program() const { return folder_ + "keyvane"; }

private:
    std::string folder_;
};

}  // namespace kv::test
