// Graphics library configuration: 8-bit colour on the 256 x 64 display, time from the UI tick,
// the POSIX file system on drive S. Anything not set here keeps the library's default.
#ifndef LV_CONF_H
#define LV_CONF_H

#include <stdint.h>

// One byte a pixel (3 bits red, 3 green, 2 blue), written to the framebuffer unchanged.
#define LV_COLOR_DEPTH 8
#define LV_COLOR_CHROMA_KEY lv_color_hex(0x00ff00)

// The library's own pool: screens are built once and live for the process. The screens with
// their own objects (the step page alone has some 350, the arrangement page's two lists of 256
// rows about 1 MB) left 512 KB all but full.
#define LV_MEM_CUSTOM 0
#define LV_MEM_SIZE (4U * 1024U * 1024U)

#define LV_DISP_DEF_REFR_PERIOD 30
#define LV_INDEV_DEF_READ_PERIOD 30
#define LV_DPI_DEF 130

// Milliseconds come from the UI's tick, so tests on virtual time drive the timers.
#define LV_TICK_CUSTOM 1
#define LV_TICK_CUSTOM_INCLUDE "ui/lvgl/UiTick.h"
#define LV_TICK_CUSTOM_SYS_TIME_EXPR (uiTickMs())

#define LV_USE_LOG 0
#define LV_USE_ASSERT_NULL 1
#define LV_USE_ASSERT_MALLOC 1
// A failed check ends the process loudly instead of spinning for ever with the display frozen.
#define LV_ASSERT_HANDLER_INCLUDE <stdlib.h>
#define LV_ASSERT_HANDLER abort();
#define LV_USE_USER_DATA 1
#define LV_SPRINTF_CUSTOM 0
#define LV_SPRINTF_USE_FLOAT 0

#define LV_FONT_MONTSERRAT_14 1
#define LV_FONT_DEFAULT &lv_font_montserrat_14

#define LV_USE_THEME_DEFAULT 1
#define LV_THEME_DEFAULT_DARK 0
#define LV_THEME_DEFAULT_GROW 1
#define LV_THEME_DEFAULT_TRANSITION_TIME 80

// Drive S is the SD card. The prefix is empty: callers pass paths already resolved through the
// data root, which is "/" on the board and a private folder on a development machine.
#define LV_USE_FS_POSIX 1
#define LV_FS_POSIX_LETTER 'S'
#define LV_FS_POSIX_PATH ""
#define LV_FS_POSIX_CACHE_SIZE 0

#endif  // LV_CONF_H
