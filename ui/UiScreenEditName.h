// The name editor (screen 62): up to sixteen character cells, each a panel element holding one
// character code; the program screens load a name into it and take the result back.
#pragma once

#include "ui/UiScreenBase.h"

namespace ui {

class UiScreenEditName : public UiScreenBase {
  public:
    static constexpr int CELL_COUNT = 16;
    using UiScreenBase::UiScreenBase;

    // Init released on the editor: with SHIFT a blank is inserted at the cursor (and the cells
    // from the maximum length on are blanked), without it the character at the cursor goes.
    void editCellsForInit(bool shift);

    int cursor_ = 0;
    int maxLength_ = CELL_COUNT;
    // The character code of a blank in the editor's character set.
    int spaceIndex_ = 0;
};

}  // namespace ui
