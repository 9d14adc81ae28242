// Random bytes for seeds and random names: "/dev/urandom" under the data root on the host, or a
// script of bytes (or a failure) set by a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Fills buf with n random bytes; false when the source cannot be read or runs short (buf may
// then hold some bytes of a partial read and must not be used).
bool readRandomBytes(void* buf, std::size_t n);

// Test control: later reads take their bytes from script, in order, and fail once it runs out.
void scriptRandomBytes(std::vector<std::uint8_t> script);
// Test control: every later read fails.
void failRandomBytes();
// Back to the real source.
void clearRandomScript();

}  // namespace platform
