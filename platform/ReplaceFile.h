// Replacing a file under the data root whole: a kill or power cut at any moment leaves either
// the old file or the new one, and two writers in one folder never share a temporary file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Every temporary file replaceFile makes starts with this; nothing else the system writes does,
// so the clean-up after a crash removes only these.
inline constexpr std::string_view TEMPORARY_PREFIX = ".pylon-write-";

// Writes bytes to a temporary file of its own beside the system path (a fresh name, created
// exclusively and owner-only, never opening anything already there), flushes it to the disk
// and renames it over the target through the command runner. False when any step failed; the
// target is then untouched and the temporary file gone.
bool replaceFile(std::string_view systemPath, std::string_view bytes);

// The same with the contents written by `write` into the open temporary file (its descriptor
// and system path); false from it abandons the replace.
bool replaceFileWith(std::string_view systemPath,
                     const std::function<bool(int fd, const std::string& temporary)>& write);

// Whether files can be made in a folder: a temporary file of its own is created there, written
// and removed. Empty when that worked, else why not.
std::string writeProbe(std::string_view systemFolder);

// The temporary files (system paths) that writes ended before their rename left in a folder or
// the folders below it. Links are never followed.
std::vector<std::string> findTemporaries(std::string_view systemFolder);

// Removes one such file (the name itself, never what a link there points at); false if it
// could not be removed.
bool removeTemporary(std::string_view systemPath);

}  // namespace platform
