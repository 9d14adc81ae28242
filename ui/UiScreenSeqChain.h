// The chain screen (54): the eight chain entries of the sequencer's current bank (a sequence
// each, or empty) and the bank's one-shot flag. The encoder walks the filled entries and the
// first empty one, the data knob sets the focused entry; while the sequencer runs the screen
// does not edit and its focus follows the chain entry being played.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ui/UiComponentV9Rect.h"
#include "ui/UiScreenBase.h"

class Sequencer;
struct SeqBankSettings;

namespace ui {

class UiScreenSeqChain : public UiScreenBase {
  public:
    static constexpr int ENTRIES = 8;

    explicit UiScreenSeqChain(const ui_screen_construction_args_t& args);
    ~UiScreenSeqChain() override;

    void update() override;
    // CLEAR, ONE SHOT, RND; SEQ CHAIN returns to the current program page.
    void onSoftButton0Press() override;
    void onSoftButton1Press() override;
    void onSoftButton2Press() override;
    void onSoftButton3Press() override;
    void onShow() override;
    void redraw() override;

    lv_obj_t* cell(int entry) const { return cells_[static_cast<std::size_t>(entry)]; }
    lv_obj_t* numberLabel(int entry) const {
        return numberLabels_[static_cast<std::size_t>(entry)];
    }
    lv_obj_t* dashLabel(int entry) const { return dashLabels_[static_cast<std::size_t>(entry)]; }
    lv_obj_t* titleLabel() const { return titleLabel_; }
    lv_obj_t* bankLabel() const { return bankLabel_; }
    // The focused cell's entry, -1 when none is focused.
    int focusedCell() const;
    // The focus as the encoder or the sequence page moves it (focus again: the cell's own).
    void focusCell(int entry);

    int followMode_ = 0;  // 0 editing, 1 following the played entry
    lv_group_t* cellGroup_ = nullptr;
    // The bank whose chain is edited, as last drawn.
    int shownBank_ = 0;
    int focusedEntry_ = 0;
    // The entry the sequence page's chain entry overwrites next once all eight are in use.
    int entryCursor_ = 0;

  private:
    struct CellRecord {
        UiScreenSeqChain* screen;
        int entry;
    };
    static void onCellFocused(lv_event_t* event);
    static void onCellDefocused(lv_event_t* event);
    void cellFocused(int entry);
    void cellDefocused(int entry);
    Sequencer* sequencer() const;
    SeqBankSettings* bank() const;
    void refocus();
    void useGroup(lv_group_t* group);
    void showOneShot();
    void drawEntries(const SeqBankSettings& b);

    std::array<std::unique_ptr<UiComponentV9Rect<32, 36>>, ENTRIES> frames_{};
    std::array<lv_obj_t*, ENTRIES> cells_{};
    std::array<lv_obj_t*, ENTRIES> dashLabels_{};
    std::array<lv_obj_t*, ENTRIES> numberLabels_{};
    std::array<CellRecord, ENTRIES> records_{};
    std::array<std::array<char, 12>, ENTRIES> numberTexts_{};
    std::array<char, 32> bankText_{};
    lv_obj_t* titleLabel_ = nullptr;
    lv_obj_t* bankLabel_ = nullptr;
};

}  // namespace ui
