#include "app/LeftoverFiles.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "midi/ChordKeyMapFiles.h"
#include "platform/ReplaceFile.h"
#include "storage/SdCard.h"

namespace app {
namespace {

// The SD card's library (patches, sequences, banks, chord maps) and firmware image, the data
// partition (settings, calibration, tuning), a stick's chord maps, the screenshot's folder and,
// on the host, the system's files it installs (the initial patch).
constexpr std::array<const char*, 6> WRITTEN_FOLDERS = {"/mnt/sd/library", "/mnt/sd/firmware",
                                                        "/mnt/nv_data",    USB_CHORD_DIR,
                                                        "/run/pylon",      "/usr/share/orvo"};

bool onCard(const std::string& systemPath) {
    return systemPath.rfind(std::string(storage::SD_MOUNT_POINT) + "/", 0) == 0;
}

}  // namespace

void removeLeftoverTemporaries() {
    std::vector<std::string> leftovers;
    for (const char* folder : WRITTEN_FOLDERS) {
        for (std::string& path : platform::findTemporaries(folder)) leftovers.push_back(path);
    }
    // The card is remounted writable only when there is something on it to remove.
    std::optional<storage::SdWriteBracket> writable;
    for (const std::string& path : leftovers) {
        if (onCard(path) && !writable) writable.emplace();
        platform::removeTemporary(path);
    }
}

}  // namespace app
