// Where the player tests run. Each takes tens of seconds under the thread sanitizer, so there a
// representative set runs, each test as its own CTest entry (tests/app/CMakeLists.txt) that sets
// PYLON_TSAN_PLAYER; the plain and address-sanitizer builds run them all.
#pragma once

#include <cstdlib>

#include "tests/support/Sanitizers.h"

namespace testsupport {

inline bool playerRunsHere() {
    return !THREAD_SANITIZED || std::getenv("PYLON_TSAN_PLAYER") != nullptr;
}

inline constexpr const char* PLAYER_SKIPPED =
    "runs in the plain and address-sanitizer builds; under the thread sanitizer a "
    "representative set of player tests runs, each as its own CTest entry";

}  // namespace testsupport
