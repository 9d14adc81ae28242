#include "platform/RefusedFile.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/DataRoot.h"

namespace platform {

void logRefusedFile(std::string_view systemPath, std::string_view reason) {
    // A link that leads nowhere is there and refused.
    std::error_code ec;
    const std::string host = platform::hostPath(systemPath, platform::FinalLink::Keep);
    if (std::filesystem::symlink_status(host, ec).type() == std::filesystem::file_type::not_found)
        return;
    // One write per line, so lines of the loader threads never interleave.
    // The library's paths hold doubled separators; the log shows each file once, plainly.
    const std::string path = std::filesystem::path(systemPath).lexically_normal().string();
    const std::string line = "refused " + path + ": " + std::string(reason) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace platform
