/*
 * Judges the front-panel pots one at a time and turns the verdict into a gate for the calibration
 * steps. update() checks the next pot of pots_, paints its pixel and, after the last one, sets
 * ready_, which picks soft button 0's text and decides whether a press may capture.
 * onSoftButton0Press() captures or saves and moves on through setStep(), which restarts the sweep
 * so that no verdict crosses from one step to the next. redraw() derives the title and instruction
 * from saveFailed_ and step_.
 */
#include "ui/UiScreenPanelCal.h"

#include <algorithm>
#include <string_view>

#include "calibration/LiveCalibrationFile.h"
#include "calibration/PotCalibration.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int TITLE = 885;         // "Panel Calibration"
constexpr int SAVE_FAILED = 1031;  // "!!CALIBRATION FAILED!!"
constexpr int NOT_READY = 895;
constexpr int BACK = 321;
constexpr int MENU_SCREEN = 60;
constexpr int PATCH_MODE = 1;
// By step: the instruction and soft button 0's text.
constexpr std::array<int, 5> INSTRUCTIONS = {890, 891, 892, 893, 894};
constexpr std::array<int, 5> BUTTON_TEXTS = {887, 886, 888, 889, 41};
// The readings that count as a pot turned to its centre, minimum and maximum.
constexpr int CENTRE_LOW = 4094;
constexpr int CENTRE_HIGH = 12286;
constexpr int MIN_LIMIT = 4095;
constexpr int MAX_LIMIT = 12284;

using Pot = UiScreenPanelCal::Pot;

// Visited in this order: the per-timbre pots, then the global ones.
const std::array<Pot, 37> TIMBRE_POTS = {{
    {"PITCH LFO RATE", 0, 7},
    {"PITCH LFO SHAPE", 2, 7},
    {"PITCH LFO AMT", 5, 7},
    {"MOD OSC FREQ", 4, 1},
    {"MOD OSC P AMT", 4, 3},
    {"MOD OSC F AMT", 6, 3},
    {"MOD OSC PWM AMT", 4, 5},
    {"MOD OSC A AMT", 6, 5},
    {"MACRO AMT", 8, 7},
    {"OSC 1 FREQ", 8, 1},
    {"OSC 2 FREQ", 14, 1},
    {"OSC 1 PWM", 10, 3},
    {"OSC 1 TRI/SAW", 8, 3},
    {"OSC 1 WAVE MIX", 9, 5},
    {"OSC FM AMT", 11, 1},
    {"OSC 2 PWM", 14, 3},
    {"OSC 2 TRI/SAW", 12, 3},
    {"OSC 2 WAVE MIX", 13, 5},
    {"OSC 1 LVL", 16, 2},
    {"RING MOD LVL", 17, 2},
    {"OSC 2 LVL", 18, 2},
    {"MOD OSC LVL", 19, 2},
    {"NOISE LVL", 20, 2},
    {"OVERLOAD", 21, 2},
    {"FILTER 1 CUTOFF", 23, 1},
    {"FILTER 1 RES", 25, 1},
    {"FILTER 1 EG AMT", 25, 3},
    {"FILTER 2 CUTOFF", 29, 1},
    {"FILTER 2 RES", 27, 1},
    {"FILTER 2 EG AMT", 27, 3},
    {"DETUNE", 35, 7},
    {"TIMBRE VOL", 36, 1},
    {"PAN", 36, 3},
    {"PAN SPREAD", 36, 5},
    {"GLIDE", 0, 9},
    {"PITCH WHEEL", 1, 11, nullptr, nullptr, 1},
    {"MOD WHEEL", 3, 11, nullptr, nullptr, -1},
}};
// In both tables column and row become the pixel at x = 5 * column, y = 2 * row, so a new entry
// must keep its column at or below 42 and its row at or below 11 to fit the 215 by 24 canvas.
const std::array<Pot, 23> GLOBAL_POTS = {{
    {"BPM", 13, 7},
    {"ARP CLK DIV", 16, 5},
    {"SEQ CLK DIV", 16, 7},
    {"DELAY TIME L", 38, 1},
    {"DELAY TIME R", 40, 1},
    {"DELAY FDBCK", 38, 3},
    {"DELAY CHARACTER", 40, 3},
    {"DELAY MIX", 39, 5},
    {"MAIN OUT LVL", 42, 1},
    {"HEADPHONE LVL", 42, 3},
    {"LOW CUT FREQ", 42, 5},
    {"LFO 1 RATE", 0, 0},
    {"LFO 1 AMP", 2, 1},
    {"LFO 2 RATE", 0, 3},
    {"LFO 2 AMP", 2, 4},
    {"FILT EG ATTACK", 31, 1},
    {"FILT EG DECAY", 32, 1},
    {"FILT EG SUSTAIN", 33, 1},
    {"FILT EG RELEASE", 34, 1},
    {"AMP EG ATTACK", 31, 4},
    {"AMP EG DECAY", 32, 4},
    {"AMP EG SUSTAIN", 33, 4},
    {"AMP EG RELEASE", 34, 4},
}};

