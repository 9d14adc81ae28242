// Whether this test program runs under a sanitizer, for tests that scale their play down there.
#pragma once

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif

#if defined(__SANITIZE_THREAD__)
inline constexpr bool THREAD_SANITIZED = true;
#else
inline constexpr bool THREAD_SANITIZED = false;
#endif

// A count of rounds or periods: the full count in the plain build, a smaller one under a sanitizer,
// where the same code runs many times slower.
constexpr int scaledCount(int full, int sanitized) {
    return SANITIZED ? sanitized : full;
}

// A wait's limit in milliseconds: the full one in the plain and address-sanitizer builds, longer
// under the thread sanitizer, where the UI pump takes several times as long over a loop.
constexpr int scaledWait(int ms) {
    return THREAD_SANITIZED ? ms * 4 : ms;
}

// The limit of a wait for a condition that other threads bring about on wall time (the pump, the
// router, the listener): a loaded machine can hold those threads back for seconds, and a wait
// ends as soon as its condition holds, so a long limit costs nothing when the condition comes.
// A retried action that is given a short look each try keeps scaledWait instead.
constexpr int conditionWait(int ms) {
    constexpr int LEAST_MS = 15000;
    return scaledWait(ms * 4 > LEAST_MS ? ms * 4 : LEAST_MS);
}

}  // namespace testsupport
