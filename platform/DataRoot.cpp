#include "platform/DataRoot.h"
#include "platform/BlockingReport.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace platform {
namespace {

std::mutex gRootMutex;
std::string gRoot;

std::string defaultRoot() {
    if (const char* env = std::getenv(DATA_ROOT_ENV); env && *env) return env;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/pylon-engine/root";
    return "/tmp/pylon-engine-root";
}

}  // namespace

std::string dataRoot() {
    reportBlocking("data root lock");
    std::lock_guard<std::mutex> lock(gRootMutex);
    if (gRoot.empty()) gRoot = defaultRoot();
    return gRoot;
}

void setDataRoot(std::string root) {
    reportBlocking("data root lock");
    std::lock_guard<std::mutex> lock(gRootMutex);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    gRoot = std::move(root);
}

std::string hostPath(std::string_view systemPath) {
    if (systemPath.empty() || systemPath.front() != '/') return std::string(systemPath);
    // Normalised first: ".." stops at "/", so no name climbs out of the root.
    const std::string normal = std::filesystem::path(systemPath).lexically_normal().string();
    const std::string root = dataRoot();
    if (root == "/") return normal;
    return root + normal;
}

}  // namespace platform