// The pot of a map shown under a name.
template <class Map>
bool findPot(const Map& map, Pot& pot) {
    // The match is by displayed text, so a knob whose name differs from the table in even one
    // character is not found; the constructor then leaves that pot off the map and out of the
    // sweep.
    for (const auto& [input, knob] : map) {
        if (std::string_view(knob->displayName()) != pot.name) continue;
        pot.state = knob;
        pot.range = &knob->range_;
        return true;
    }
    return false;
}

}  // namespace

UiScreenPanelCal::UiScreenPanelCal(const ui_screen_construction_args_t& args)
    : UiScreenProgBase(args) {
    if (panelState_ != nullptr) {
        // The loop copies each entry because findPot() fills in state and range; only filled
        // copies enter pots_, so update() can follow both pointers without a check.
        for (Pot pot : TIMBRE_POTS) {
            if (findPot(panelState_->timbrePotMap_, pot)) pots_.push_back(pot);
        }
        for (Pot pot : GLOBAL_POTS) {
            if (findPot(panelState_->globalPotMap_, pot)) pots_.push_back(pot);
        }
    }
    title_ = lv_label_create(screenObject_);
    styleManager_->addStyle(title_, 4);
    lv_obj_align(title_, LV_ALIGN_TOP_MID, 0, 6);
    lv_label_set_text_static(title_, "");
    instruction_ = lv_label_create(screenObject_);
    styleManager_->addStyle(instruction_, 2);
    lv_obj_set_pos(instruction_, 2, 16);
    lv_label_set_text_static(instruction_, "");
    canvas_ = lv_canvas_create(screenObject_);
    lv_obj_set_scrollbar_mode(canvas_, LV_SCROLLBAR_MODE_OFF);
    lv_canvas_set_buffer(canvas_, pixels_.data(), CANVAS_WIDTH, CANVAS_HEIGHT,
                         LV_IMG_CF_TRUE_COLOR);
    lv_obj_set_pos(canvas_, 14, 26);
    // Each pot counts as out of place until it is first judged. PAN at column 36, row 3 goes to x
    // 180, y 6, which is index 6 * 215 + 180 = 1470.
    for (const Pot& pot : pots_)
        pixels_[static_cast<std::size_t>(2 * pot.row * CANVAS_WIDTH + 5 * pot.column)].full =
            OUT_OF_PLACE;
    makeSoftButton(0, NOT_READY);
    makeSoftButton(3, BACK);
}

std::uint8_t UiScreenPanelCal::pixel(int x, int y) const {
    if (x < 0 || x >= CANVAS_WIDTH || y < 0 || y >= CANVAS_HEIGHT) return 0;
    return pixels_[static_cast<std::size_t>(y * CANVAS_WIDTH + x)].full;
}

int UiScreenPanelCal::judgedReading(const Pot& pot) {
    const int m = pot.state->reading(*pot.range);
    if (pot.wheel == 0) return m;
    const int mask = pot.range->fullScale;
    const int c = mask / 2;
    // The wheels travel a third as far as a pot: their deviation counts ten thirds.
    const int deviation = static_cast<int>(static_cast<float>(m - c) * 10.0f / 3.0f);
    // With a fullScale of 16383 the centre is 8191; a reading of 9420 deviates by 1229, stretched
    // to 4096, so the pitch wheel is judged at 12287, just enough for SET_MAX, and the mod wheel
    // at 4095, just enough for SET_MIN. The clamp keeps a longer travel inside 0 to fullScale.
    return std::clamp(c + pot.wheel * deviation, 0, mask);
}

// Both centre bounds are exclusive, so 4095 to 12285 passes; the other two steps overlap that band
// by one reading each, 4095 for the minimum and 12285 for the maximum. Pots without a centre
// detent pass SET_MID wherever they stand, and STORE and COMPLETE ask nothing of the pots.
bool UiScreenPanelCal::inPlace(int step, int reading, bool needsCentre) {
    switch (step) {
        case SET_MID:
            return !needsCentre || (reading > CENTRE_LOW && reading < CENTRE_HIGH);
        case SET_MIN:
            return reading <= MIN_LIMIT;
        case SET_MAX:
            return reading > MAX_LIMIT;
        default:
            return true;
    }
}

