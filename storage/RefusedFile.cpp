#include "storage/RefusedFile.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace storage {

void logRefusedFile(std::string_view systemPath, std::string_view reason) {
    // One write per line, so lines of the loader threads never interleave.
    // The library's paths hold doubled separators; the log shows each file once, plainly.
    const std::string path = std::filesystem::path(systemPath).lexically_normal().string();
    const std::string line = "refused " + path + ": " + std::string(reason) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace storage
