// The graphics library as built here: 8-bit colour, our tick, a 256 x 64 display drawing into
// the host framebuffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <lvgl.h>
#include "platform/Clock.h"
#include "platform/Framebuffer.h"
#include "ui/lvgl/UiTick.h"

namespace {

// Global because LVGL takes the flush callback as a plain function pointer, which can't capture a
// local framebuffer.
platform::Framebuffer screen;

// Both ends of the area are inclusive, and its pixels arrive packed row after row, so one step of
// the pointer per pixel is enough.
void flushToScreen(lv_disp_drv_t* drv, const lv_area_t* area, lv_color_t* colours) {
    for (int y = area->y1; y <= area->y2; ++y) {
        for (int x = area->x1; x <= area->x2; ++x) {
            screen.setPixel(x, y, colours->full);
            ++colours;
        }
    }
    // LVGL counts the draw buffer as busy until this call, so leaving it out would stall a later
    // flush.
    lv_disp_flush_ready(drv);
}

TEST(Lvgl, ColourIsOneByteAndTheTickFollowsVirtualTime) {
    static_assert(sizeof(lv_color_t) == 1);
    EXPECT_EQ(lv_color_white().full, 0xFF);
    EXPECT_EQ(lv_color_black().full, 0x00);
    platform::VirtualClock clock(platform::VirtualClock::Mode::Manual);
    const uint32_t start = uiTickMs();
    clock.advance(std::chrono::milliseconds(33));
    // Only the difference is compared, as the tick's starting value is not fixed.
    EXPECT_EQ(uiTickMs() - start, 33u);
}

TEST(Lvgl, DrawsALabelIntoTheFramebuffer) {
    lv_init();
    // Static because LVGL keeps pointers to the buffer and driver after the test returns. 256 * 64
    // pixels hold a full screen, and the null below means there is no second buffer.
    static lv_color_t buffer[256 * 64];
    static lv_disp_draw_buf_t drawBuffer;
    lv_disp_draw_buf_init(&drawBuffer, buffer, nullptr, 256 * 64);
    static lv_disp_drv_t driver;
    lv_disp_drv_init(&driver);
    driver.hor_res = 256;
    driver.ver_res = 64;
    driver.flush_cb = flushToScreen;
    driver.draw_buf = &drawBuffer;
    ASSERT_NE(lv_disp_drv_register(&driver), nullptr);

    lv_obj_t* cover = lv_scr_act();
    lv_obj_set_style_bg_color(cover, lv_color_black(), 0);
    lv_obj_t* label = lv_label_create(cover);
    lv_label_set_text(label, "PYLON");
    lv_obj_set_style_text_color(label, lv_color_white(), 0);
    lv_obj_align(label, LV_ALIGN_TOP_LEFT, 0, 0);
    // Draws immediately instead of waiting for LVGL's refresh timer.
    lv_refr_now(nullptr);

    auto px = screen.pixels();
    const auto lit = std::count_if(px.begin(), px.end(), [](std::uint8_t p) { return p != 0; });
    EXPECT_GT(lit, 20);
    // The text sits at the top left; the bottom right stays the black background.
    EXPECT_EQ(screen.pixel(255, 63), 0);
    // If the 60 x 20 corner holds as many lit pixels as the whole screen, none lies outside it.
    int litTopLeft = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) litTopLeft += screen.pixel(x, y) != 0;
    EXPECT_EQ(litTopLeft, lit);
}

}  // namespace
