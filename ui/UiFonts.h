// The display's six fixed-width bitmap fonts as graphics-library font objects.
#pragma once

#include <lvgl.h>

namespace ui {

extern const lv_font_t font11x20;
extern const lv_font_t font9x16;
extern const lv_font_t font7x11;
extern const lv_font_t font7x8a;
extern const lv_font_t font7x8b;  // the bold cut of font7x8a
extern const lv_font_t font4x6;

}  // namespace ui
