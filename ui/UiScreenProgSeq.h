// The sequence page (screen 29, mode 4): the loaded sequence (name, steps, bank and number,
// modified mark), tempo and clock division beside a narrow piano roll; the program buttons
// choose a sequence of the bank they address, loading it at once or at the end of the playing
// one; rename, patch lock, chain entry, and the copy, save, init and settings screens.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "ui/UiComponentSeqGrid.h"
#include "ui/UiComponentV9Rect.h"
#include "ui/UiScreenBase.h"

class Sequencer;

namespace ui {

class UiScreenEditName;
class UiScreenProgCopySeq;
class UiScreenProgSaveSeq;
class UiScreenSeqChain;
class UiScreenConfirmSeqPatchLock;
class UiScreenConfirmInitSeq;

class UiScreenProgSeq : public UiScreenProgBase {
  public:
    static constexpr int SCREEN_ID = 29;
    static constexpr int MODE = 4;
    static constexpr int BLINK_CYCLES = 5;
    static constexpr int NAME_LENGTH = 12;
    // What init was used for since the page was shown.
    enum InitHold { IDLE = 0, INIT_PRESSED = 1, INIT_ELSEWHERE = 2, CHAIN_ENTRY = 3 };

    UiScreenProgSeq(const ui_screen_construction_args_t& args, UiScreenProgSaveSeq& save);

    void update() override;
    void onSoftButton0Press() override;
    void onSoftButton1Press() override;
    void onSoftButton2Press() override;
    void onSoftButton3Press() override;
    void onShow() override;
    void onHide() override;
    void redraw() override;
    void onMoreButton(int /*moreButton*/) override { initHold_ = IDLE; }
    void onInitUsedElsewhere() override { initHold_ = INIT_ELSEWHERE; }
    void onProgStepPress() override;
    void onInitPress() override { initHold_ = INIT_PRESSED; }
    void onInitRelease() override;
    void onCopyPress() override;
    void onSavePress() override;
    void onCompare(bool pressed) override;
    void enterPage() override;
    void leavePage() override;
    void updatePage() override;

    // Chooses sequence i of the bank the buttons address.
    void chooseSequence(int i);
    // Button i goes into the current bank's chain.
    void enterChain(int i);
    void toggleLockPatch();
    // The name editor's result for the loaded sequence.
    void renameSequence(const std::string& name);

    int initHold() const { return initHold_; }
    bool shiftLabels() const { return shiftLabels_; }
    bool positionShown() const;
    bool modifiedShown() const;
    const char* stepsText() const { return stepsText_.data(); }
    const char* positionText() const { return positionText_.data(); }
    const char* nameText() const { return nameText_.data(); }
    const char* tempoText() const { return tempoText_.data(); }
    const char* divisionText() const { return divisionText_.data(); }
    UiComponentSeqGrid& grid() { return grid_; }

    UiScreenProgSaveSeq& saveSeqScreen_;
    UiScreenEditName* editNameScreen_ = nullptr;
    UiScreenProgCopySeq* copySeqScreen_ = nullptr;
    UiScreenSeqChain* chainScreen_ = nullptr;
    UiScreenConfirmSeqPatchLock* patchLockScreen_ = nullptr;
    UiScreenConfirmInitSeq* initSeqScreen_ = nullptr;
    std::function<void(std::string)> renameSequenceCallback_;

  private:
    Sequencer* sequencer() const;
    int nextBank() const;
    void setShiftLabels(bool shift);
    void setPositionShown(bool shown);
    void drawTempo();
    void drawDivision();
    void drawModified();
    void blink(int shownBank);

    UiComponentV9Rect<128, 16> boxA_;
    UiComponentV9Rect<128, 37> boxB_;
    UiComponentSeqGrid grid_;
    lv_obj_t* stepsLabel_ = nullptr;
    lv_obj_t* positionLabel_ = nullptr;
    lv_obj_t* nameLabel_ = nullptr;
    lv_obj_t* modifiedMark_ = nullptr;
    lv_obj_t* tempoLabel_ = nullptr;
    lv_obj_t* divisionLabel_ = nullptr;
    std::array<char, 32> stepsText_{};
    std::array<char, 32> positionText_{};
    std::array<char, 32> nameText_{};
    std::array<char, 32> tempoText_{};
    std::array<char, 32> divisionText_{};
    int initHold_ = IDLE;
    bool shiftLabels_ = false;
    int drawnBpm_ = 0;
    int drawnDivision_ = -1;
    bool drawnPerStep_ = false;
    bool drawnModified_ = false;
    int drawnSequence_ = -1;
    int drawnBank_ = -1;
    int drawnLength_ = -1;
    int blinkCount_ = 0;
    bool blinkHidden_ = false;
};

}  // namespace ui
