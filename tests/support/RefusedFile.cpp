/*
 * Puts a folder where code under test expects to write a file, so that replacing the file fails.
 * The marker inside keeps the folder from being empty and later shows whether it survived.
 */
#include "tests/support/RefusedFile.h"

#include <filesystem>
#include <fstream>

#include "platform/DataRoot.h"
#include "platform/ReplaceFile.h"

namespace testsupport {
namespace {

constexpr const char* KEPT = "kept";

}  // namespace

RefusedFile::RefusedFile(std::string systemPath) : systemPath_(std::move(systemPath)) {
    const std::filesystem::path folder = platform::hostPath(systemPath_);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / KEPT) << KEPT;
}

bool RefusedFile::untouched() const {
    const std::filesystem::path folder = platform::hostPath(systemPath_);
    std::ifstream in(folder / KEPT);
    std::string text;
    in >> text;
    const std::string parent = std::filesystem::path(systemPath_).parent_path().string();
    // A failed write must also leave no temporary file behind in the parent folder.
    return std::filesystem::is_directory(folder) && text == KEPT &&
           platform::findTemporaries(parent).empty();
}

void RefusedFile::release() {
    // The error code keeps a failed removal from throwing.
    std::error_code ec;
    std::filesystem::remove_all(platform::hostPath(systemPath_), ec);
}

}  // namespace testsupport