void UiScreenPanelCal::update() {
    // With no pots found there is no sweep, so ready_ stays as setStep() left it and the three
    // capture steps stay closed.
    if (pots_.empty()) return;
    const Pot& pot = pots_[sweepIndex_];
    const bool placed = inPlace(step_, judgedReading(pot), pot.range->centreDetent != 0);
    pixels_[static_cast<std::size_t>(2 * pot.row * CANVAS_WIDTH + 5 * pot.column)].full =
        placed ? IN_PLACE : OUT_OF_PLACE;
    lv_obj_invalidate(canvas_);
    // One stray pot is remembered for the rest of the sweep; the verdict falls only after the last
    // pot, so with all 60 entries found it takes 60 calls.
    if (!placed) sweepOutOfPlace_ = true;
    if (++sweepIndex_ < pots_.size()) return;
    sweepIndex_ = 0;
    const bool ready = !sweepOutOfPlace_;
    sweepOutOfPlace_ = false;
    if (ready == ready_) return;
    ready_ = ready;
    followStep();
}

void UiScreenPanelCal::followStep() {
    setSoftButtonText(0, ready_ ? BUTTON_TEXTS[static_cast<std::size_t>(step_)] : NOT_READY);
    refreshSoftButtons();
}

void UiScreenPanelCal::redraw() {
    if (localizer_ == nullptr) return;
    lv_label_set_text_static(title_, localizer_->lookup(saveFailed_ ? SAVE_FAILED : TITLE));
    lv_label_set_text_static(instruction_,
                             localizer_->lookup(INSTRUCTIONS[static_cast<std::size_t>(step_)]));
}

void UiScreenPanelCal::setStep(int step) {
    step_ = step;
    // A new step is judged by whole sweeps of its own: readiness left from the step before
    // would let a press capture pots that were never moved.
    ready_ = step >= STORE;
    saveFailed_ = false;
    sweepIndex_ = 0;
    sweepOutOfPlace_ = false;
    // Comes last because followStep() reads step_ and ready_ to choose the button text.
    followStep();
}

void UiScreenPanelCal::onSoftButton0Press() {
    if (step_ <= SET_MAX && !ready_) return;
    switch (step_) {
        case SET_MID:
            // Only the centre-detent pots were asked to their middle: the others keep theirs.
            if (panelState_ != nullptr) panelState_->calibratePotCentres();
            setStep(SET_MIN);
            break;
        case SET_MIN:
            if (panelState_ != nullptr)
                calibration::capturePotPoint(*panelState_, calibration::PotPoint::Min);
            setStep(SET_MAX);
            break;
        case SET_MAX:
            if (panelState_ != nullptr)
                calibration::capturePotPoint(*panelState_, calibration::PotPoint::Max);
            setStep(STORE);
            break;
        case STORE:
            if (engine_ != nullptr && panelState_ != nullptr &&
                !calibration::saveCalibrationFile(*engine_, *panelState_)) {
                // The card refused the file: say so and stay, STORE tries again.
                saveFailed_ = true;
                redraw();
                break;
            }
            setStep(COMPLETE);
            break;
        default:
            leaveToMenu();
            break;
    }
}

// Going back undoes no capture: the step returned to captures again when it is confirmed. STORE
// and COMPLETE both return to SET_MAX, so the maximum is taken afresh before the next save.
void UiScreenPanelCal::stepBack() {
    switch (step_) {
        case SET_MID:
            leaveToMenu();
            break;
        case SET_MIN:
            setStep(SET_MID);
            break;
        case SET_MAX:
            setStep(SET_MIN);
            break;
        default:
            setStep(SET_MAX);
            break;
    }
}

void UiScreenPanelCal::enterPage() {
    if (panelState_ != nullptr) panelState_->calibratePotCentres();
    // Entry restarts at SET_MID whatever step the page was left at, and setStep() also clears the
    // mark of a failed save.
    setStep(SET_MID);
    if (panelState_ != nullptr) panelState_->programmerPage.ledLevel_ = 0;
}

void UiScreenPanelCal::leaveToMenu() {
    if (uiMain_ != nullptr) uiMain_->enterMode(MENU_SCREEN, -1, PATCH_MODE);
}

}  // namespace ui
