/*
 * Lets a player trim one calibration channel of one voice by hand. The selection, voice_ and
 * channel_, is passed to the engine's service requests under their mutex, and loadTrim() then
 * copies the selected trim byte into the panel's manualCalValue element. The encoder and the minus
 * and plus buttons change that element, while update() shows the byte read back from the engine.
 * enterPage() puts the engine into its calibration mode and leavePage() returns it to normal, so
 * the two must stay paired.
 */
#include "ui/UiScreenManualCal.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "calibration/LiveCalibrationFile.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenAutoCal.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

// The order matches the Label values VOICE, CHANNEL and VALUE, which index the value labels.
constexpr std::array<int, 3> CAPTIONS = {868, 869, 870};  // "Voice", "Cal", "Value"
constexpr int MINUS = 52;
constexpr int PLUS = 51;
constexpr int RELOAD = 53;
constexpr int SAVED = 1028;        // "SAVED CALIBRATIONS TO DISK."
constexpr int SAVE_FAILED = 1031;  // "!!CALIBRATION FAILED!!"
constexpr int MENU_SCREEN = 60;
constexpr int PATCH_MODE = 1;
constexpr int TRIM_MAX = 255;
constexpr float SHIFT_STEP = 10.0f;

lv_obj_t* makeLabel(UiStyleManager* styles, lv_obj_t* parent, int x, int y) {
    lv_obj_t* label = lv_label_create(parent);
    styles->addStyle(label, 2);
    lv_obj_set_pos(label, x, y);
    // A new LVGL label shows a default text, so it is emptied until real text arrives.
    lv_label_set_text_static(label, "");
    return label;
}

}  // namespace

UiScreenManualCal::UiScreenManualCal(const ui_screen_construction_args_t& args)
    : UiScreenProgBase(args) {
    for (std::size_t i = 0; i < CAPTIONS.size(); ++i) {
        // The rows lie at 4, 12 and 20, with the status line below at 28. All three labels of a
        // row start at the same x; placeValues() spreads them out once the captions have their
        // text.
        const int y = 4 + 8 * static_cast<int>(i);
        captions_[i] = makeLabel(styleManager_, screenObject_, 2, y);
        separators_[i] = makeLabel(styleManager_, screenObject_, 2, y);
        lv_label_set_text_static(separators_[i], ": ");
        values_[i] = makeLabel(styleManager_, screenObject_, 2, y);
    }
    status_ = makeLabel(styleManager_, screenObject_, 2, 28);
    lv_label_set_text_static(values_[VOICE], voiceText_.data());
    lv_label_set_text_static(values_[VALUE], valueText_.data());
    makeSoftButton(0, MINUS);
    makeSoftButton(1, PLUS);
    makeSoftButton(2, RELOAD);
}

const char* UiScreenManualCal::labelText(Label which) const {
    // STATUS is 3, one past the end of the value labels, so it needs its own label.
    lv_obj_t* label = which == STATUS ? status_ : values_[static_cast<std::size_t>(which)];
    return lv_label_get_text(label);
}

int UiScreenManualCal::trim() const {
    if (engine_ == nullptr) return 0;
    auto& dac = engine_->voices_.calibration_.voices[static_cast<std::size_t>(voice_)].calDac;
    // The engine thread writes the trim as the encoder moves it.
    return std::atomic_ref<std::uint8_t>(dac[static_cast<std::size_t>(channel_)])
        .load(std::memory_order_relaxed);
}

