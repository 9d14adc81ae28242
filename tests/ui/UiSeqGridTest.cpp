// The piano-roll grid: its static picture pixel for pixel, the colours a cell change paints, the
// frame corners kept lit, the note range of the columns, and no update lost when the sequencer
// writes while a refresh runs. Pictures of a full-width and a narrow grid with notes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Framebuffer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiBlankScreenFixture.h"
#include "ui/UiComponentSeqGrid.h"
#include "ui/UiDisplay.h"

namespace {

using ui::UiComponentSeqGrid;

class UiSeqGridTest : public uitest::UiBlankScreenTest {
  protected:
    // What the sequencer does for a note: the cell, then the flag.
    static void want(UiComponentSeqGrid& grid, int row, int column, bool on) {
        grid.model().setCell(row, column, on ? 1 : 0);
        grid.model().dirty.store(true);
    }
};

TEST_F(UiSeqGridTest, StaticPictureLinesKeysAndFrame) {
    UiComponentSeqGrid grid(screen_);
    grid.configure(256, 85, 12);
    struct Case {
        int x, y;
        int grey;
        const char* what;
    };
    const Case cases[] = {
        {0, 0, 0, "corner cut"},
        {1, 1, 255, "corner pixel"},
        {2, 0, 255, "top edge"},
        {253, 0, 255, "top edge end"},
        {254, 0, 0, "top edge past end"},
        {0, 2, 255, "left edge"},
        {255, 51, 255, "right edge"},
        {254, 52, 255, "corner pixel"},
        {3, 10, 36, "grid line"},
        {252, 20, 36, "last grid line"},
        {3, 50, 219, "keyboard separator"},
        {20, 47, 219, "keyboard top line"},
        {20, 41, 36, "row line"},
        {20, 5, 36, "top row line"},
        {1, 50, 255, "white key C"},
        {4, 50, 0, "black key C#"},
        {253, 50, 255, "white key C (84)"},
        {1, 44, 0, "empty note cell"},
    };
    for (const Case& c : cases) EXPECT_EQ(grid.pixel(c.x, c.y), c.grey) << c.what;
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 85; ++c) EXPECT_EQ(grid.drawnCell(r, c), 0);
}

TEST_F(UiSeqGridTest, NarrowGridEndsAtItsWidth) {
    UiComponentSeqGrid grid(screen_);
    grid.configure(127, 42, 36);
    EXPECT_EQ(grid.pixel(126, 20), 255);  // right edge
    EXPECT_EQ(grid.pixel(125, 52), 255);  // its corner pixel
    EXPECT_EQ(grid.pixel(123, 20), 36);   // last grid line inside
    EXPECT_EQ(grid.pixel(130, 20), 0);    // nothing past the width
    EXPECT_EQ(grid.pixel(130, 47), 0);
    lv_obj_update_layout(screen_);
    EXPECT_EQ(lv_obj_get_width(grid.canvas()), 127);
    EXPECT_EQ(grid.model().lowestPitch, 36);
    EXPECT_EQ(grid.model().cellCount, 42);
    // Column 42 is past the grid: wanted, never painted.
    want(grid, 1, 42, true);
    grid.refresh();
    EXPECT_EQ(grid.drawnCell(1, 42), 0);
}

