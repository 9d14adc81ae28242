// Maps the system's absolute paths ("/mnt/sd", "/dev/rtp1", ...) into one host directory so
// that host runs and tests never touch the real system.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Environment variable naming the root directory.
inline constexpr const char* DATA_ROOT_ENV = "PYLON_ROOT";

// The current root: set by setDataRoot, else $PYLON_ROOT, else ~/.local/share/pylon-engine/root.
// A copy, so a setDataRoot from another thread never changes a string a caller still reads.
std::string dataRoot();

// Replaces the root (tests use a fresh temporary directory each).
void setDataRoot(std::string root);

// The host path of a system path: "/mnt/sd/x" becomes "<root>/mnt/sd/x", normalised so that
// ".." never leaves the root ("/mnt/sd/../../../etc" is "<root>/etc"); a relative path is
// returned unchanged.
std::string hostPath(std::string_view systemPath);

}  // namespace platform
