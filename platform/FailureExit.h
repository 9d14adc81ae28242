// How the process ends after a failure it cannot go on from: with status 1, and without the
// destructors of static objects or exit handlers, which would free what threads started
// before the failure still use.
#pragma once

namespace platform {

// Flushes standard output and error, then ends the process at once with the status.
[[noreturn]] void exitAfterFailure(int status);

// As perror(call), in one write: the call's name and the reason on standard error; then
// status 1.
[[noreturn]] void exitNamingCall(const char* call);

}  // namespace platform
