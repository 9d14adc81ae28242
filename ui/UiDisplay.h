// Starts the graphics library on the 256 x 64 display: the library itself (once per process),
// two full-screen draw buffers and the display driver, whose flush writes the display's colour
// bytes unchanged into the framebuffer.
#pragma once

#include <lvgl.h>

namespace ui {

constexpr int DISPLAY_WIDTH = 256;
constexpr int DISPLAY_HEIGHT = 64;

// Safe to call again: the display is registered once and the same one is returned.
lv_disp_t* initDisplay();

// Draws everything that is due now (used by tests and before a screenshot).
void refreshDisplayNow();

}  // namespace ui
