// A blank black screen on the host display with the UI's styles, for drawing components alone.
#pragma once

#include <gtest/gtest.h>

#include <lvgl.h>

#include "ui/UiDisplay.h"
#include "ui/UiStyleManager.h"

namespace uitest {

class UiBlankScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::initDisplay();
        styles_.initStyles();
        screen_ = lv_obj_create(nullptr);
        lv_obj_set_style_bg_color(screen_, lv_color_black(), 0);
        lv_obj_clear_flag(screen_, LV_OBJ_FLAG_SCROLLABLE);
        lv_scr_load(screen_);
    }
    void TearDown() override {
        lv_scr_load(lv_obj_create(nullptr));
        lv_obj_del(screen_);
    }

    ui::UiStyleManager styles_;
    lv_obj_t* screen_ = nullptr;
};

}  // namespace uitest
