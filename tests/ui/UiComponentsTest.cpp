// The framed boxes at every size in use (lit pixels exactly where the outline ends), the small
// transparent box, the scroll bar, the titled box and the spinner, each also as a picture.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

#include "platform/Framebuffer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiBlankScreenFixture.h"
#include "ui/UiComponentSpinner.h"
#include "ui/UiComponentTitledRect.h"
#include "ui/UiComponentV9Rect.h"
#include "ui/UiDisplay.h"
#include "ui/UiStyleManager.h"

namespace {

class UiComponentsTest : public uitest::UiBlankScreenTest {};

// The outline of a W x H box: the sides up to size-3 (the line call leaves out its end point)
// and the four diagonal corner pixels.
std::set<std::pair<int, int>> outline(int w, int h) {
    std::set<std::pair<int, int>> lit;
    for (int x = 2; x <= w - 3; ++x) {
        lit.insert({x, 0});
        lit.insert({x, h - 1});
    }
    for (int y = 2; y <= h - 3; ++y) {
        lit.insert({0, y});
        lit.insert({w - 1, y});
    }
    for (auto p : {std::pair{1, 1}, {1, h - 2}, {w - 2, 1}, {w - 2, h - 2}}) lit.insert(p);
    return lit;
}

template <int W, int H>
void expectOutline(lv_obj_t* parent) {
    const ui::UiComponentV9Rect<W, H> box(parent);
    const auto lit = outline(W, H);
    int wrong = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const int expected = lit.count({x, y}) ? ui::FRAME_WHITE : ui::FRAME_BLACK;
            if (box.pixel(x, y) != expected && wrong++ < 3) {
                ADD_FAILURE() << W << "x" << H << " pixel (" << x << "," << y << ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0) << W << "x" << H;
}

template <int... Sizes>
void expectOutlines(lv_obj_t* parent) {
    constexpr int sizes[] = {Sizes...};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (expectOutline<sizes[2 * I], sizes[2 * I + 1]>(parent), ...);
    }
    (std::make_index_sequence<sizeof...(Sizes) / 2>{});
}

TEST_F(UiComponentsTest, EveryBoxSizeHasItsOutlineAndNothingElse) {
    expectOutlines<256, 64, 256, 54, 256, 39, 256, 37, 256, 16, 250, 54, 250, 51, 186, 54, 135, 24,
                   129, 16, 126, 16, 131, 16, 124, 16, 129, 12, 128, 12, 127, 12, 123, 41, 122, 41,
                   128, 37, 128, 16, 121, 54, 63, 54, 63, 43, 32, 37, 37, 16, 32, 36, 58, 16, 53,
                   16, 29, 16, 19, 28, 15, 12, 4, 54, 4, 41, 4, 15>(screen_);
}

TEST_F(UiComponentsTest, NarrowBoxHasOnlyItsSidesAndCorners) {
    const ui::UiComponentV9Rect<4, 41> box(screen_);
    for (int y = 0; y < 41; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool side = (x == 0 || x == 3) && y >= 2 && y <= 38;
            const bool corner = (x == 1 || x == 2) && (y == 1 || y == 39);
            EXPECT_EQ(box.pixel(x, y), side || corner ? 255 : 0) << x << "," << y;
        }
    }
}

TEST_F(UiComponentsTest, SmallBoxIsTransparentInsideAndAtItsCorners) {
    const ui::UiComponentV9SmallRect<70, 14> box(screen_);
    struct Case {
        int x, y, colour, opacity;
    } cases[] = {
        {0, 0, 0, 0},        // corners: transparent
        {69, 13, 0, 0},      // the lines stop short of the far corner
        {1, 0, 255, 255},    // top line starts at 1
        {68, 0, 255, 255},   // and ends at W-2
        {0, 1, 255, 255},    // left line
        {69, 12, 255, 255},  // right line down to H-2
        {5, 5, 0, 0},        // inside: transparent black
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box.pixel(c.x, c.y) == 255, c.colour == 255) << c.x << "," << c.y;
        EXPECT_EQ(box.opacity(c.x, c.y), c.opacity) << c.x << "," << c.y;
    }
}

TEST_F(UiComponentsTest, ScrollBarThumbIsFilledAndMovesOnTheRightEdge) {
    ui::UiComponentV9Scroll<4, 54> bar(screen_);
    EXPECT_EQ(bar.thumbX(), 0);
    EXPECT_EQ(bar.thumbY(), 0);
    for (int y = 1; y <= 13; ++y) {
        EXPECT_EQ(bar.thumb().pixel(1, y), 255) << y;
        EXPECT_EQ(bar.thumb().pixel(2, y), 255) << y;
    }
    EXPECT_EQ(bar.thumb().pixel(1, 0), 0);
    bar.placeAtRightEdge();
    EXPECT_EQ(bar.thumbX(), 251);
    lv_obj_update_layout(screen_);
    EXPECT_EQ(lv_obj_get_x(bar.track().canvas()), 251);
    bar.setThumbY(38);
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/scroll_bar_bottom"));
}

TEST_F(UiComponentsTest, BoxesAndTitledBoxPixelForPixel) {
    {
        // A row of the small sizes side by side.
        const ui::UiComponentV9Rect<63, 54> a(screen_);
        const ui::UiComponentV9Rect<32, 37> b(screen_);
        const ui::UiComponentV9Rect<15, 12> c(screen_);
        const ui::UiComponentV9Rect<4, 41> d(screen_);
        const ui::UiComponentV9SmallRect<119, 10> e(screen_);
        const ui::UiComponentV9PopupBox<135, 24> f(screen_);
        lv_obj_set_pos(b.canvas(), 64, 0);
        lv_obj_set_pos(c.canvas(), 97, 0);
        lv_obj_set_pos(d.canvas(), 113, 0);
        lv_obj_set_pos(e.canvas(), 118, 0);
        lv_obj_set_pos(f.canvas(), 118, 12);
        ui::refreshDisplayNow();
        EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/boxes_small"));
    }
    lv_obj_clean(screen_);
    const ui::UiComponentTitledRect titled(nullptr, &styles_, screen_);
    lv_label_set_text(titled.titleLabel(), "TITLE");
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/titled_box"));
    // The markers keep the outer sides lit where the lower box's corners are cut.
    for (int y : {15, 16}) {
        EXPECT_EQ(platform::framebuffer().pixel(0, y), 255) << y;
        EXPECT_EQ(platform::framebuffer().pixel(255, y), 255) << y;
    }
}

TEST_F(UiComponentsTest, SpinnerTurnsEveryPeriodUpdates) {
    ui::UiComponentSpinner spinner(&styles_, screen_, 3, 3);
    const char* expected[] = {"-", "\\", "|", "/", "-"};
    for (const char* text : expected) {
        for (int call = 0; call < 3; ++call) {
            EXPECT_STREQ(spinner.text(), text);
            EXPECT_STREQ(lv_label_get_text(spinner.label()), text);
            spinner.update();
        }
    }
}

}  // namespace
