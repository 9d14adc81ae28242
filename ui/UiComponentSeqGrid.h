// The sequencer's piano roll: a small keyboard along the bottom whose keys light for the notes
// of the step playing, and above it the notes of the next eight steps, one row a step. The
// sequencer writes the wanted cells into the model; refresh paints only the cells that changed.
#pragma once

#include <array>
#include <cstdint>

#include <lvgl.h>

#include "sequencer/PianoRoll.h"

namespace ui {

class UiComponentSeqGrid {
  public:
    static constexpr int IMAGE_WIDTH = 256;
    static constexpr int IMAGE_HEIGHT = 54;
    static constexpr int ROWS = PianoRollModel::ROWS;
    static constexpr int MAX_COLUMNS = PianoRollModel::CELLS;
    // Grey levels.
    static constexpr std::uint8_t BACKGROUND = 0;
    static constexpr std::uint8_t GRID_LINE = 36;  // also a black key that is on
    static constexpr std::uint8_t WHITE_KEY_ON = 146;
    static constexpr std::uint8_t SEPARATOR = 219;
    static constexpr std::uint8_t LIT = 255;

    // Builds the canvas under parent (256 x 54, 85 columns from note 60) and draws the grid.
    explicit UiComponentSeqGrid(lv_obj_t* parent);
    UiComponentSeqGrid(const UiComponentSeqGrid&) = delete;
    UiComponentSeqGrid& operator=(const UiComponentSeqGrid&) = delete;

    // The owner sets the drawing width, the column count and the lowest note, then calls
    // drawGrid again; the canvas object is sized to the width.
    void configure(int width, int columnCount, int lowestNote);
    // The static picture: background, grid lines, keyboard, frame. Leaves the drawn cells.
    void drawGrid();
    // Paints the cells whose wanted state differs from the drawn one. The dirty flag is cleared
    // before the scan, so a cell the sequencer writes meanwhile raises it again.
    void refresh();
    // The pump's per-cycle call: refresh only when the sequencer marked a change.
    void refreshIfDirty() {
        if (model_.dirty.load(std::memory_order_acquire)) refresh();
    }

    // What the sequencer writes into (the wanted cells and the dirty flag).
    PianoRollModel& model() { return model_; }
    lv_obj_t* canvas() const { return canvas_; }
    int width() const { return width_; }
    int columnCount() const { return columnCount_; }
    int lowestNote() const { return lowestNote_; }
    std::uint8_t drawnCell(int row, int column) const { return drawnCells_[row][column]; }
    std::uint8_t pixel(int x, int y) const { return buffer_[y * IMAGE_WIDTH + x].full; }
    static bool blackKey(int column);

  private:
    void fill(int x, int y, int w, int h, std::uint8_t grey);
    void set(int x, int y, std::uint8_t grey) { buffer_[y * IMAGE_WIDTH + x].full = grey; }
    void hLine(int x0, int x1, int y, std::uint8_t grey);
    void vLine(int x, int y0, int y1, std::uint8_t grey);
    void paintCell(int row, int column, bool on);

    std::array<lv_color_t, IMAGE_WIDTH * IMAGE_HEIGHT> buffer_{};
    lv_obj_t* canvas_ = nullptr;
    int width_ = IMAGE_WIDTH;
    int columnCount_ = MAX_COLUMNS;
    int lowestNote_ = 60;
    PianoRollModel model_;
    std::array<std::array<std::uint8_t, MAX_COLUMNS>, ROWS> drawnCells_{};
};

}  // namespace ui
