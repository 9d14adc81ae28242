/*
 * Runs a two-question dialog in which the current state object answers redraws and confirm input,
 * while the screen owns the label and the text buffers the states write through. Confirming the
 * first question moves on to the second; confirming that one calls the virtual start(), which
 * leads to the tuning or the automatic calibration screen. The prompt is stored apart from the
 * temperature, so the second question can refresh the reading on each update without composing its
 * question again.
 */
#include "ui/UiScreenConfirmTuning.h"

#include <cstdio>

#include "elements/PanelState.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenTuning.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int CONFIRM = 58;
constexpr int CANCEL = 50;
constexpr int ARE_YOU_SURE = 1017;
constexpr int COOLED_DOWN = 1018;
constexpr int CURRENT_TEMP = 1045;
// Screen ids for showScreen(), unlike the text ids above, which go through text().
constexpr int TUNING_SCREEN = 69;
constexpr int AUTOCAL_SCREEN = 70;

}  // namespace

UiScreenConfirmTuningBase::UiScreenConfirmTuningBase(const ui_screen_construction_args_t& args,
                                                     int titleTextId, int durationTextId)
    : UiScreenBase(args),
      frame_(std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)),
      titleTextId_(titleTextId),
      durationTextId_(durationTextId) {
    // Placeholder for the reading; without a panel state showTemperature() keeps showing it.
    std::snprintf(temperature_.data(), temperature_.size(), "??.? C");
    bodyLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(bodyLabel_, 3);
    styleManager_->addStyle(bodyLabel_, 25);
    lv_obj_set_width(bodyLabel_, 248);
    lv_obj_set_style_text_align(bodyLabel_, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_align(bodyLabel_, LV_ALIGN_CENTER, 0, 0);
    lv_label_set_text_static(bodyLabel_, "");
    setState(ConfirmTuningState::AreYouSure,
             std::make_unique<UiStateConfirmTuningAreYouSure>(this));
    setState(ConfirmTuningState::Confirm, std::make_unique<UiStateConfirmTuningConfirm>(this));
    makeSoftButton(0, CONFIRM);
    makeSoftButton(3, CANCEL);
}

const char* UiScreenConfirmTuningBase::text(int id) const {
    return localizer_ != nullptr ? localizer_->lookup(static_cast<unsigned>(id)) : "";
}

void UiScreenConfirmTuningBase::redraw() {
    lv_label_set_text_static(frame_->titleLabel(), text(titleTextId_));
    currentState()->redraw();
}

void UiScreenConfirmTuningBase::onSoftButton3Press() {
    showScreen(TUNING_MENU);
}

void UiScreenConfirmTuningBase::showScreen(int id) {
    if (uiMain_ != nullptr) uiMain_->showScreen(id);
}

// The text is copied into prompt_ and cut at 127 characters; showTemperature() later builds on
// that copy.
void UiScreenConfirmTuningBase::setPrompt(const char* text) {
    std::snprintf(prompt_.data(), prompt_.size(), "%s", text);
    body_ = prompt_.data();
    lv_label_set_text(bodyLabel_, body_.c_str());
}

void UiScreenConfirmTuningBase::showTemperature() {
    if (panelState_ != nullptr) {
        std::snprintf(temperature_.data(), temperature_.size(), "%2.1f C",
                      static_cast<double>(panelState_->temperature.reading()));
    }
    // Built from prompt_, not from body_, so repeated updates replace the reading instead of
    // adding another: prompt "P" at 36.52 gives "P 36.5 C" each time.
    body_ = std::string(prompt_.data()) + " " + temperature_.data();
    lv_label_set_text(bodyLabel_, body_.c_str());
}

void UiStateConfirmTuningAreYouSure::redraw() {
    screen_->setPrompt(screen_->text(ARE_YOU_SURE));
}

void UiStateConfirmTuningAreYouSure::confirm() {
    screen_->changeState(ConfirmTuningState::Confirm);
}

void UiStateConfirmTuningConfirm::update() {
    screen_->showTemperature();
}

// Puts up the question without a reading; the next update() adds it.
void UiStateConfirmTuningConfirm::redraw() {
    char prompt[UiScreenConfirmTuningBase::TEXT_SIZE];
    std::snprintf(prompt, sizeof prompt, "%s %s %s", screen_->text(COOLED_DOWN),
                  screen_->text(screen_->durationTextId()), screen_->text(CURRENT_TEMP));
    screen_->setPrompt(prompt);
}

void UiStateConfirmTuningConfirm::confirm() {
    screen_->start();
}

void UiScreenConfirmTuning::start() {
    // Both flags are written before the screen is shown, so a value left by an earlier start does
    // not carry over.
    if (tuningScreen_ != nullptr) {
        tuningScreen_->quickTune_ = false;
        tuningScreen_->calibrateAfter_ = false;
    }
    showScreen(TUNING_SCREEN);
}

void UiScreenConfirmTuneAndCal::start() {
    if (tuningScreen_ != nullptr) {
        tuningScreen_->quickTune_ = false;
        tuningScreen_->calibrateAfter_ = true;
    }
    showScreen(TUNING_SCREEN);
}

void UiScreenConfirmAutocal::start() {
    showScreen(AUTOCAL_SCREEN);
}

}  // namespace ui
