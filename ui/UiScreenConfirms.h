// The confirmation screens: init patch, bank, More page, sequence and
// sequence bank, the sequence patch lock, and the three tuning and calibration confirmations.
// Each stands as its base with the states and references init hands it.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiScreenBase.h"
#include "ui/UiScreenConfirmInitBank.h"
#include "ui/UiScreenConfirmInitPatch.h"
#include "ui/UiScreenConfirmInitSeq.h"
#include "ui/UiScreenConfirmInitSeqBank.h"
#include "ui/UiScreenConfirmSeqPatchLock.h"
#include "ui/UiScreenConfirmTuning.h"
#include "ui/UiState.h"

class BaseElement;

namespace ui {

class UiScreenProgBank;
class UiScreenTuning;

// Init held with a More button: asks before every element of that More page is reset to its
// default. The pump hands it the page (and the text naming it) before showing it.
class UiScreenConfirmInitMore : public UiScreenBase {
  public:
    static constexpr int DEFAULT_PAGE_TEXT = 72;  // "LFO 1"
    explicit UiScreenConfirmInitMore(const ui_screen_construction_args_t& args);
    ~UiScreenConfirmInitMore() override;

    // page null, or not a More page: nothing to reset.
    void setPage(int pageTextId, UiScreenBase* page);
    int pageTextId() const { return pageTextId_; }
    UiScreenBase* page() const { return page_; }
    const char* titleText() const { return titleText_.data(); }
    lv_obj_t* noticeLabel() const { return noticeLabel_; }

    // CONFIRM: reset the page's elements, then the home page.
    void onSoftButton0Press() override;
    // CANCEL: the home page, nothing reset.
    void onSoftButton3Press() override;
    void redraw() override;

  private:
    void showHomePage();

    std::unique_ptr<UiComponentTitledRect> box_;
    int pageTextId_ = DEFAULT_PAGE_TEXT;
    UiScreenBase* page_ = nullptr;
    const std::vector<BaseElement*>* elements_ = nullptr;
    std::array<char, 96> titleText_{};
    lv_obj_t* noticeLabel_ = nullptr;
};

// A tuning or calibration run asked for: title and warning texts; the tuning screen follows.
}  // namespace ui
