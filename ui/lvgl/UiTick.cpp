// The tick reads the host layer's clock, so a virtual clock in a test drives the library's timers.
#include "ui/lvgl/UiTick.h"

#include <chrono>

#include "platform/Clock.h"

extern "C" uint32_t uiTickMs(void) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(platform::monotonicNow());
    return static_cast<uint32_t>(ms.count());  // wraps after 49 days, as the library expects
}
