#include "platform/Folders.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform {

bool makeFolders(const std::string& hostPath) {
    // Each level from the top: mkdir never widens the mode it is given.
    for (std::size_t slash = hostPath.find('/', 1);; slash = hostPath.find('/', slash + 1)) {
        const std::string level = hostPath.substr(0, slash);
        if (!level.empty() && ::mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
