// The initial patch the firmware ships: every element at the value it is built with, as the
// patch writer lays it out (storage/init.jvp, made by tools/gen_init_patch.cpp). On the board
// it is a read-only file of the system; on the host the program installs it under the data
// root, which stands in for the board's file systems.
#pragma once

#include <string_view>

namespace storage {

// The shipped file's text, built into the program.
std::string_view shippedInitialPatch();

enum class InitialPatchInstall { AlreadyThere, Installed, Failed };

// Writes the shipped file to INITIAL_PATCH_FILE when the root has nothing at that path. A file,
// folder or link already there is left as it is, for the loader to read or refuse.
InitialPatchInstall installInitialPatch();

}  // namespace storage
