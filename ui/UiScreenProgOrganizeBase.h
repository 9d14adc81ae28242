// The organise screens' family: pick a source, confirm it, pick a destination, confirm the
// exchange. One state class runs every state by its place in the table; the variants give the
// texts, the level switch, the exchange and the page to return to.
#pragma once

#include <array>
#include <memory>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"
#include "ui/UiState.h"

namespace ui {

class UiScreenProgBank;
class UiScreenProgOrganizeBase;

enum class OrganizeState {
    SelectSource,
    SelectSourceBank,
    ConfirmSource,
    ConfirmSourceBank,
    SelectDestination,
    SelectDestinationBank,
    ReadyToConfirm,
    ReadyToConfirmBank
};

class UiStateOrganizeBase : public UiStateBase<UiScreenProgOrganizeBase> {
  public:
    UiStateOrganizeBase(UiScreenProgOrganizeBase* screen, OrganizeState index)
        : UiStateBase(screen), index_(index) {}
    explicit UiStateOrganizeBase(UiScreenProgOrganizeBase* screen)
        : UiStateOrganizeBase(screen, OrganizeState::SelectSource) {}
    void setIndex(OrganizeState index) { index_ = index; }
    OrganizeState index() const { return index_; }

    void enter() override;
    void onProgStepPress(int index);
    void onSoftButton0();
    void onBack();

  private:
    OrganizeState index_;
};

class UiScreenProgOrganizeBase : public UiScreenProgBase,
                                 public UiStateContext<UiStateOrganizeBase, OrganizeState, 8> {
  public:
    static constexpr int STATE_COUNT = 8;
    static constexpr int TEXT_SIZE = 64;
    // Where the screen returns: the page it was opened from.
    struct Origin {
        int screen;
        int mode;
        int section;
    };
    // Takes the eight states in OrganizeState order.
    UiScreenProgOrganizeBase(const ui_screen_construction_args_t& args, int titleTextId,
                             std::array<std::unique_ptr<UiStateOrganizeBase>, 8> states);
    ~UiScreenProgOrganizeBase() override;
    int titleTextId() const { return titleTextId_; }

    void onShow() override;
    void redraw() override;
    void onSoftButton0Press() override { currentState()->onSoftButton0(); }
    void onSoftButton1Press() override { returnToOriginPage(); }
    void onSoftButton3Press() override { returnToOriginPage(); }
    void onBack() override { currentState()->onBack(); }
    void onProgStepPress() override;
    void onMoreButton(int /*moreButton*/) override { returnToOriginMode(); }
    // The page left put its own program lights back after the show: the state lights again.
    void enterPage() override { changeState(currentIndex()); }
    void leavePage() override;

    // The variant's part.
    virtual Origin origin() const = 0;
    // Whether the items have banks of their own to pick (patches and sequences).
    virtual bool hasBankLevel() const { return true; }
    virtual void initBanksOnShow() {}
    virtual void showLevel(bool /*bankLevel*/) {}
    virtual void performSwap() = 0;
    // The two rows' texts of the current state.
    virtual void formatRows(OrganizeState state) = 0;

    void returnToOriginPage();
    void returnToOriginMode();
    void toBankLevel();
    void toItemLevel();
    // The exchange: the SOFT0 light steady while it runs, then the variant's swap.
    void exchange();
    PanelState* panel() const { return panelState_; }
    const char* sourceText() const { return sourceText_.data(); }
    const char* destText() const { return destText_.data(); }
    bool destRowShown() const;
    const char* text(int id) const;

    int sourceBank_ = 0;
    int destBank_ = 0;
    int sourceItem_ = 0;
    int destItem_ = 0;
    // The bank page the patch and bank organisers' states work with.
    UiScreenProgBank* bankPage_ = nullptr;

  protected:
    std::array<char, TEXT_SIZE> sourceText_{};
    std::array<char, TEXT_SIZE> destText_{};
    int titleTextId_;

  private:
    friend class UiStateOrganizeBase;
    void showDestRow(bool shown);

    std::unique_ptr<UiComponentTitledRect> titleFrame_;
    lv_obj_t* swapCaption_ = nullptr;
    lv_obj_t* sourceLabel_ = nullptr;
    lv_obj_t* withCaption_ = nullptr;
    lv_obj_t* destLabel_ = nullptr;
};

// Eight states, bound to their screen and their place by the screen's constructor.
std::array<std::unique_ptr<UiStateOrganizeBase>, 8> organizeStates();

}  // namespace ui
