/*
 * Fills a canvas of 256 by 64 with a single level and lets an LVGL timer swap it between 255 and
 * 0, starting from 255 in the constructor.
 */
#include "ui/UiScreenOledTest.h"

namespace ui {

UiScreenOledTest::UiScreenOledTest(const ui_screen_construction_args_t& args)
    : UiScreenBase(args), frame_(screenObject_) {
    frame_.setPos(0, 0);
    fill(255);
    timer_ =
        lv_timer_create([](lv_timer_t* t) { static_cast<UiScreenOledTest*>(t->user_data)->tick(); },
                        PERIOD_MS, this);
}

UiScreenOledTest::~UiScreenOledTest() {
    // The timer carries this as its user data, so it must not outlive the screen.
    if (timer_ != nullptr) lv_timer_del(timer_);
}

void UiScreenOledTest::tick() {
    fill(level_);
    level_ = level_ == 0 ? 255 : 0;
}

void UiScreenOledTest::fill(std::uint8_t level) {
    lv_obj_t* canvas = frame_.canvas();
    const lv_img_dsc_t* image = lv_canvas_get_img(canvas);
    // LVGL cannot draw rectangles on canvases with an indexed format, so such a canvas is left
    // unchanged.
    if (image->header.cf >= LV_IMG_CF_INDEXED_1BIT && image->header.cf <= LV_IMG_CF_INDEXED_8BIT) {
        return;
    }
    lv_draw_rect_dsc_t rect;
    lv_draw_rect_dsc_init(&rect);
    rect.bg_color.full = level;
    rect.bg_opa = LV_OPA_COVER;
    rect.border_width = 0;
    rect.radius = 0;
    lv_canvas_draw_rect(canvas, 0, 0, 256, 64, &rect);
    lv_obj_invalidate(canvas);
}

}  // namespace ui
