#include "ui/UiScreenEditName.h"

#include <algorithm>

#include "elements/PanelState.h"

namespace ui {

void UiScreenEditName::editCellsForInit(bool shift) {
    if (panelState_ == nullptr) return;
    auto& cells = panelState_->nameCharacter;
    const int cursor = std::clamp(cursor_, 0, CELL_COUNT - 1);
    // setIntValue writes only a value that differs, and announces it.
    auto write = [&cells](int cell, int value) { cells[cell].setIntValue(value); };
    if (shift) {
        for (int j = CELL_COUNT - 1; j > cursor; --j) write(j, cells[j - 1].value_);
        write(cursor, spaceIndex_);
        for (int j = std::max(maxLength_, 0); j < CELL_COUNT; ++j) write(j, spaceIndex_);
    } else {
        for (int j = cursor; j < CELL_COUNT - 1; ++j) write(j, cells[j + 1].value_);
        write(CELL_COUNT - 1, spaceIndex_);
    }
}

}  // namespace ui
