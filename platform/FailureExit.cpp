#include "platform/FailureExit.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

void exitAfterFailure(int status) {
    std::fflush(nullptr);
    ::_exit(status);
}

void exitNamingCall(const char* call) {
    const int error = errno;
    // One write, so a line another thread prints meanwhile cannot land inside it.
    char line[256];
    const int n = std::snprintf(line, sizeof line, "%s: %s\n", call, std::strerror(error));
    std::fflush(nullptr);
    if (n > 0) {
        const auto size = static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n)
                                                                    : sizeof line - 1;
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, size);
    }
    ::_exit(1);
}

}  // namespace platform
