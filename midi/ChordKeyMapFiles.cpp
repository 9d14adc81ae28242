#include "midi/ChordKeyMapFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "platform/Folders.h"
#include "platform/ReplaceFile.h"

namespace {
constexpr const char* SD_DEVICE = "/dev/mmcblk0p1";
constexpr const char* SD_MOUNT = "/mnt/sd";
constexpr const char* REMOUNT_RW = "remount,sync,noatime,nodiratime,noexec,nodev,errors=continue";
constexpr const char* REMOUNT_RO =
    "remount,ro,sync,noatime,nodiratime,noexec,nodev,errors=continue";
constexpr int MAX_INTERVAL = 127;

// Reads up to n bytes; the count read (short at the end of the file or on an error).
std::size_t readUpTo(int fd, void* buf, std::size_t n) {
    auto* p = static_cast<std::uint8_t*>(buf);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

bool plausible(const ChordKeyMap& map) {
    for (const ChordEntry& e : map.entries_) {
        if (e.count_ < 0 || e.count_ > ChordEntry::MAX_INTERVALS) return false;
        for (int32_t i : e.intervals_)
            if (i < -MAX_INTERVAL || i > MAX_INTERVAL) return false;
    }
    return true;
}
}  // namespace

std::string chordDirectory() {
    std::error_code ec;
    if (std::filesystem::is_directory(platform::hostPath(USB_CHORD_DIR), ec)) return USB_CHORD_DIR;
    return SD_CHORD_DIR;
}

// The folder holds the user's own maps: writable by the owner only, whatever the umask.
void ensureChordDir(const std::string& dir) {
    platform::makeFolders(platform::hostPath(dir));
}

std::string chordKeyMapPath(const std::string& dir, int index) {
    return dir + "/keymap" + std::to_string(index + 1) + ".jvc";
}

bool loadChordKeyMap(const std::string& dir, int index, ChordKeyMap& map) {
    ensureChordDir(dir);
    const int fd = platform::openRootFile(chordKeyMapPath(dir, index), O_RDONLY);
    if (fd < 0) return false;
    std::int32_t version = 0;
    // A short file fills the map as far as it reaches; the rest keeps what the map held.
    ChordKeyMap read = map;
    const bool hasVersion = readUpTo(fd, &version, sizeof version) == sizeof version;
    const bool usable = hasVersion && version >= 0 && version < 2;
    if (usable) readUpTo(fd, &read, sizeof read);
    ::close(fd);
    if (!usable || !plausible(read)) return false;
    map = read;
    return true;
}

bool saveChordKeyMap(const std::string& dir, int index, const ChordKeyMap& map) {
    platform::CommandRunner& run = platform::commands();
    run.remount(REMOUNT_RW, SD_DEVICE, SD_MOUNT);
    ensureChordDir(dir);
    std::string bytes(sizeof(std::int32_t) + sizeof map, '\0');
    const std::int32_t version = CHORD_FILE_VERSION;
    std::memcpy(bytes.data(), &version, sizeof version);
    std::memcpy(bytes.data() + sizeof version, &map, sizeof map);
    const bool ok = platform::replaceFile(chordKeyMapPath(dir, index), bytes);
    run.remount(REMOUNT_RO, SD_DEVICE, SD_MOUNT);
    return ok;
}
