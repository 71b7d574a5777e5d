#pragma once
// Where the program finds its own files and keeps the user's.
#include <string>

namespace kv::Paths {

// Folder of the running executable, ending in '/'.
std::string ExecutableDir();
// $XDG_DATA_HOME (or ~/.local/share) + "/<software name> Files/", ending in '/'.
std::string DataRoot(const std::string& softwareName);
// Creates the folder and every missing parent; true when it exists afterwards.
bool CreateFolderWithParents(const std::string& path);

}  // namespace kv::Paths
