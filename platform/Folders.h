// Creating the folders the system keeps its files in.
#pragma once

#include <string>

namespace platform {

// Creates a host folder and every missing folder above it, each writable by its owner only
// (0755 less the umask, whatever umask the process has), so no other user can plant a file in
// them. Folders already there are left as they are. True when the path is a folder afterwards.
bool makeFolders(const std::string& hostPath);

}  // namespace platform
