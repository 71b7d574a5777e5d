#pragma once
// Where the program finds its own files and keeps the user's.
#include <string>

namespace kv::Paths {

// Folder of the running executable, ending in '/'.
std::string ExecutableDir();
// $XDG_DATA_HOME (or $HOME/.local/share) + "/<software name> Files/", ending in '/'.
// Empty when neither variable names an absolute folder, with the reason in `error`:
// the user's data never goes to a shared folder such as /tmp.
std::string DataRoot(const std::string& softwareName, std::string* error = nullptr);
// $XDG_CONFIG_HOME (or $HOME/.config), ending in '/'; empty when neither is set.
std::string ConfigHome();
// A folder only this user can enter, for the single-instance lock and socket, ending in
// '/': $XDG_RUNTIME_DIR when it is the user's own and closed to others, else
// "<$XDG_CACHE_HOME or $HOME/.cache>/<software name>-runtime/", made with mode 0700.
// Empty when there is no such folder.
std::string PrivateRuntimeDir(const std::string& softwareName);
// Creates the folder and every missing parent, each with mode 0700 (they hold what the
// user typed); true when it exists afterwards.
bool CreateFolderWithParents(const std::string& path);

}  // namespace kv::Paths
