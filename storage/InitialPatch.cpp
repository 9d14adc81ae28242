/*
 * Exposes the patch text embedded in the program and writes it to disk only when a status check
 * finds nothing at its path.
 */
#include "storage/InitialPatch.h"

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/DataRoot.h"
#include "platform/Folders.h"
#include "platform/ReplaceFile.h"
#include "storage/PatchLoader.h"

namespace storage {

// Defined by the source the build makes of init.jvp (cmake/EmbedFile.cmake).
extern const char SHIPPED_INITIAL_PATCH[];
extern const std::size_t SHIPPED_INITIAL_PATCH_SIZE;

std::string_view shippedInitialPatch() {
    return {SHIPPED_INITIAL_PATCH, SHIPPED_INITIAL_PATCH_SIZE};
}

InitialPatchInstall installInitialPatch() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string host = platform::hostPath(INITIAL_PATCH_FILE, platform::FinalLink::Keep);
    // The status is that of a link itself, so a dangling link counts as present. A failed check,
    // such as permission denied, also gives a type other than not_found and so ends here without
    // writing.
    if (fs::symlink_status(host, ec).type() != fs::file_type::not_found)
        return InitialPatchInstall::AlreadyThere;
    // Folders are made from the host path, but replaceFile is given the system path; if the
    // folders fail, the write is not tried.
    if (!platform::makeFolders(fs::path(host).parent_path().string()) ||
        !platform::replaceFile(INITIAL_PATCH_FILE, shippedInitialPatch())) {
        return InitialPatchInstall::Failed;
    }
    return InitialPatchInstall::Installed;
}

}  // namespace storage
