#include "platform/Random.h"

#include <cstdio>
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

// The data root may hold a "dev/urandom" file (tests); otherwise the host's own device.
bool readDevice(void* buf, std::size_t n) {
    std::FILE* f = std::fopen(hostPath("/dev/urandom").c_str(), "rb");
    if (!f) f = std::fopen("/dev/urandom", "rb");
    if (!f) return false;
    bool ok = std::fread(buf, 1, n, f) == n;
    std::fclose(f);
    return ok;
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
