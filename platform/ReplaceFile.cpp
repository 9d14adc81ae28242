/*
 * Writes new contents to a freshly named temporary file in the target's folder, syncs and closes
 * it, and only then renames it over the target; a failure on the way unlinks it. The folder probe
 * goes through the same creation step, and the search finds temporaries by their name prefix so
 * that a caller can remove them. Paths come in as system paths and are turned into host paths
 * before files are opened, listed or unlinked here.
 */
#include "platform/ReplaceFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/Commands.h"
#include "platform/DataRoot.h"

namespace platform {
namespace {

// Names already taken (by a writer of another process, or planted) only send us on to another.
constexpr int MAX_NAME_TRIES = 64;

std::atomic<std::uint64_t> gSerial{0};

// A name nobody can foresee: random bits, and this process and a serial where the host gives
// none, so two writers of one process never draw the same one.
std::string freshSuffix() {
    std::uint64_t bits = 0;
    // GRND_NONBLOCK makes this fail rather than wait while the kernel's random pool is not ready;
    // the clock and the process id then stand in.
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        bits = static_cast<std::uint64_t>(now) ^ (static_cast<std::uint64_t>(getpid()) << 40);
    }
    // The multiplier is odd, so different serials give different products modulo 2^64, and equal
    // bits still end as different names.
    bits ^= gSerial.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull;
    static constexpr char HEX[] = "0123456789abcdef";
    std::string suffix(16, '0');
    for (char& c : suffix) {
        // Lowest four bits first: 0x1F comes out as "f1" and fourteen zeros.
        c = HEX[bits & 0xF];
        bits >>= 4;
    }
    return suffix;
}

// Keeps the slash so that a name can be appended directly: "/a/b" gives "/a/", a bare "b" gives an
// empty string.
std::string folderOf(std::string_view systemPath) {
    const std::size_t slash = systemPath.find_last_of('/');
    return slash == std::string_view::npos ? std::string()
                                           : std::string(systemPath.substr(0, slash + 1));
}

// Creates a temporary file of its own in the folder: its system path and an open descriptor.
int createTemporary(const std::string& folder, std::string& systemPath) {
    for (int i = 0; i < MAX_NAME_TRIES; ++i) {
        systemPath = folder + std::string(TEMPORARY_PREFIX) + freshSuffix();
        const std::string host = hostPath(systemPath, FinalLink::Keep);
        if (host.empty()) {
            errno = ELOOP;
            return -1;
        }
        const int fd =
            ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only EEXIST draws another name; any other error goes straight back to the caller.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool replaceFile(std::string_view systemPath, std::string_view bytes) {
    return replaceFileWith(systemPath,
                           [bytes](int fd, const std::string&) { return writeAll(fd, bytes); });
}

bool replaceFileWith(std::string_view systemPath,
                     const std::function<bool(int fd, const std::string& temporary)>& write) {
    std::string temporary;
    const int fd = createTemporary(folderOf(systemPath), temporary);
    if (fd < 0) return false;
    bool ok = write(fd, temporary);
    // Synced before the rename; otherwise a power cut could leave the target's name on contents
    // that never reached the disk. The callback must therefore leave the descriptor open.
    ok = ok && ::fsync(fd) == 0;
    // close stands first in the expression so that it runs even after a failed write.
    ok = (::close(fd) == 0) && ok;
    if (ok && commands().rename(temporary, systemPath) == 0) return true;
    removeTemporary(temporary);
    return false;
}

std::string writeProbe(std::string_view systemFolder) {
    std::string folder(systemFolder);
    if (folder.empty() || folder.back() != '/') folder += '/';
    std::string temporary;
    const int fd = createTemporary(folder, temporary);
    if (fd < 0) return std::strerror(errno);
    const bool written = writeAll(fd, "\n");
    // Saved here because close and unlink may overwrite errno.
    const int e = errno;
    ::close(fd);
    removeTemporary(temporary);
    return written ? std::string() : std::strerror(e);
}

std::vector<std::string> findTemporaries(std::string_view systemFolder) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    const std::string host = hostPath(systemFolder);
    if (host.empty()) return found;
    std::string system(systemFolder);
    while (system.size() > 1 && system.back() == '/') system.pop_back();
    std::error_code ec;
    // Links to folders are not entered: the walk stays in the folder it was given.
    fs::recursive_directory_iterator it(host, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code statError;
        // rfind at position 0 matches only the start of the name. symlink_status looks at a link
        // itself, so a link with the prefix is listed; a folder with it is not, though its
        // contents are still searched.
        if (name.rfind(TEMPORARY_PREFIX, 0) != 0 ||
            it->symlink_status(statError).type() == fs::file_type::directory)
            continue;
        found.push_back(system + "/" + it->path().lexically_relative(host).string());
    }
    return found;
}

bool removeTemporary(std::string_view systemPath) {
    const std::string host = hostPath(systemPath, FinalLink::Keep);
    return !host.empty() && ::unlink(host.c_str()) == 0;
}

}  // namespace platform
