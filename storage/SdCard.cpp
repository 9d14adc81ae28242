#include "storage/SdCard.h"

#include <mutex>

#include "platform/Commands.h"

namespace storage {
namespace {

constexpr const char* WRITABLE_OPTIONS =
    "remount,sync,noatime,nodiratime,noexec,nodev,errors=continue";
constexpr const char* READ_ONLY_OPTIONS =
    "remount,ro,sync,noatime,nodiratime,noexec,nodev,errors=continue";

std::mutex gMutex;
int gOpenBrackets = 0;

}  // namespace

// The remount results are not acted on: a card that stays read-only shows up as a failed write.
SdWriteBracket::SdWriteBracket() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gOpenBrackets++ == 0) {
        platform::commands().remount(WRITABLE_OPTIONS, SD_DEVICE, SD_MOUNT_POINT);
    }
}

SdWriteBracket::~SdWriteBracket() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (--gOpenBrackets == 0) {
        platform::commands().remount(READ_ONLY_OPTIONS, SD_DEVICE, SD_MOUNT_POINT);
    }
}

}  // namespace storage
