// Remounts of the SD card around library writes, shared by every library of the process.
#pragma once

namespace storage {

inline constexpr const char* SD_DEVICE = "/dev/mmcblk0p1";
inline constexpr const char* SD_MOUNT_POINT = "/mnt/sd";

// Keeps the card writable for its lifetime. The first bracket in the process remounts it
// read-write and the last one to end remounts it read-only, so one library's read-only
// remount never lands in the middle of another library's write.
class SdWriteBracket {
  public:
    SdWriteBracket();
    ~SdWriteBracket();
    SdWriteBracket(const SdWriteBracket&) = delete;
    SdWriteBracket& operator=(const SdWriteBracket&) = delete;
};

}  // namespace storage