TEST_F(UiSeqGridTest, CellChangesPaintTheirColours) {
    UiComponentSeqGrid grid(screen_);
    grid.configure(256, 85, 12);
    struct Case {
        int row, column;
        int x, y;  // a pixel inside the cell
        int on, off;
    };
    const Case cases[] = {
        {0, 0, 1, 50, 146, 255},  // white key
        {0, 1, 4, 50, 36, 0},     // black key
        {1, 5, 16, 44, 255, 0},   // row 1: y 42..46
        {7, 10, 31, 8, 255, 0},   // row 7: y 6..10
        {8, 20, 61, 2, 255, 0},   // row 8: y 1..4
    };
    for (const Case& c : cases) {
        want(grid, c.row, c.column, true);
        grid.refresh();
        EXPECT_FALSE(grid.model().dirty.load());
        EXPECT_EQ(grid.pixel(c.x, c.y), c.on) << c.row << "/" << c.column;
        EXPECT_EQ(grid.pixel(c.x + 1, c.y), c.on) << c.row << "/" << c.column;
        want(grid, c.row, c.column, false);
        grid.refresh();
        EXPECT_EQ(grid.pixel(c.x, c.y), c.off) << c.row << "/" << c.column;
    }
    // Neighbouring lines are never painted over.
    want(grid, 1, 5, true);
    grid.refresh();
    EXPECT_EQ(grid.pixel(18, 44), 36);
    EXPECT_EQ(grid.pixel(16, 41), 36);
    EXPECT_EQ(grid.pixel(16, 47), 219);
}

TEST_F(UiSeqGridTest, EdgeCellsKeepTheFrameCornersLit) {
    UiComponentSeqGrid grid(screen_);
    grid.configure(256, 85, 12);
    for (int row : {0, 8})
        for (int column : {0, 84}) {
            want(grid, row, column, true);
            grid.refresh();
            want(grid, row, column, false);
            grid.refresh();
        }
    for (int x : {1, 254})
        for (int y : {1, 52}) EXPECT_EQ(grid.pixel(x, y), 255) << x << "," << y;
    // A black key cell off is background, but a corner is never a black key's.
    EXPECT_EQ(grid.pixel(2, 2), 0);
}

TEST_F(UiSeqGridTest, NotDirtyLeavesTheCanvasAlone) {
    UiComponentSeqGrid grid(screen_);
    grid.configure(256, 85, 12);
    grid.model().setCell(3, 7, 1);  // written, flag not raised
    grid.refreshIfDirty();
    EXPECT_EQ(grid.drawnCell(3, 7), 0);
    grid.model().dirty.store(true);
    grid.refreshIfDirty();
    EXPECT_EQ(grid.drawnCell(3, 7), 1);
}

// A writer flips cells and raises the flag while the reader refreshes whenever it sees the flag.
// Once the writer stops, whatever the last refresh missed must still be flagged: the drawn cells
// end equal to the wanted ones.
TEST_F(UiSeqGridTest, AChangeWrittenDuringARefreshIsNotLost) {
    UiComponentSeqGrid grid(screen_);
    grid.configure(256, 85, 12);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            want(grid, i % 9, (i * 7) % 85, (i / 9) % 2 == 0);
        }
        done.store(true);
    });
    while (!done.load()) grid.refreshIfDirty();
    writer.join();
    grid.refreshIfDirty();
    int differ = 0;
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 85; ++c) differ += grid.drawnCell(r, c) != grid.model().cell(r, c);
    EXPECT_EQ(differ, 0);
}

TEST_F(UiSeqGridTest, PicturesOfTheFullAndTheNarrowGrid) {
    {
        // A rising line of notes, one a row, and a C major chord on the keyboard.
        UiComponentSeqGrid grid(screen_);
        grid.configure(256, 85, 12);
        for (int c : {48, 52, 55}) want(grid, 0, c, true);
        for (int r = 1; r < 9; ++r) want(grid, r, 48 + 2 * r, true);
        want(grid, 8, 84, true);
        want(grid, 4, 0, true);
        grid.refresh();
        ui::refreshDisplayNow();
        EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/seq_grid_full"));
    }
    lv_obj_clean(screen_);
    UiComponentSeqGrid grid(screen_);
    grid.configure(127, 42, 36);
    for (int c : {0, 1, 41}) want(grid, 0, c, true);
    for (int r = 1; r < 9; ++r) want(grid, r, (5 * r) % 42, true);
    grid.refresh();
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/seq_grid_narrow"));
}

}  // namespace
