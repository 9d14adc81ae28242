// The piano-roll model the sequence view draws: one row of pitch cells per play position.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Threads: the MIDI router writes the cells and then raises dirty; the UI pump clears dirty
// before it reads the cells, so a write that lands during a redraw raises it again. Each cell
// is a whole byte read and written atomically (relaxed; dirty orders them).
struct PianoRollModel {
    static constexpr int ROWS = 9;
    static constexpr int CELLS = 85;

    std::uint8_t cell(int row, int c) const { return rows[row][c].load(std::memory_order_relaxed); }
    void setCell(int row, int c, std::uint8_t on) {
        rows[row][c].store(on, std::memory_order_relaxed);
    }
    void copyRow(int to, int from) {
        for (int c = 0; c < CELLS; ++c) setCell(to, c, cell(from, c));
    }
    void clearRow(int row) {
        for (int c = 0; c < CELLS; ++c) setCell(row, c, 0);
    }

    // Cell c of row r is 1 when an active main-lane note of that position's step has pitch
    // lowestPitch + c (c below cellCount). Row 0 is the play position, rows 1..8 the steps
    // that follow in playing order.
    std::array<std::array<std::atomic<std::uint8_t>, CELLS>, ROWS> rows{};
    // Set by the owner before it hands the model to the sequencer.
    int lowestPitch = 12;
    int cellCount = CELLS;
    std::atomic<bool> dirty{false};
};
