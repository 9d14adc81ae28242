// On the board the framebuffer driver writes "/dev/fb0"; on the host the flush goes into the
// host layer's framebuffer, which tests and the host run can save as PNG.
#include "ui/UiDisplay.h"

#include "platform/Framebuffer.h"

namespace ui {
namespace {

constexpr int BUFFER_PIXELS = DISPLAY_WIDTH * DISPLAY_HEIGHT;  // 16384: the whole screen

lv_color_t drawBuffer1[BUFFER_PIXELS];
lv_color_t drawBuffer2[BUFFER_PIXELS];
lv_disp_draw_buf_t drawBuffers;
lv_disp_drv_t displayDriver;
lv_disp_t* display = nullptr;

void flushToFramebuffer(lv_disp_drv_t* driver, const lv_area_t* area, lv_color_t* colours) {
    auto& fb = platform::framebuffer();
    for (int y = area->y1; y <= area->y2; ++y)
        for (int x = area->x1; x <= area->x2; ++x) fb.setPixel(x, y, (colours++)->full);
    lv_disp_flush_ready(driver);
}

}  // namespace

lv_disp_t* initDisplay() {
    if (!lv_is_initialized()) lv_init();
    if (display) return display;
    lv_disp_draw_buf_init(&drawBuffers, drawBuffer1, drawBuffer2, BUFFER_PIXELS);
    lv_disp_drv_init(&displayDriver);
    displayDriver.hor_res = DISPLAY_WIDTH;
    displayDriver.ver_res = DISPLAY_HEIGHT;
    displayDriver.flush_cb = flushToFramebuffer;
    displayDriver.draw_buf = &drawBuffers;
    display = lv_disp_drv_register(&displayDriver);
    return display;
}

void refreshDisplayNow() {
    lv_refr_now(display);
}

}  // namespace ui
