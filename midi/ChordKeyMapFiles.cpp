#include "midi/ChordKeyMapFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "platform/Folders.h"
#include "platform/RefusedFile.h"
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

// The first key whose chord cannot be (a count outside 0..8, an interval beyond an octave
// range of the keyboard), or -1.
int implausibleKey(const ChordKeyMap& map) {
    for (int key = 0; key < ChordKeyMap::KEYS; ++key) {
        const ChordEntry& e = map.entries_[static_cast<std::size_t>(key)];
        if (e.count_ < 0 || e.count_ > ChordEntry::MAX_INTERVALS) return key;
        for (int32_t i : e.intervals_)
            if (i < -MAX_INTERVAL || i > MAX_INTERVAL) return key;
    }
    return -1;
}

// Why the bytes are not a key-map file of ours; empty when they are one. Only whole files of
// the one version ever written are read, so a damaged file never half fills a map.
// fileSize is the size the file was found to have, of which size bytes were read.
std::string refusal(const std::uint8_t* bytes, std::size_t size, std::size_t fileSize,
                    ChordKeyMap& read) {
    const std::string whole = std::to_string(CHORD_FILE_BYTES);
    if (size == 0) return "empty";
    if (size > CHORD_FILE_BYTES) {
        return "too large (" + std::to_string(std::max(size, fileSize)) + " bytes, at most " +
               whole + ")";
    }
    std::int32_t version = 0;
    if (size >= sizeof version) std::memcpy(&version, bytes, sizeof version);
    if (size >= sizeof version && version != CHORD_FILE_VERSION) {
        return "of version " + std::to_string(version) + ", which this system does not read";
    }
    if (size < CHORD_FILE_BYTES) {
        return "truncated (" + std::to_string(size) + " bytes, a key map file has " + whole + ")";
    }
    std::memcpy(&read, bytes + sizeof version, sizeof read);
    if (const int key = implausibleKey(read); key >= 0) {
        return "holds a chord that cannot be played at key " + std::to_string(key);
    }
    return {};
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
    const std::string path = chordKeyMapPath(dir, index);
    const int fd = platform::openRootFile(path, O_RDONLY);
    if (fd < 0) {
        // No file is a map never saved and logs nothing.
        platform::logRefusedFile(
            path, errno == ENXIO || errno == ELOOP
                      ? std::string("not a regular file")
                      : std::string("cannot be opened (") + std::strerror(errno) + ")");
        return false;
    }
    // One byte past a whole file, so a longer one shows.
    std::array<std::uint8_t, CHORD_FILE_BYTES + 1> bytes{};
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const std::size_t got = regular ? readUpTo(fd, bytes.data(), bytes.size()) : 0;
    ::close(fd);
    auto read = std::make_unique<ChordKeyMap>();
    const std::string why =
        regular ? refusal(bytes.data(), got, static_cast<std::size_t>(info.st_size), *read)
                : "not a regular file";
    if (why.empty()) {
        map = *read;
        return true;
    }
    platform::logRefusedFile(path, why);
    return false;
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
