// The list of rows over a real engine object: focusing a parameter row hands its element to the
// endless encoder and lets its texts scroll, a button row takes the element away, rows refresh
// and relocalize, a push runs the row's action.
#include "ui/UiComponentList.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"

namespace {

class UiComponentListTest : public uitest::UiMainTest {
  protected:
    // GoogleTest constructs the fixture before it calls SetUp, so the flag is already set when the
    // base SetUp runs.
    UiComponentListTest() { withEngine_ = true; }
    void SetUp() override {
        UiMainTest::SetUp();
        // LVGL needs a registered display before a screen object can be created, so this comes
        // before lv_obj_create.
        ui::initDisplay();
        styles_.initStyles();
        screen_ = lv_obj_create(nullptr);
        group_ = lv_group_create();
    }
    void TearDown() override {
        // The list goes first, while the screen and group its rows were built on still exist; the
        // base teardown comes last.
        list_.reset();
        lv_group_del(group_);
        lv_obj_del(screen_);
        UiMainTest::TearDown();
    }
    void makeList(lv_group_t* group) {
        list_ = std::make_unique<ui::UiComponentList>(&localizer_, &styles_, engine_.get(), screen_,
                                                      group);
    }
    // Null means that the endless encoder currently has no element to turn.
    BaseElement* element() const { return engine_->encoderTarget_.load(); }

    ui::UiStyleManager styles_;
    lv_obj_t* screen_ = nullptr;
    lv_group_t* group_ = nullptr;
    std::unique_ptr<ui::UiComponentList> list_;
};

TEST_F(UiComponentListTest, FocusHandsTheElementToTheEncoderAndScrollsItsTexts) {
    makeList(group_);
    BaseElement* swing = &panel_->arpSwing;
    BaseElement* glide = &panel_->glideType;
    int pushed = 0;
    EXPECT_EQ(list_->addParam(swing), 0);
    EXPECT_EQ(list_->addButton(497, [&] { ++pushed; }), 1);
    EXPECT_EQ(list_->addCustomTextParam(glide, "FIXED NAME", [&] { pushed += 10; }), 2);
    EXPECT_EQ(list_->rowCount(), 3);
    // Button rows are left out here, so positions differ from row indexes: glide is row 2 but the
    // second element.
    EXPECT_EQ(list_->elements(), (std::vector<BaseElement*>{swing, glide}));

    auto* param = static_cast<ui::UiComponentListParam*>(list_->row(0));
    // Moving the focus is enough to hand over the element; the test never sets the encoder target
    // itself.
    lv_group_focus_obj(list_->rowObject(0));
    EXPECT_EQ(element(), swing);
    EXPECT_EQ(list_->focusedIndex(), 0);
    EXPECT_EQ(lv_label_get_long_mode(param->nameLabel()), LV_LABEL_LONG_SCROLL_CIRCULAR);
    EXPECT_EQ(lv_label_get_long_mode(param->valueLabel()), LV_LABEL_LONG_SCROLL_CIRCULAR);

    lv_group_focus_next(group_);
    EXPECT_EQ(element(), nullptr) << "a button row holds no element";
    EXPECT_EQ(list_->focusedIndex(), 1);
    // Row 0 has lost the focus, so its texts must be clipped again instead of scrolling on.
    EXPECT_EQ(lv_label_get_long_mode(param->nameLabel()), LV_LABEL_LONG_CLIP);
    EXPECT_EQ(lv_label_get_long_mode(param->valueLabel()), LV_LABEL_LONG_CLIP);

    lv_group_focus_next(group_);
    EXPECT_EQ(element(), glide);
    EXPECT_EQ(list_->focusedIndex(), 2);

    // Leaving a row does not take its element away; only the next focus does.
    lv_event_send(list_->rowObject(2), LV_EVENT_DEFOCUSED, nullptr);
    EXPECT_EQ(element(), glide);

    // The button adds 1, the custom row adds 10 and the plain parameter row has no action, so the
    // sum is 11. Activating a row without an action must do nothing.
    list_->row(1)->activate();
    list_->row(2)->activate();
    list_->row(0)->activate();
    EXPECT_EQ(pushed, 11);
}

TEST_F(UiComponentListTest, RowsShowNamesAndValuesWhenRefreshed) {
    makeList(group_);
    BaseElement* swing = &panel_->arpSwing;
    list_->addParam(swing);
    list_->addCustomTextParam(&panel_->glideType, "FIXED NAME", nullptr);
    list_->addButton(497, [] {});
    list_->addButton("LITERAL", [] {});
    list_->addButton(static_cast<const char*>(nullptr), [] {});
    auto* param = static_cast<ui::UiComponentListParam*>(list_->row(0));
    auto* custom = static_cast<ui::UiComponentListCustomTextParam*>(list_->row(1));
    EXPECT_STREQ(lv_label_get_text(param->nameLabel()), swing->displayName());
    // The name is there as soon as the row is added, but the value label stays empty until
    // refreshAll.
    EXPECT_STREQ(lv_label_get_text(param->valueLabel()), "") << "value only on refresh";
    list_->refreshAll();
    EXPECT_EQ(std::string(lv_label_get_text(param->valueLabel())), swing->valueText());
    // Changes the element behind the row, so the second refresh has to read the value again to
    // match.
    swing->increment(0.25f);
    list_->refreshAll();
    EXPECT_EQ(std::string(lv_label_get_text(param->valueLabel())), swing->valueText());

    // Relocalizing must keep texts given as literals, while the button added with a number shows
    // the localizer's text for 497.
    list_->relocalizeAll();
    EXPECT_STREQ(lv_label_get_text(custom->nameLabel()), "FIXED NAME");
    auto* button = static_cast<ui::UiComponentListButton*>(list_->row(2));
    EXPECT_STREQ(lv_label_get_text(button->label()), localizer_.lookup(497));
    EXPECT_STREQ(lv_label_get_text(static_cast<ui::UiComponentListButton*>(list_->row(3))->label()),
                 "LITERAL");
    // A null text still makes a row that counts and has an index, but no label is created for it,
    // so callers have to check label() for null.
    EXPECT_EQ(static_cast<ui::UiComponentListButton*>(list_->row(4))->label(), nullptr);
}

TEST_F(UiComponentListTest, RowObjectOutOfRangeIsNullAndHiddenRowsStay) {
    makeList(nullptr);  // without a focus group the rows are still appended
    EXPECT_EQ(list_->rowObject(0), nullptr);
    list_->addParam(&panel_->arpSwing);
    list_->addParam(&panel_->glideType);
    EXPECT_NE(list_->rowObject(1), nullptr);
    // Two rows make 2 the first index past the end, and the answer is null, not a stale or wrapped
    // object.
    EXPECT_EQ(list_->rowObject(2), nullptr);
    // The fixture's group stays empty because the list was made without one.
    EXPECT_EQ(lv_group_get_obj_count(group_), 0u);
    // Hiding only sets the object's flag. The row keeps its place and still counts, so the indexes
    // of other rows do not shift.
    list_->hideRow(1);
    EXPECT_TRUE(lv_obj_has_flag(list_->rowObject(1), LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(list_->rowCount(), 2);
}

}  // namespace
