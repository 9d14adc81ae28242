/*
 * Carries out file commands inside the process and reports each as an exit status, 0 for success,
 * plus a log entry with the equivalent command line. Paths are mapped to the data root before they
 * are used. Most commands first ask takeScript, and the two single-file copies ask takeCut before
 * it, so a test can replace the outcome; otherwise the real work runs and record stores the
 * result. The scripts, counters and log are globals under gMutex, which is not held during the
 * file work.
 */
#include "platform/Commands.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/BlockingReport.h"
#include "platform/DataRoot.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

std::mutex gMutex;
std::deque<CommandRecord> gLog;
std::vector<std::pair<CommandKind, int>> gScripts;
std::optional<std::string> gDigest;
// md5sum calls left before the scripted digest is returned.
int gDigestSkip = 0;
// Calls left before the injected failure; negative when none is scripted.
int gFailureCountdown = -1;
int gFailureStatus = 1;
// Copies left before the scripted power cut (negative when none), its bytes, and whether it
// came.
int gCutCountdown = -1;
std::size_t gCutBytes = 0;
// Once set, it stays set until reset, and takeScript then fails whatever is not a mount, as if the
// device had lost power.
bool gPowerCut = false;

std::string str(std::string_view s) {
    return std::string(s);
}

// Returns 32 lowercase hex digits, or an empty string when the file cannot be opened or read to
// its end. It hashes in blocks, so the file's size does not matter for memory.
std::string fileMd5(const std::string& hostFile) {
    std::FILE* f = std::fopen(hostFile.c_str(), "rb");
    if (!f) return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) == 1;
    std::array<unsigned char, 65536> buf;
    std::size_t n;
    while (ok && (n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
        ok = EVP_DigestUpdate(ctx.get(), buf.data(), n) == 1;
    // fread returns 0 both at the end and on an error; without this check a partly read file would
    // yield a plausible digest.
    ok = ok && !std::ferror(f);
    std::fclose(f);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return {};
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        // High half first: the byte 0xa7 gives "a7".
        out += HEX[md[i] >> 4];
        out += HEX[md[i] & 15];
    }
    return out;
}

// Whole contents of a regular file under the root; empty when it cannot be read.
std::string readRootFile(std::string_view systemPath) {
    const int fd = openRootFile(systemPath, O_RDONLY);
    if (fd < 0) return {};
    std::string text;
    char buf[4096];
    // Reads until nothing more comes instead of asking for the size, because files under /proc
    // report a size of 0.
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// Sends up to `limit` bytes of the open source file into fd; true when all of it went.
bool sendAll(int source, int fd, std::size_t limit) {
    struct stat st {};
    if (fstat(source, &st) != 0) return false;
    const auto size = static_cast<std::size_t>(st.st_size);
    // For a file of 1000 bytes, a limit of 300 sends 300 and returns false, while a limit of 1000
    // or more sends everything and returns true.
    std::size_t left = std::min(size, limit);
    while (left > 0) {
        const ssize_t n = ::sendfile(fd, source, nullptr, left);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 means the source ended before its recorded size, so the copy is
        // incomplete.
        if (n <= 0) return false;
        left -= static_cast<std::size_t>(n);
    }
    return limit >= size;
}

// The target of a copy: into the folder when `to` is one, as cp does.
fs::path copyTarget(const fs::path& from, const fs::path& to) {
    // With the error code, a target that does not exist simply counts as no folder instead of
    // throwing.
    std::error_code ec;
    return fs::is_directory(to, ec) ? to / from.filename() : to;
}

}  // namespace

CommandRunner& commands() {
    static CommandRunner runner;
    return runner;
}

// Returns true when the outcome is scripted and the caller must skip the real work. A power cut
// comes first, then the countdown, then the statuses queued for this kind. On false, status is
// untouched, so callers set their default beforehand.
bool CommandRunner::takeScript(CommandKind kind, int& status) {
    reportBlocking("command");
    std::lock_guard<std::mutex> lock(gMutex);
    if (gPowerCut && kind != CommandKind::Mount) {
        status = 1;
        return true;
    }
    if (kind != CommandKind::Mount && gFailureCountdown >= 0) {
        // A countdown of 2 lets two calls pass and fails the third; the decrement then leaves -1,
        // which disarms it.
        if (gFailureCountdown-- == 0) {
            status = gFailureStatus;
            return true;
        }
    }
    // Takes the oldest entry of this kind, so several statuses for one command are used in the
    // order they were scripted.
    for (auto it = gScripts.begin(); it != gScripts.end(); ++it) {
        if (it->first == kind) {
            status = it->second;
            gScripts.erase(it);
            return true;
        }
    }
    return false;
}

