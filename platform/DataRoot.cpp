#include "platform/DataRoot.h"
#include "platform/BlockingReport.h"
#include "platform/Folders.h"
#include "platform/ReplaceFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr int MAX_LINKS = 40;  // as the kernel's own limit

std::mutex gRootMutex;
std::atomic<LockCall> gLockCall{&::flock};
std::string gRoot;

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir && std::string(found->pw_dir) != "/")
        return found->pw_dir;
    return {};
}

std::string defaultRoot() {
    if (const char* env = std::getenv(DATA_ROOT_ENV); env && *env) return env;
    if (const std::string home = homeFolder(); !home.empty())
        return home + "/.local/share/pylon-engine/root";
    // Anyone may create this name first; prepareDataRoot refuses it then.
    return "/tmp/pylon-engine-" + std::to_string(geteuid());
}

std::string trimmed(std::string root) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// Names of a path, in order, without empty ones.
std::deque<std::string> namesOf(std::string_view path) {
    std::deque<std::string> names;
    std::size_t i = 0;
    while (i < path.size()) {
        const std::size_t end = std::min(path.find('/', i), path.size());
        if (end > i) names.emplace_back(path.substr(i, end - i));
        i = end + 1;
    }
    return names;
}

// Resolves names under root one by one, reading each link and following it inside root.
std::string resolveUnder(const std::string& root, std::string_view normal, FinalLink last) {
    std::deque<std::string> pending = namesOf(normal);
    std::string resolved = root;
    int links = 0;
    bool exists = true;  // below a missing name nothing can be a link
    while (!pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            if (resolved.size() > root.size()) resolved.erase(resolved.rfind('/'));
            continue;
        }
        std::string candidate = resolved + "/" + name;
        struct stat st {};
        const bool keep = last == FinalLink::Keep && pending.empty();
        if (exists && !keep && lstat(candidate.c_str(), &st) != 0) exists = false;
        if (!exists || keep || !S_ISLNK(st.st_mode)) {
            resolved = std::move(candidate);
            continue;
        }
        if (++links > MAX_LINKS) return {};
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = readlink(candidate.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return {};
        target.resize(static_cast<std::size_t>(n));
        if (target.front() == '/') resolved = root;
        std::deque<std::string> more = namesOf(target);
        pending.insert(pending.begin(), more.begin(), more.end());
    }
    return resolved;
}

// Why a folder is unfit, or empty.
std::string folderProblem(const std::string& path, bool followLink) {
    struct stat st {};
    if ((followLink ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0)
        return path + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return path + ": not a folder";
    if (st.st_uid != geteuid()) return path + ": owned by another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return path + ": writable by group or others";
    return {};
}

// Whether a user other than root and us can change what the folder holds: its owner, or
// anyone when group or others may write it. With sticky, a sticky folder (as /tmp) only lets
// others add names of their own, which is harmless for a folder passed through.
bool othersCanChange(const struct stat& st, bool stickyHolds) {
    if (st.st_uid != 0 && st.st_uid != geteuid()) return true;
    if (!(st.st_mode & (S_IWGRP | S_IWOTH))) return false;
    return !(stickyHolds && (st.st_mode & S_ISVTX));
}

// Walks the root's path from "/" as the kernel does, links included, and refuses it when
// another user could change a folder on it or swap a link on it for one of their own.
std::string pathProblem(const std::string& root) {
    std::deque<std::string> pending = namesOf(root);
    std::string resolved = "/";
    struct stat st {};
    if (lstat("/", &st) != 0 || othersCanChange(st, true))
        return "/: writable or owned by another user";
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            resolved = std::filesystem::path(resolved).parent_path().string();
            continue;
        }
        const std::string candidate = (resolved == "/" ? "" : resolved) + "/" + name;
        if (lstat(candidate.c_str(), &st) != 0) return candidate + ": " + std::strerror(errno);
        if (S_ISDIR(st.st_mode)) {
            if (st.st_uid != 0 && st.st_uid != geteuid())
                return candidate + ": owned by another user";
            if (othersCanChange(st, true)) return candidate + ": writable by group or others";
            resolved = candidate;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) return candidate + ": not a folder";
        // A link can only be replaced through its folder: that must be ours or root's alone.
        struct stat folder {};
        if (lstat(resolved.c_str(), &folder) != 0 || othersCanChange(folder, false))
            return candidate + ": a link in a folder others can write (" + resolved + ")";
        if (++links > MAX_LINKS) return candidate + ": too many links";
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = readlink(candidate.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return candidate + ": unreadable link";
        target.resize(static_cast<std::size_t>(n));
        if (target.front() == '/') resolved = "/";
        std::deque<std::string> more = namesOf(target);
        pending.insert(pending.begin(), more.begin(), more.end());
    }
    return {};
}

}  // namespace

