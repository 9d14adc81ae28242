/*
 * Fills buffers with random bytes from a device file, or from a byte script or a forced failure
 * that a test has set. The mode, the script and the position in it are shared by the whole
 * process; one mutex guards them and stays held through a device read, so reads run one at a time.
 */
#include "platform/Random.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/BlockingReport.h"
#include "platform/DataRoot.h"

namespace platform {
namespace {

enum class Mode { Real, Script, Fail };

std::mutex gMutex;
Mode gMode = Mode::Real;
std::vector<std::uint8_t> gScript;
std::size_t gPos = 0;

// The data root may hold a "dev/urandom" file (tests); otherwise the host's own device. A
// link or FIFO planted there is refused rather than followed or waited on.
bool readDevice(void* buf, std::size_t n) {
    int fd = openRootFile("/dev/urandom", O_RDONLY);
    // Only a missing file falls back to the host's device; any other error fails the read.
    if (fd < 0 && errno == ENOENT) fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    auto* out = static_cast<std::uint8_t*>(buf);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, out + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    return got == n;
}

}  // namespace

bool readRandomBytes(void* buf, std::size_t n) {
    reportBlocking("file read");
    std::lock_guard<std::mutex> lock(gMutex);
    switch (gMode) {
        case Mode::Real:
            return readDevice(buf, n);
        case Mode::Fail:
            return false;
        case Mode::Script:
            // All or nothing: with 3 bytes left, a request for 4 fails and uses none, so a later
            // one for 3 succeeds. gPos never passes the script's end, so the subtraction cannot
            // wrap.
            if (gScript.size() - gPos < n) return false;
            std::memcpy(buf, gScript.data() + gPos, n);
            gPos += n;
            return true;
    }
    return false;
}

void scriptRandomBytes(std::vector<std::uint8_t> script) {
    std::lock_guard<std::mutex> lock(gMutex);
    gMode = Mode::Script;
    gScript = std::move(script);
    gPos = 0;
}

void failRandomBytes() {
    std::lock_guard<std::mutex> lock(gMutex);
    gMode = Mode::Fail;
}

void clearRandomScript() {
    std::lock_guard<std::mutex> lock(gMutex);
    gMode = Mode::Real;
    gScript.clear();
    gPos = 0;
}

}  // namespace platform
