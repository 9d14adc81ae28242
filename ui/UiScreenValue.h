// The value pop-up: the name and value of the element that just changed, the value stored in
// the current patch and the patch's name. It redraws once per change (and when a shown clock
// divider moves), computes its own texts for rates, divisions, delay times and the low cut,
// and returns to the home page when no change has come for the PARAM CHANGE TIME.
#pragma once

#include <array>

#include "ui/PylonUiMain.h"
#include "ui/UiComponentV9Rect.h"
#include "ui/UiScreenBase.h"

class BaseElement;

namespace ui {

class UiScreenValue : public UiScreenBase {
  public:
    static constexpr std::size_t TEXT_SIZE = 48;

    explicit UiScreenValue(const ui_screen_construction_args_t& args);

    void update() override;
    void onShow() override;

    // Takes a change the changed-element handler reported, if a new one came.
    void takeReportedChange();
    // The current time in milliseconds of the realtime clock.
    static double nowMs();

    BaseElement* element() const { return element_; }
    const char* valueText() const { return valueText_.data(); }
    const char* savedText() const { return savedText_.data(); }
    bool savedShown() const;
    lv_obj_t* nameLabel() const { return nameLabel_; }
    lv_obj_t* patchNameLabel() const { return patchNameLabel_; }
    // The name and value last drawn, for other threads (diagnostics and tests).
    SharedText shownName_;
    SharedText shownValue_;

  private:
    void computeTexts();
    bool computeSpecialTexts();
    void lfoTexts(int lfo, int t, float v, float stored);
    void globalLfoTexts(int lfo, float v, float stored);
    void divisionTexts(const char* (*table)(int, float), int syncType, float v, float stored);
    void oscTexts(int t, float v, float stored);
    void delayTexts(int side, float v, float stored);
    // 0 the arpeggiator's, 1 the sequencer's divider when the element shows its division; -1.
    int dividerOf(const BaseElement* element) const;
    void dividerTexts(int which);
    void frequencyTexts(float v, float stored);

    BaseElement* element_ = nullptr;
    lv_obj_t* nameLabel_ = nullptr;
    lv_obj_t* valueLabel_ = nullptr;
    lv_obj_t* savedValueLabel_ = nullptr;
    lv_obj_t* savedLabel_ = nullptr;
    lv_obj_t* patchNameLabel_ = nullptr;
    std::array<char, TEXT_SIZE> valueText_{};
    std::array<char, TEXT_SIZE> savedText_{};
    UiComponentV9Rect<256, 37> valueFrame_;
    UiComponentV9Rect<129, 16> patchFrame_;
    UiComponentV9Rect<126, 16> savedFrame_;
    bool redrawPending_ = true;
    // Milliseconds of the realtime clock; double, as a float of the epoch's milliseconds
    // resolves only about two minutes.
    double shownAtMs_ = 0.0;
    unsigned changesTaken_ = 0;
    // The divider state the drawn division texts were made from.
    UiDividerIndices shownDivider_;
    bool shownPerStep_ = false;
};

}  // namespace ui
