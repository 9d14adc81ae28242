#include "platform/FailureExit.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

void exitAfterFailure(int status) {
    std::fflush(nullptr);
    ::_exit(status);
}

void exitNamingCall(const char* call) {
    std::perror(call);
    exitAfterFailure(1);
}

}  // namespace platform
