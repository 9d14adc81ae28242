// Maps the system's absolute paths ("/mnt/sd", "/dev/rtp1", ...) into one private host directory
// so that host runs and tests never touch the real system.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Environment variable naming the root directory.
inline constexpr const char* DATA_ROOT_ENV = "PYLON_ROOT";

// The current root: set by setDataRoot, else $PYLON_ROOT, else ~/.local/share/pylon-engine/root
// (the home folder from $HOME, else from the user database), else /tmp/pylon-engine-<uid>.
// A copy, so a setDataRoot from another thread never changes a string a caller still reads.
std::string dataRoot();

// Replaces the root (tests use a fresh temporary directory each).
void setDataRoot(std::string root);

// Run at every start: creates the root and its "dev" folder owner-only (0700) where missing,
// then refuses either when it is not a folder, belongs to another user or is writable by group
// or others ("dev" must not be a link). Every folder and link on the way to the root is checked
// as well, before anything is made there: refused when a folder on it belongs to another user
// than root, or is writable by group or others without the sticky bit, or when a link on it
// sits in a folder anyone but its owner and root can write. Empty when the root is fit for
// use, else the reason, naming the folder or link.
std::string prepareDataRoot();

// Takes the one instance's hold on the root, kept until the process ends: an exclusive flock
// of the root folder itself, so nothing is made there. Where the file system cannot lock a
// folder so (NFS, ENOLCK, EOPNOTSUPP), the lock file LOCK_FILE in the root instead, opened
// read-write (created owner-only and exclusively, or an owner-only file of ours already there;
// never through a link). Run right after prepareDataRoot, before anything reads or changes the
// root. InUse only when another holder has it; else problem names what failed.
enum class RootLock { Held, InUse, Failed };
RootLock lockDataRoot(std::string& problem);
inline constexpr const char* LOCK_FILE = ".pylon-lock";

// Test seam: the flock(2) the root's lock calls, for the folder and then the lock file;
// nullptr puts flock back.
using LockCall = int (*)(int fd, int operation);
void setLockCallForTest(LockCall call);

// Whether the root and its "dev" folder take new files (a temporary file of its own is made in
// each and removed): empty when they do, else the folder and why not. Run once the root is
// held, before the start-up writes anything there.
std::string writableRootProblem();

// Whether the last name of a path may be a link that is followed.
enum class FinalLink { Follow, Keep };

// The host path of a system path: "/mnt/sd/x" becomes "<root>/mnt/sd/x". ".." never climbs out
// of the root ("/mnt/sd/../../../etc" is "<root>/etc"), and links inside the root resolve as if
// the root were "/": a link "mnt/sd" -> "/elsewhere" leads to "<root>/elsewhere". With Keep the
// last name is left as it is (removing a link removes the link). Empty when the links do not
// resolve (a loop). A relative path is returned unchanged.
std::string hostPath(std::string_view systemPath, FinalLink last = FinalLink::Follow);

// open(2) of a file under the root that never follows a link at its last name and never
// blocks: a FIFO, socket or anything but a regular file or character device is refused with
// ENXIO. Flags are the access mode and O_CREAT-style flags; O_NOFOLLOW, O_NONBLOCK and
// O_CLOEXEC are added. -1 with errno on failure (ENOENT when nothing is there).
int openRootFile(std::string_view systemPath, int flags);

}  // namespace platform