std::string dataRoot() {
    reportBlocking("data root lock");
    std::lock_guard<std::mutex> lock(gRootMutex);
    if (gRoot.empty()) gRoot = trimmed(defaultRoot());
    return gRoot;
}

void setDataRoot(std::string root) {
    reportBlocking("data root lock");
    std::lock_guard<std::mutex> lock(gRootMutex);
    gRoot = trimmed(std::move(root));
}

std::string prepareDataRoot() {
    const std::string root = dataRoot();
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(root, ec).string();
    if (ec) return root + ": " + ec.message();
    // Nothing is made on a path another user could change: the part already there first.
    std::string existing = absolute;
    struct stat st {};
    while (existing.size() > 1 && lstat(existing.c_str(), &st) != 0)
        existing = std::filesystem::path(existing).parent_path().string();
    if (std::string p = pathProblem(existing); !p.empty()) return p;
    if (root != "/") {
        const std::string parent = std::filesystem::path(root).parent_path().string();
        if (!parent.empty()) makeFolders(parent);
        // Created owner-only; an existing folder keeps its mode and is checked below.
        mkdir(root.c_str(), 0700);
        mkdir((root + "/dev").c_str(), 0700);
    }
    // The root may be reached through links the user chose; "dev" inside it may not.
    if (std::string p = pathProblem(absolute); !p.empty()) return p;
    if (std::string p = folderProblem(root, true); !p.empty()) return p;
    return folderProblem(root == "/" ? "/dev" : root + "/dev", false);
}

void setLockCallForTest(LockCall call) {
    gLockCall.store(call != nullptr ? call : &::flock);
}

RootLock lockDataRoot(std::string& problem) {
    const std::string root = dataRoot();
    const LockCall lock = gLockCall.load();
    // Never closed: the hold ends with the process, however it ends.
    const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        problem = root + ": " + std::strerror(errno);
        return RootLock::Failed;
    }
    if (lock(folder, LOCK_EX | LOCK_NB) == 0) return RootLock::Held;
    const int folderError = errno;
    ::close(folder);
    if (folderError == EWOULDBLOCK) {
        problem = root + ": another instance runs on it";
        return RootLock::InUse;
    }
    // A lock the file system can hold: a record lock needs a file open for writing.
    const std::string file = root + "/" + LOCK_FILE;
    std::string fileError;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST)
        fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        fileError = std::strerror(errno);
    } else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
               (st.st_mode & 077) != 0 || st.st_nlink != 1) {
        fileError = "not an owner-only file of this user";
    } else if (lock(fd, LOCK_EX | LOCK_NB) == 0) {
        return RootLock::Held;
    } else if (errno == EWOULDBLOCK) {
        ::close(fd);
        problem = root + ": another instance runs on it";
        return RootLock::InUse;
    } else {
        fileError = std::strerror(errno);
    }
    if (fd >= 0) ::close(fd);
    problem = root + ": cannot be locked (the folder: " + std::strerror(folderError) +
              "; the lock file " + file + ": " + fileError + ")";
    return RootLock::Failed;
}

std::string writableRootProblem() {
    for (const char* folder : {"/", "/dev"}) {
        if (const std::string why = writeProbe(folder); !why.empty())
            return hostPath(folder) + ": cannot be written (" + why + ")";
    }
    return {};
}

std::string hostPath(std::string_view systemPath, FinalLink last) {
    if (systemPath.empty() || systemPath.front() != '/') return std::string(systemPath);
    // Normalised first: ".." stops at "/", so no name climbs out of the root.
    const std::string normal = std::filesystem::path(systemPath).lexically_normal().string();
    const std::string root = dataRoot();
    if (root == "/") return normal;
    return resolveUnder(root, normal, last);
}

int openRootFile(std::string_view systemPath, int flags) {
    const std::string host = hostPath(systemPath);
    if (host.empty()) {
        errno = ELOOP;
        return -1;
    }
    const int fd = ::open(host.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    return fd;
}

}  // namespace platform
