/*
 * Makes a uniquely named directory, points the process's data root at it and removes the whole
 * tree on destruction.
 */
#include "tests/support/TempRoot.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/DataRoot.h"

namespace testsupport {

TempRoot::TempRoot(const std::string& parent) {
    const std::filesystem::path base =
        parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
    std::string templ = (base / "pylon-test-XXXXXX").string();
    // mkdtemp fills in the X's within templ itself; when it fails, path_ stays empty and the
    // destructor removes nothing.
    if (char* made = mkdtemp(templ.data())) path_ = made;
    platform::setDataRoot(path_);
}

std::string TempRoot::memoryParent() {
    return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "";
}

TempRoot::~TempRoot() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace testsupport