// Counts single-file copies only. With a skip of 1 the first copy runs normally and the second is
// cut; the counter then stands at -1, so the cut comes once.
bool CommandRunner::takeCut(std::size_t& bytes) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gCutCountdown < 0 || gCutCountdown-- > 0) return false;
    bytes = gCutBytes;
    gPowerCut = true;
    return true;
}

// Hands the status back so that callers can log and return in one statement.
int CommandRunner::record(CommandKind kind, std::vector<std::string> args, int status) {
    std::lock_guard<std::mutex> lock(gMutex);
    // The process runs for months: remounts and renames must not pile up.
    if (gLog.size() >= LOG_LIMIT) gLog.pop_front();
    gLog.push_back(CommandRecord{kind, std::move(args), status});
    return status;
}

// Mounts nothing: it logs the command and returns the scripted status, or 0 when there is none.
int CommandRunner::remount(std::string_view options, std::string_view device,
                           std::string_view mountPoint) {
    int status = 0;
    takeScript(CommandKind::Mount, status);
    return record(CommandKind::Mount, {"mount", "-o", str(options), str(device), str(mountPoint)},
                  status);
}

std::string CommandRunner::md5sum(std::string_view path) {
    std::optional<std::string> scripted;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // The swap empties gDigest, so the scripted digest is used once. With a skip of 1, the
        // first call hashes the real file and the second gets the script.
        if (gDigest && gDigestSkip-- <= 0) scripted.swap(gDigest);
    }
    const std::string digest = scripted ? *scripted : fileMd5(hostPath(path));
    record(CommandKind::Md5sum, {"md5sum", str(path)}, digest.empty() ? 1 : 0);
    return digest;
}

int CommandRunner::copy(std::string_view from, std::string_view to) {
    int status = 0;
    std::size_t cut = 0;
    // Must come before takeScript: a cut still writes its first bytes, leaving a truncated target
    // behind as a real power loss could, whereas a scripted failure writes nothing.
    if (takeCut(cut)) {
        const fs::path src = hostPath(from);
        const fs::path target = copyTarget(src, hostPath(to));
        const int source = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (source >= 0 && fd >= 0) sendAll(source, fd, cut);
        if (source >= 0) ::close(source);
        if (fd >= 0) ::close(fd);
        status = 1;
    } else if (!takeScript(CommandKind::Copy, status)) {
        const fs::path src = hostPath(from);
        std::error_code ec;
        // Only a regular file is copied, as with cp without -r; the short-circuit keeps copy_file
        // from running on anything else.
        status =
            fs::is_regular_file(src, ec) && fs::copy_file(src, copyTarget(src, hostPath(to)),
                                                          fs::copy_options::overwrite_existing, ec)
                ? 0
                : 1;
    }
    return record(CommandKind::Copy, {"cp", str(from), str(to)}, status);
}

int CommandRunner::copyRecursive(std::string_view from, std::string_view to) {
    int status = 0;
    if (!takeScript(CommandKind::CopyRecursive, status)) {
        const fs::path src = hostPath(from);
        std::error_code ec;
        status = 1;
        if (fs::exists(src, ec)) {
            // If the target folder exists, the source lands inside it under its own name. Symbolic
            // links within the tree are left out.
            fs::copy(src, copyTarget(src, hostPath(to)),
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                         fs::copy_options::skip_symlinks,
                     ec);
            status = ec ? 1 : 0;
        }
    }
    return record(CommandKind::CopyRecursive, {"cp", "-r", str(from), str(to)}, status);
}

int CommandRunner::removeRecursive(std::string_view path) {
    int status = 0;
    if (!takeScript(CommandKind::RemoveRecursive, status)) {
        std::error_code ec;
        // Never the whole data root, whatever the path says.
        const fs::path normal = fs::path(path).lexically_normal();
        // The path is normalized first so that detours are seen too: "/a/.." becomes "/" and is
        // refused.
        if (normal.empty() || normal == "/" || normal.relative_path().empty()) {
            return record(CommandKind::RemoveRecursive, {"rm", "-r", str(path)}, 1);
        }
        // A link at the name goes itself; what it points at stays.
        const std::string host = hostPath(path, FinalLink::Keep);
        if (host.empty() || host == dataRoot())
            return record(CommandKind::RemoveRecursive, {"rm", "-r", str(path)}, 1);
        // remove_all returns 0 when nothing was there, which counts as a failure here, as for rm
        // without -f.
        const auto removed = fs::remove_all(host, ec);
        status = (ec || removed == 0 || removed == static_cast<std::uintmax_t>(-1)) ? 1 : 0;
    }
    return record(CommandKind::RemoveRecursive, {"rm", "-r", str(path)}, status);
}

