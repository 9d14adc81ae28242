// The commands the system would run through a shell (mount remounts, md5sum, cp -r, rm -r,
// the mount-table check, sync, flashrom), as typed calls that never start a shell. Paths are
// system paths, resolved under the data root; copy and remove use std::filesystem, MD5 comes
// from OpenSSL. On the host the remounts are logged no-ops (the card is a folder) and flashrom
// fails. Every call is logged (the newest LOG_LIMIT kept); a test can script the exit status of
// the next call of a kind. Calls come from any ordinary thread (and the engine thread for
// flashrom); each takes a lock.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class CommandKind {
    Mount,
    Md5sum,
    Copy,
    CopyRecursive,
    RemoveRecursive,
    MountCheck,
    Sync,
    Flashrom,
    Rename
};

struct CommandRecord {
    CommandKind kind;
    std::vector<std::string> args;  // as the command line would have had them
    int status;                     // the exit status returned
};

class CommandRunner {
  public:
    // mount -o <options> <device> <mountPoint>: logged, 0.
    int remount(std::string_view options, std::string_view device, std::string_view mountPoint);
    // md5sum <path>: the 32 lower-case hex digits, or "" when the file cannot be read.
    std::string md5sum(std::string_view path);
    // cp <from> <to>: one file; into <to> when it is a folder.
    int copy(std::string_view from, std::string_view to);
    // cp -r <from> <to>: into <to>/<name of from> when <to> is a folder, else as <to>.
    int copyRecursive(std::string_view from, std::string_view to);
    // rm -r <path>: 1 when nothing is there.
    int removeRecursive(std::string_view path);
    // cat /proc/mounts | grep <text>: 0 when a line of the data root's "/proc/mounts" contains
    // text, else 1.
    int mountCheck(std::string_view text);
    // sync: 0.
    int sync();
    // flashrom -w <image> -p <programmer>: no programmer on the host, 1.
    int flashrom(std::string_view image, std::string_view programmer);
    // mv <from> <to>: one rename (file or folder), replacing a file at <to>; 1 on failure.
    int rename(std::string_view from, std::string_view to);
    // cp <from> <to> into a file already open for writing (fd) at <to>, as a crash-safe replace
    // writes its temporary file: the whole file, with its mode.
    int copyInto(std::string_view from, int fd, std::string_view to);

    // The log keeps the newest LOG_LIMIT calls.
    static constexpr std::size_t LOG_LIMIT = 4096;

    // --- Test side ---
    std::vector<CommandRecord> log() const;
    void clearLog();
    // The next call of kind returns status without doing anything.
    void scriptStatus(CommandKind kind, int status);
    // The md5sum call after `skip` more of them returns digest instead of reading the file.
    void scriptDigest(std::string digest, int skip = 0);
    // After `calls` more calls of any kind but Mount and Md5sum, the next returns status without
    // doing anything: a failure injected at one chosen step of an operation.
    void scriptFailureAfter(int calls, int status);
    // The copy after `skip` more of them writes only the first `bytes` of its source and fails,
    // and every later call but a remount or md5sum fails without doing anything, as after a
    // power cut.
    void scriptPowerCut(std::size_t bytes, int skip = 0);
    void reset();

  private:
    bool takeScript(CommandKind kind, int& status);
    // Whether a scripted power cut ends this copy, and after how many bytes.
    bool takeCut(std::size_t& bytes);
    int record(CommandKind kind, std::vector<std::string> args, int status);
};

CommandRunner& commands();

}  // namespace platform
