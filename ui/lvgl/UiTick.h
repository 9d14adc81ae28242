// The user interface's millisecond tick, the graphics library's only time source.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Milliseconds of the system's monotonic clock (virtual time when a test installs one).
uint32_t uiTickMs(void);

#ifdef __cplusplus
}
#endif
