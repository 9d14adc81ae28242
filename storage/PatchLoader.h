// Start-up fill of every patch slot: the initial patch, then the 256 library patches.
#pragma once

namespace storage {

class PatchManager;

inline constexpr const char* INITIAL_PATCH_FILE = "/usr/share/orvo/init.jvp";

// Loads the initial patch into slot 258 and the library into slots 0..255; a patch that
// cannot be used becomes a copy of slot 258. Returns 0.
int loadPatchLibrary(PatchManager& patches);

// Thread body of "load-patches-sother": names the thread, then loadPatchLibrary.
void* loadPatchesWorker(void* patchManager);

}  // namespace storage
