/*
 * Shows start-up progress over a picture that is computed once rather than loaded. Other code
 * advances the atomic counters in the progress object; update() polls them, turns them into
 * percentages and moves the bars, then steps the spinner. The progress object is held by reference
 * and must outlive the screen. onHide() leaves the screen in its finished look.
 */
#include "ui/UiScreenBootStatus.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "ui/PylonUiMain.h"
#include "ui/UiDisplay.h"

namespace ui {
namespace {

constexpr int W = DISPLAY_WIDTH;
constexpr int H = DISPLAY_HEIGHT;

// The start-up picture: a frame and three rising ridges, one display byte a pixel.
std::array<std::uint8_t, W * H> makePicture() {
    std::array<std::uint8_t, W * H> p{};
    constexpr std::uint8_t WHITE = 0xFF;
    constexpr std::uint8_t GREY = 0x92;
    for (int x = 0; x < W; ++x) {
        p[x] = WHITE;
        p[(H - 9) * W + x] = GREY;
    }
    // The sides run down to the grey row, H - 9, and come after it, so its two end pixels turn
    // white.
    for (int y = 0; y < H - 8; ++y) {
        p[y * W] = WHITE;
        p[y * W + W - 1] = WHITE;
    }
    // Three ridges centred on the picture, each a triangle outline.
    for (int ridge = 0; ridge < 3; ++ridge) {
        const int centre = 88 + ridge * 40;
        // The middle ridge is 22 high, the outer ones 14. In the middle one the peak (dx 0) is at
        // row 22 and the feet (dx -22 and 22) are at row 44, columns 106 and 150.
        const int height = 14 + 8 * (ridge == 1);
        const int base = 44;
        for (int dx = -height; dx <= height; ++dx) {
            const int y = base - (height - (dx < 0 ? -dx : dx));
            p[y * W + centre + dx] = WHITE;
        }
    }
    return p;
}

const std::array<std::uint8_t, W * H>& picture() {
    // Built on first use and kept for the rest of the program, because the image descriptor points
    // into it.
    static const std::array<std::uint8_t, W* H> pixels = makePicture();
    return pixels;
}

const lv_img_dsc_t& pictureDescriptor() {
    static const lv_img_dsc_t descriptor = [] {
        lv_img_dsc_t d{};
        // True colour with W * H bytes means one byte a pixel, so LVGL must be built with 8-bit
        // colour.
        d.header.cf = LV_IMG_CF_TRUE_COLOR;
        d.header.w = W;
        d.header.h = H;
        d.data_size = W * H;
        d.data = picture().data();
        return d;
    }();
    return descriptor;
}

constexpr char DONE_GLYPH[] = "\x7f";

struct BarPlace {
    int width, x, y;
    bool rightToLeft;
};
// The order must match the values in update(). On rows 59 and 60 the two halves meet at column
// 128, the left one filling rightwards and the right one leftwards.
constexpr std::array<BarPlace, 5> BAR_PLACES = {{{250, 3, 58, false},
                                                 {125, 3, 59, false},
                                                 {125, 128, 59, true},
                                                 {125, 3, 60, false},
                                                 {125, 128, 60, true}}};

}  // namespace

// The factor is 100 / 256 and the fraction is cut off: 128 gives 50, 255 gives 99 and 256 gives
// 100.
int UiScreenBootStatus::counterPercent(int count) {
    return static_cast<int>(count * 0.390625f);
}

UiScreenBootStatus::UiScreenBootStatus(const ui_screen_construction_args_t& args,
                                       const UiBootProgress& progress)
    : UiScreenBase(args),
      progress_(progress),
      spinner_(styleManager_, screenObject_, 3, SPINNER_PERIOD) {
    image_ = lv_img_create(screenObject_);
    lv_img_set_src(image_, &pictureDescriptor());
    lv_obj_set_pos(image_, 0, 0);
    for (int i = 0; i < BAR_COUNT; ++i) {
        lv_obj_t* bar = lv_bar_create(screenObject_);
        lv_obj_remove_style_all(bar);
        styleManager_->addStyleForSelector(bar, 21, LV_PART_INDICATOR);
        lv_obj_set_size(bar, BAR_PLACES[i].width, 1);
        lv_obj_set_pos(bar, BAR_PLACES[i].x, BAR_PLACES[i].y);
        if (BAR_PLACES[i].rightToLeft) lv_obj_set_style_base_dir(bar, LV_BASE_DIR_RTL, 0);
        bars_[i] = bar;
    }
    // The spinner is constructed before the image, so its label would lie behind the picture
    // without this.
    lv_obj_move_foreground(spinner_.label());
    lv_obj_set_pos(spinner_.label(), 1, 1);
    doneLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(doneLabel_, 3);
    lv_label_set_text_static(doneLabel_, DONE_GLYPH);
    lv_obj_set_pos(doneLabel_, 1, 1);
    lv_obj_add_flag(doneLabel_, LV_OBJ_FLAG_HIDDEN);
}

void UiScreenBootStatus::update() {
    const std::array<int, BAR_COUNT> values = {
        static_cast<int>(progress_.engine.load(std::memory_order_relaxed) * 100.0f),
        counterPercent(progress_.patchLoad[0]->load(std::memory_order_relaxed)),
        counterPercent(progress_.patchLoad[1]->load(std::memory_order_relaxed)),
        counterPercent(progress_.sequenceLoad[0]->load(std::memory_order_relaxed)),
        counterPercent(progress_.sequenceLoad[1]->load(std::memory_order_relaxed))};
    for (int i = 0; i < BAR_COUNT; ++i) {
        const int current = lv_bar_get_value(bars_[i]);
        if (values[i] == current) continue;
        const int clamped = std::clamp(values[i], static_cast<int>(lv_bar_get_min_value(bars_[i])),
                                       static_cast<int>(lv_bar_get_max_value(bars_[i])));
        // Compared again after clamping, so a value beyond the range, such as 104 on a bar already
        // at 100, does not start an animation.
        if (clamped != current) lv_bar_set_value(bars_[i], clamped, LV_ANIM_ON);
    }
    spinner_.update();
}

// The done mark takes the spinner's place at (1, 1), and nothing in this class swaps them back.
void UiScreenBootStatus::onHide() {
    lv_obj_clear_flag(doneLabel_, LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_flag(spinner_.label(), LV_OBJ_FLAG_HIDDEN);
}

const char* UiScreenBootStatus::spinnerText() const {
    return lv_obj_has_flag(spinner_.label(), LV_OBJ_FLAG_HIDDEN) ? "" : spinner_.text();
}

bool UiScreenBootStatus::doneShown() const {
    return !lv_obj_has_flag(doneLabel_, LV_OBJ_FLAG_HIDDEN);
}

}  // namespace ui
