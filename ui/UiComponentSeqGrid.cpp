/*
 * Draws a piano roll straight into a canvas buffer and keeps it in step with a model that the
 * sequencer fills. The constructor and configure pass the pitch range to the model and draw the
 * static picture; refresh then compares the model with drawnCells_ and repaints the differences.
 * Pixels are written behind LVGL's back, so each drawing pass ends by invalidating the canvas.
 */
#include "ui/UiComponentSeqGrid.h"

#include <algorithm>

namespace ui {
namespace {

constexpr int KEYBOARD_TOP = 48;
constexpr int CELL_WIDTH = 2;

// Columns are three pixels apart: two for the cell and one for the line to its right. Column 0
// covers x 1 to 2, and column 84 covers 253 to 254, just inside the frame at 255.
int columnX(int column) {
    return 3 * column + 1;
}

// Top and height of a row's cells: the keyboard at the bottom, then rows upwards 6 pixels
// apart; the top row is one pixel shorter under the frame.
int rowTop(int row) {
    // Row 1 starts at 42 and row 7 at 6. The formula would put row 8 at 0, on the frame, so it
    // starts at 1.
    return row == 8 ? 1 : KEYBOARD_TOP - 6 * row;
}
int rowHeight(int row) {
    return row == 8 ? 4 : 5;
}

}  // namespace

UiComponentSeqGrid::UiComponentSeqGrid(lv_obj_t* parent) {
    canvas_ = lv_canvas_create(parent);
    lv_obj_set_scrollbar_mode(canvas_, LV_SCROLLBAR_MODE_OFF);
    lv_canvas_set_buffer(canvas_, buffer_.data(), IMAGE_WIDTH, IMAGE_HEIGHT, LV_IMG_CF_TRUE_COLOR);
    lv_obj_set_size(canvas_, IMAGE_WIDTH, IMAGE_HEIGHT);
    model_.lowestPitch = lowestNote_;
    model_.cellCount = columnCount_;
    drawGrid();
}

void UiComponentSeqGrid::configure(int width, int columnCount, int lowestNote) {
    width_ = std::clamp(width, 8, IMAGE_WIDTH);
    columnCount_ = std::clamp(columnCount, 0, MAX_COLUMNS);
    lowestNote_ = lowestNote;
    model_.lowestPitch = lowestNote_;
    model_.cellCount = columnCount_;
    lv_obj_set_size(canvas_, width_, IMAGE_HEIGHT);
    drawGrid();
}

// Column 0 counts as a C, so the pattern fits the pitches when the lowest note is a multiple of
// 12, such as 60.
bool UiComponentSeqGrid::blackKey(int column) {
    switch (column % 12) {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            return true;
        default:
            return false;
    }
}

void UiComponentSeqGrid::fill(int x, int y, int w, int h, std::uint8_t grey) {
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) set(col, row, grey);
}

void UiComponentSeqGrid::hLine(int x0, int x1, int y, std::uint8_t grey) {
    for (int x = x0; x <= x1; ++x) set(x, y, grey);
}

void UiComponentSeqGrid::vLine(int x, int y0, int y1, std::uint8_t grey) {
    for (int y = y0; y <= y1; ++y) set(x, y, grey);
}

void UiComponentSeqGrid::drawGrid() {
    fill(0, 0, IMAGE_WIDTH, IMAGE_HEIGHT, BACKGROUND);
    for (int i = 0; i < MAX_COLUMNS; ++i) {
        const int x = 3 + 3 * i;
        // At full width the last line would fall on x = 255, which belongs to the frame, so it is
        // left out.
        if (x < width_ - 1) {
            vLine(x, 0, KEYBOARD_TOP - 1, GRID_LINE);
            vLine(x, KEYBOARD_TOP, IMAGE_HEIGHT - 2, SEPARATOR);
        }
        // The last key sits against the right side of the frame.
        if (!blackKey(i) && columnX(i) + CELL_WIDTH <= width_ - 1)
            fill(columnX(i), KEYBOARD_TOP, CELL_WIDTH, 5, LIT);
    }
    hLine(1, width_ - 2, KEYBOARD_TOP - 1, SEPARATOR);
    // These are the gaps between rows: row 2 ends at 40 and row 1 starts at 42, leaving 41.
    for (int y : {41, 35, 29, 23, 17, 11, 5}) hLine(1, width_ - 2, y, GRID_LINE);
    // The frame: sides stop two pixels short of the corners, which a diagonal pixel closes.
    hLine(2, width_ - 3, 0, LIT);
    hLine(2, width_ - 3, IMAGE_HEIGHT - 1, LIT);
    vLine(0, 2, IMAGE_HEIGHT - 3, LIT);
    vLine(width_ - 1, 2, IMAGE_HEIGHT - 3, LIT);
    for (int x : {1, width_ - 2})
        for (int y : {1, IMAGE_HEIGHT - 2}) set(x, y, LIT);
    lv_obj_invalidate(canvas_);
}

void UiComponentSeqGrid::paintCell(int row, int column, bool on) {
    std::uint8_t grey = on ? LIT : BACKGROUND;
    // White keys are bright at rest and turn darker when on; black keys are dark at rest and turn
    // slightly lighter.
    if (row == 0) {
        if (blackKey(column))
            grey = on ? GRID_LINE : BACKGROUND;
        else
            grey = on ? WHITE_KEY_ON : LIT;
    }
    const int x = columnX(column);
    const int y = rowTop(row);
    fill(x, y, CELL_WIDTH, rowHeight(row), grey);
    // A cell at the edge covers a corner pixel of the frame.
    for (int cx : {1, width_ - 2})
        for (int cy : {1, IMAGE_HEIGHT - 2})
            if (cx >= x && cx < x + CELL_WIDTH && cy >= y && cy < y + rowHeight(row))
                set(cx, cy, LIT);
}

void UiComponentSeqGrid::refresh() {
    model_.dirty.store(false, std::memory_order_seq_cst);
    bool painted = false;
    for (int r = 0; r < ROWS; ++r) {
        for (int c = 0; c < columnCount_; ++c) {
            // Reduced to 0 or 1, so a change from one nonzero value to another causes no repaint.
            const std::uint8_t wanted = model_.cell(r, c) != 0 ? 1 : 0;
            if (wanted == drawnCells_[r][c]) continue;
            drawnCells_[r][c] = wanted;
            paintCell(r, c, wanted != 0);
            painted = true;
        }
    }
    if (painted) lv_obj_invalidate(canvas_);
}

}  // namespace ui
