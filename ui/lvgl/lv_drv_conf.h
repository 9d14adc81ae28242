// Display driver configuration for the board: the Linux framebuffer "/dev/fb0".
#ifndef LV_DRV_CONF_H
#define LV_DRV_CONF_H

#include "lv_conf.h"

#define USE_FBDEV 1
#define FBDEV_PATH "/dev/fb0"

#endif  // LV_DRV_CONF_H