void UiScreenManualCal::placeValues() {
    for (std::size_t i = 0; i < CAPTIONS.size(); ++i) {
        // A label's width follows its text only after a layout pass. Without it the separator, and
        // then the value, would be aligned to the old width and could overlap a longer caption.
        lv_obj_update_layout(captions_[i]);
        lv_obj_align_to(separators_[i], captions_[i], LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
        lv_obj_update_layout(separators_[i]);
        lv_obj_align_to(values_[i], separators_[i], LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
    }
}

void UiScreenManualCal::redraw() {
    if (localizer_ == nullptr) return;
    for (std::size_t i = 0; i < CAPTIONS.size(); ++i)
        lv_label_set_text_static(captions_[i], localizer_->lookup(CAPTIONS[i]));
    // Captions differ in width between languages, so the rest of each row is placed again after
    // they change.
    placeValues();
}

void UiScreenManualCal::update() {
    std::snprintf(voiceText_.data(), voiceText_.size(), "%d", voice_);
    lv_label_set_text_static(values_[VOICE], voiceText_.data());
    if (localizer_ != nullptr) {
        lv_label_set_text_static(values_[CHANNEL],
                                 localizer_->lookup(UiScreenAutoCal::stepNameText(channel_)));
    }
    // The engine's byte is shown, not the panel element's value, so the display follows what the
    // engine holds.
    std::snprintf(valueText_.data(), valueText_.size(), "%d", trim());
    lv_label_set_text_static(values_[VALUE], valueText_.data());
}

void UiScreenManualCal::updatePage() {
    if (panelState_ == nullptr) return;
    // The step is set again on each page update, so pressing or releasing SHIFT takes effect while
    // the encoder is in use.
    panelState_->manualCalValue.step_ = panelState_->shiftButton.state_ != 0 ? SHIFT_STEP : 1.0f;
    for (int i = 0; i < CHANNELS; ++i) {
        // Two of the sixteen LEDs are lit, one in each half: voice 2 with channel 5 lights buttons
        // 2 and 13.
        panelState_->stepButton[static_cast<std::size_t>(i)].ledLevel_ = i == voice_ ? 127 : 0;
        panelState_->stepButton[static_cast<std::size_t>(CHANNELS + i)].ledLevel_ =
            i == channel_ ? 127 : 0;
    }
}

void UiScreenManualCal::loadValue(int value) {
    if (panelState_ != nullptr) panelState_->manualCalValue.setIntValue(value);
}

void UiScreenManualCal::selectVoice(int voice) {
    voice_ = voice;
    if (engine_ == nullptr) return;
    ServiceState& s = engine_->service_;
    {
        std::lock_guard<std::mutex> lock(s.calibrationMutex_);
        // One pass turns the chosen voice's output on and the others off, and the lock keeps a
        // reader that also takes it from seeing two voices on.
        for (int v = 0; v < ENGINE_VOICES; ++v)
            s.requests_[static_cast<std::size_t>(v)].calOutputOn_ = v == voice ? 1 : 0;
    }
    s.manualCalVoice_.store(voice);
}

void UiScreenManualCal::selectChannel(int channel) {
    channel_ = channel;
    if (engine_ == nullptr) return;
    ServiceState& s = engine_->service_;
    std::lock_guard<std::mutex> lock(s.calibrationMutex_);
    // The channel goes to all voices, so choosing another voice later keeps the same channel.
    for (VoiceCalRequest& r : s.requests_) r.calKind_ = static_cast<std::uint32_t>(channel);
}

void UiScreenManualCal::pressProgStep(int button) {
    // An index outside the sixteen buttons is ignored, negative ones included. Button 5 selects
    // voice 5, and button 11 selects channel 3.
    if (button < 0 || button >= 2 * CHANNELS) return;
    if (button >= CHANNELS) {
        selectChannel(button - CHANNELS);
    } else {
        selectVoice(button);
    }
    // trim() reads voice_ and channel_, so the value is loaded after the selection has changed.
    // Otherwise the encoder would go on from the previous selection's trim.
    loadTrim();
}

void UiScreenManualCal::onProgStepPress() {
    if (uiMain_ != nullptr) pressProgStep(uiMain_->requests_.progStepPressIndex_.get());
}

void UiScreenManualCal::enterPage() {
    // The element takes the selected trim before calibration mode begins, so the engine does not
    // start that mode with a value left from earlier use.
    loadTrim();
    if (engine_ != nullptr) engine_->setVoiceMode(VoiceModes::CvCal);
    // The selection survives leaving the page, so it is sent to the engine again on each entry.
    selectVoice(voice_);
    selectChannel(channel_);
    if (panelState_ != nullptr) panelState_->programmerPage.ledLevel_ = 0;
}

void UiScreenManualCal::leavePage() {
    if (engine_ != nullptr) engine_->setVoiceMode(VoiceModes::Normal);
}

void UiScreenManualCal::onShow() {
    // From here the encoder moves the trim element; onHide() clears the target so that turning it
    // on another screen does not change a trim.
    if (engine_ != nullptr && panelState_ != nullptr)
        engine_->encoderTarget_.store(&panelState_->manualCalValue);
    lv_label_set_text_static(status_, "");
}

void UiScreenManualCal::onHide() {
    if (engine_ != nullptr) engine_->encoderTarget_.store(nullptr);
}

void UiScreenManualCal::onSoftButton0Press() {
    if (panelState_ == nullptr) return;
    // A trim is one byte, so only the low eight bits count. At 0 the button does nothing, where a
    // further step down would wrap round to 255.
    const int low = panelState_->manualCalValue.value_ & 0xff;
    if (low != 0) loadValue(low - 1);
}

void UiScreenManualCal::onSoftButton1Press() {
    if (panelState_ == nullptr) return;
    const int low = panelState_->manualCalValue.value_ & 0xff;
    // The upper end stops in the same way: 254 goes to 255, and 255 stays.
    if (low != TRIM_MAX) loadValue(low + 1);
}

void UiScreenManualCal::onSoftButton2Press() {
    if (engine_ == nullptr || panelState_ == nullptr) return;
    calibration::reloadCalibrationFile(*engine_, *panelState_);
    // The reload can replace the selected trim in the engine, so the panel element has to take the
    // new byte.
    loadTrim();
}

void UiScreenManualCal::onSavePress() {
    if (engine_ == nullptr || panelState_ == nullptr || localizer_ == nullptr) return;
    const bool saved = calibration::saveCalibrationFile(*engine_, *panelState_);
    // The result stays on the status line until the next save or until onShow() clears it.
    lv_label_set_text_static(status_, localizer_->lookup(saved ? SAVED : SAVE_FAILED));
}

void UiScreenManualCal::onBack() {
    // Through the system menu back to the patch page; leaving this page ends the engine's
    // calibration mode.
    if (uiMain_ != nullptr) uiMain_->enterMode(MENU_SCREEN, -1, PATCH_MODE);
}

}  // namespace ui
