// The style manager: numbers to styles, and attaching and removing them without duplicates.
#include "ui/UiStyleManager.h"

#include <gtest/gtest.h>

#include "ui/UiDisplay.h"
#include "ui/UiFonts.h"

namespace {

using Attached = std::vector<std::pair<int, std::uint32_t>>;

// Every test gets a manager with its styles set up and one fresh object on the active screen. LVGL
// has an active screen only once a display is registered, so initDisplay() has to come first.
class UiStyleManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::initDisplay();
        styles_.initStyles();
        object_ = lv_obj_create(lv_scr_act());
    }
    void TearDown() override { lv_obj_del(object_); }

    ui::UiStyleManager styles_;
    lv_obj_t* object_ = nullptr;
};

TEST_F(UiStyleManagerTest, NumbersOutsideOneToTwentyFiveGiveTheDefaultStyle) {
    // Pointers are compared here, so a number out of range has to yield the very style object that
    // 0 yields, not an equal copy.
    for (int n : {0, 26, -1, 1000}) EXPECT_EQ(styles_.style(n), styles_.style(0)) << n;
    EXPECT_NE(styles_.style(1), styles_.style(0));
    EXPECT_NE(styles_.style(25), styles_.style(24));
    lv_style_value_t v{};
    ASSERT_EQ(lv_style_get_prop(styles_.style(26), LV_STYLE_TEXT_FONT, &v), LV_RES_OK);
    EXPECT_EQ(v.ptr, &ui::font9x16);
    ASSERT_EQ(lv_style_get_prop(styles_.style(26), LV_STYLE_TEXT_COLOR, &v), LV_RES_OK);
    EXPECT_EQ(v.color.full, 0xFF);
    // A property the table does not list stays unset.
    EXPECT_NE(lv_style_get_prop(styles_.style(19), LV_STYLE_TEXT_FONT, &v), LV_RES_OK);
}

TEST_F(UiStyleManagerTest, AttachingTwiceAttachesOnceAndRemovingTakesOnlyThatPair) {
    styles_.addStyle(object_, 8);
    styles_.addStyle(object_, 8);
    styles_.addStyleForSelector(object_, 9, ui::UiStyleManager::SELECTOR_FOCUS_KEY);
    styles_.addStyleForSelector(object_, 17, LV_PART_ITEMS);
    // Pairs come back in the order of attaching, style number first and selector second. Selector
    // 0 is LVGL's main part in its default state.
    EXPECT_EQ(styles_.attached(object_),
              (Attached{{8, 0}, {9, LV_STATE_FOCUS_KEY}, {17, LV_PART_ITEMS}}));
    // Asking LVGL shows that the style really reached the object, not only the manager's own list.
    EXPECT_EQ(lv_obj_get_style_text_font(object_, LV_PART_MAIN), &ui::font7x8a);

    styles_.removeStyle19(object_);  // never attached: nothing happens
    // Style 8 is attached under selector 0, so the same number with another selector matches no
    // pair.
    styles_.removeStyleForSelector(object_, 8, LV_STATE_FOCUS_KEY);
    EXPECT_EQ(styles_.attached(object_).size(), 3u);

    styles_.removeStyle17(object_, LV_PART_ITEMS);
    styles_.removeStyleForSelector(object_, 8, 0);
    EXPECT_EQ(styles_.attached(object_), (Attached{{9, LV_STATE_FOCUS_KEY}}));
    EXPECT_NE(lv_obj_get_style_text_font(object_, LV_PART_MAIN), &ui::font7x8a);
    EXPECT_TRUE(styles_.attached(nullptr).empty());
}

}  // namespace