// Succeeds when some line of the mount table contains the text anywhere, so a short text can match
// an unrelated mount, and an empty one matches the first line.
int CommandRunner::mountCheck(std::string_view text) {
    int status = 1;
    if (!takeScript(CommandKind::MountCheck, status)) {
        std::istringstream mounts(readRootFile("/proc/mounts"));
        std::string line;
        while (status != 0 && std::getline(mounts, line))
            if (line.find(text) != std::string::npos) status = 0;
    }
    return record(CommandKind::MountCheck, {"cat", "/proc/mounts", "|", "grep", str(text)}, status);
}

int CommandRunner::sync() {
    int status = 0;
    if (!takeScript(CommandKind::Sync, status)) ::sync();
    return record(CommandKind::Sync, {"sync"}, status);
}

// Writes no flash: the status is 1 unless a test has scripted another.
int CommandRunner::flashrom(std::string_view image, std::string_view programmer) {
    int status = 1;
    takeScript(CommandKind::Flashrom, status);
    return record(CommandKind::Flashrom, {"flashrom", "-w", str(image), "-p", str(programmer)},
                  status);
}

// An existing file at the target is replaced in one step. Unlike mv, it does not fall back to
// copying, so both paths must be on the same filesystem.
int CommandRunner::rename(std::string_view from, std::string_view to) {
    int status = 0;
    if (!takeScript(CommandKind::Rename, status)) {
        std::error_code ec;
        fs::rename(hostPath(from), hostPath(to), ec);
        status = ec ? 1 : 0;
    }
    return record(CommandKind::Rename, {"mv", str(from), str(to)}, status);
}

// Writes through the caller's descriptor, from its current position, and leaves it open. The name
// in `to` serves only for the log.
int CommandRunner::copyInto(std::string_view from, int fd, std::string_view to) {
    int status = 0;
    std::size_t cut = 0;
    const bool cutShort = takeCut(cut);
    // After a cut, takeScript must not be asked: gPowerCut is already set, so it would report
    // failure before the partial bytes were written.
    if (cutShort || !takeScript(CommandKind::Copy, status)) {
        const int source = openRootFile(from, O_RDONLY);
        struct stat st {};
        // The order matters: st is read only after fstat has filled it, and the permissions are
        // set before any data is sent. The mask drops the set-user-ID, set-group-ID and sticky
        // bits.
        const bool ok = source >= 0 && fstat(source, &st) == 0 && S_ISREG(st.st_mode) &&
                        ::fchmod(fd, st.st_mode & 0777) == 0 &&
                        sendAll(source, fd, cutShort ? cut : SIZE_MAX);
        if (source >= 0) ::close(source);
        status = ok && !cutShort ? 0 : 1;
    }
    return record(CommandKind::Copy, {"cp", str(from), str(to)}, status);
}

std::vector<CommandRecord> CommandRunner::log() const {
    std::lock_guard<std::mutex> lock(gMutex);
    return {gLog.begin(), gLog.end()};
}

void CommandRunner::clearLog() {
    std::lock_guard<std::mutex> lock(gMutex);
    gLog.clear();
}

void CommandRunner::scriptStatus(CommandKind kind, int status) {
    std::lock_guard<std::mutex> lock(gMutex);
    gScripts.emplace_back(kind, status);
}

void CommandRunner::scriptDigest(std::string digest, int skip) {
    std::lock_guard<std::mutex> lock(gMutex);
    gDigest = std::move(digest);
    gDigestSkip = skip;
}

// A value of 0 fails the very next command that is not a mount; a negative one disarms the
// countdown.
void CommandRunner::scriptFailureAfter(int calls, int status) {
    std::lock_guard<std::mutex> lock(gMutex);
    gFailureCountdown = calls;
    gFailureStatus = status;
}

// Takes effect at the copy after `skip` others, which writes at most `bytes` bytes.
void CommandRunner::scriptPowerCut(std::size_t bytes, int skip) {
    std::lock_guard<std::mutex> lock(gMutex);
    gCutCountdown = skip;
    gCutBytes = bytes;
}

// gCutBytes and gFailureStatus can keep their values, since they are read only once their
// countdowns are armed again.
void CommandRunner::reset() {
    std::lock_guard<std::mutex> lock(gMutex);
    gFailureCountdown = -1;
    gCutCountdown = -1;
    gPowerCut = false;
    gLog.clear();
    gScripts.clear();
    gDigest.reset();
    gDigestSkip = 0;
}

}  // namespace platform
