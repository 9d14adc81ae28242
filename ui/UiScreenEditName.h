// The name editor (screen 62): up to sixteen character cells, each a panel element holding one
// character code; the program screens load a name into it and take the result back.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiComponentV9Rect.h"
#include "ui/UiScreenBase.h"

namespace ui {

// The characters a name may hold, by cell value: blank, letters, digits, then punctuation.
inline constexpr std::string_view NAME_CHARACTER_SET =
    " abcdefghijklmnopqrstuvwxyz0123456789;=@!#$%&'()+,-]^_`{}~";
// The cell value of a character (upper case as its lower-case letter), or -1 outside the set.
int nameCharIndex(char c);

class UiScreenEditName : public UiScreenBase {
  public:
    static constexpr int CELL_COUNT = 16;
    static constexpr int TITLE_TEXT = 54;  // "EDIT NAME"
    static constexpr int SAVE_NAME_TEXT = 55;
    using NameCallback = std::function<void(std::string)>;

    explicit UiScreenEditName(const ui_screen_construction_args_t& args);
    ~UiScreenEditName() override;

    // Blanks every cell, then writes the name's first maxLength characters (a character
    // outside the set stays blank); the cursor goes to cell 0.
    void loadName(std::string_view name, int maxLength, int kind);
    // What a caller sets before showing the editor.
    void prepare(int returnScreen, NameCallback* callback, int confirmTextId);

    // Init released on the editor: with SHIFT a blank is inserted at the cursor (and the cells
    // from the maximum length on are blanked), without it the character at the cursor goes.
    void editCellsForInit(bool shift);

    // The name the cells hold now, trailing blanks cut.
    std::string currentName() const;
    const char* cellText(int cell) const { return cellTexts_[cell].data(); }
    lv_obj_t* cellLabel(int cell) const { return cellLabels_[cell]; }

    void update() override;
    void onSoftButton0Press() override { cancel(); }
    void onSoftButton1Press() override { randomName(); }
    void onSoftButton2Press() override { confirmName(); }
    void onSoftButton3Press() override { cancel(); }
    void onEnterPress() override { confirmName(); }
    void onEncoderPress() override { confirmName(); }
    void onShow() override;
    void redraw() override;

    void confirmName();
    void cancel();
    void randomName();

    int returnScreen_ = 26;
    NameCallback* nameCallback_ = nullptr;
    int cursor_ = 0;
    int maxLength_ = CELL_COUNT;
    int nameKind_ = 0;
    // The character code of a blank in the editor's character set.
    int spaceIndex_ = 0;

  private:
    struct CellRecord {
        UiScreenEditName* screen;
        int cell;
    };
    static void onCellFocused(lv_event_t* event);
    void layoutAround(int cell);
    void showCell(int cell, int value);

    std::unique_ptr<UiComponentTitledRect> box_;
    std::array<lv_obj_t*, CELL_COUNT> cellLabels_{};
    std::array<std::array<char, 2>, CELL_COUNT> cellTexts_{};
    std::array<CellRecord, CELL_COUNT> records_{};
    std::unique_ptr<UiComponentV9Rect<19, 28>> cursorFrame_;
    lv_obj_t* cursorBox_ = nullptr;
    std::array<lv_obj_t*, 4> cursorCorners_{};
};

}  // namespace ui
