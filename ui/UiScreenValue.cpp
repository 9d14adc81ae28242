/*
 * Draws the pop-up for the element that changed last. Both onShow and update pull the reported
 * change from PylonUiMain by comparing a counter; update then checks the timeout, decides whether
 * a redraw is due and has computeTexts fill valueText_ and savedText_ before refreshing the
 * labels. Elements whose text depends on other elements, such as a rate on its sync switch and
 * limits, are recognised by address and get special texts; the rest supply their own. The value
 * labels point straight at the two member buffers, so the buffers must be filled before the labels
 * are set.
 */
#include "ui/UiScreenValue.h"

#include <chrono>
#include <cstdio>

#include "elements/PanelState.h"
#include "platform/Clock.h"
#include "storage/PatchManager.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/UiValueTexts.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int SAVED = 929;
constexpr int PER_STEP = 973;

// The elements of a per-timbre LFO the pop-up reads.
struct TimbreLfo {
    // Accessors rather than references, because the tables below are constants while the
    // PanelState is known at run time.
    BaseKnob& (*rate)(PanelState&);
    BaseToggle& (*sync)(PanelState&);
    BaseIncDec& (*syncType)(PanelState&);
    BaseKnob& (*rateMin)(PanelState&);
    BaseKnob& (*rateMax)(PanelState&);
};

// The same five roles as TimbreLfo, but these elements hold one value instead of one per timbre,
// so their classes and accessors differ.
struct GlobalLfo {
    GlobalBaseKnob& (*rate)(PanelState&);
    GlobalBaseToggle& (*sync)(PanelState&);
    GlobalBaseIncDec& (*syncType)(PanelState&);
    GlobalBaseKnob& (*rateMin)(PanelState&);
    GlobalBaseKnob& (*rateMax)(PanelState&);
};

using P = PanelState;
// The position in this array is the lfo number computeSpecialTexts passes to lfoTexts, and its
// loop bound of 3 must match the size. The lambdas capture nothing, so they convert to the plain
// function pointers above.
constexpr std::array<TimbreLfo, 3> TIMBRE_LFOS = {{
    {[](P& p) -> BaseKnob& { return p.lfo1Rate; }, [](P& p) -> BaseToggle& { return p.lfo1Sync; },
     [](P& p) -> BaseIncDec& { return p.lfo1SyncType; },
     [](P& p) -> BaseKnob& { return p.lfo1RateLowLimit; },
     [](P& p) -> BaseKnob& { return p.lfo1RateHighLimit; }},
    {[](P& p) -> BaseKnob& { return p.lfo2Rate; }, [](P& p) -> BaseToggle& { return p.lfo2Sync; },
     [](P& p) -> BaseIncDec& { return p.lfo2SyncType; },
     [](P& p) -> BaseKnob& { return p.lfo2RateLowLimit; },
     [](P& p) -> BaseKnob& { return p.lfo2RateHighLimit; }},
    {[](P& p) -> BaseKnob& { return p.pitchLfoRate; },
     [](P& p) -> BaseToggle& { return p.pitchLfoSync; },
     [](P& p) -> BaseIncDec& { return p.pitchLfoSyncType; },
     [](P& p) -> BaseKnob& { return p.pitchLfoRateLowLimit; },
     [](P& p) -> BaseKnob& { return p.pitchLfoRateHighLimit; }},
}};

// Indexed by the lfo number given to globalLfoTexts; the second loop in computeSpecialTexts relies
// on there being two entries.
constexpr std::array<GlobalLfo, 2> GLOBAL_LFOS = {{
    {[](P& p) -> GlobalBaseKnob& { return p.gLfo1Rate; },
     [](P& p) -> GlobalBaseToggle& { return p.gLfo1Sync; },
     [](P& p) -> GlobalBaseIncDec& { return p.gLfo1SyncType; },
     [](P& p) -> GlobalBaseKnob& { return p.gLfo1RateLowLimit; },
     [](P& p) -> GlobalBaseKnob& { return p.gLfo1RateHighLimit; }},
    {[](P& p) -> GlobalBaseKnob& { return p.gLfo2Rate; },
     [](P& p) -> GlobalBaseToggle& { return p.gLfo2Sync; },
     [](P& p) -> GlobalBaseIncDec& { return p.gLfo2SyncType; },
     [](P& p) -> GlobalBaseKnob& { return p.gLfo2RateLowLimit; },
     [](P& p) -> GlobalBaseKnob& { return p.gLfo2RateHighLimit; }},
}};

// Checked before a per-timbre accessor such as value(t) or compare(t) is called, since
// displayTimbre_ is not assumed to hold 0 or 1.
bool isTimbre(int t) {
    return t == 0 || t == 1;
}

}  // namespace

UiScreenValue::UiScreenValue(const ui_screen_construction_args_t& args)
    : UiScreenBase(args),
      valueFrame_(screenObject_),
      patchFrame_(screenObject_),
      savedFrame_(screenObject_) {
    valueFrame_.setPos(0, 17);
    patchFrame_.setPos(0, 0);
    savedFrame_.setPos(130, 0);
    nameLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(nameLabel_, 5);
    lv_obj_set_pos(nameLabel_, 7, 30);
    lv_label_set_text_static(nameLabel_, "");
    valueLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(valueLabel_, 5);
    lv_obj_align(valueLabel_, LV_ALIGN_TOP_RIGHT, -4, 30);
    // The static variant keeps the pointer and copies nothing, so the label reads valueText_
    // itself for as long as it exists.
    lv_label_set_text_static(valueLabel_, valueText_.data());
    savedValueLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(savedValueLabel_, 2);
    lv_obj_align(savedValueLabel_, LV_ALIGN_TOP_RIGHT, -4, 5);
    lv_label_set_text_static(savedValueLabel_, savedText_.data());
    savedLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(savedLabel_, 2);
    lv_label_set_text_static(savedLabel_, localizer_ != nullptr ? localizer_->lookup(SAVED) : "");
    lv_obj_align_to(savedLabel_, savedValueLabel_, LV_ALIGN_OUT_LEFT_TOP, 0, 0);
    patchNameLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(patchNameLabel_, 2);
    lv_obj_set_pos(patchNameLabel_, 7, 5);
    lv_label_set_text_static(patchNameLabel_, "");
}

// update subtracts valueTime_ from this, so whoever writes that field has to use the same clock
// and the same unit.
double UiScreenValue::nowMs() {
    return std::chrono::duration<double, std::milli>(platform::realtimeNow()).count();
}

// The timer restarts after the change is taken, replacing the change's own time, so the page gets
// its full display time even when the change is older. The redraw is forced because an element
// that was already drawn brings no new change.
void UiScreenValue::onShow() {
    takeReportedChange();
    redrawPending_ = true;
    shownAtMs_ = nowMs();
}

// Compares counters for inequality, so wrap-around does no harm. Several changes between two polls
// collapse into one, and the newest element wins.
void UiScreenValue::takeReportedChange() {
    if (uiMain_ == nullptr) return;
    // The counter is read before the element and time: with a writer that stores those two first
    // and then releases the counter, both are visible here. A change arriving in between raises
    // the counter again and is picked up by the next poll.
    const unsigned changes = uiMain_->valueChanges_.load(std::memory_order_acquire);
    if (changes == changesTaken_) return;
    changesTaken_ = changes;
    element_ = uiMain_->valueElement_.load();
    shownAtMs_ = uiMain_->valueTime_.load();
    redrawPending_ = true;
}

void UiScreenValue::update() {
    takeReportedChange();
    // The parameter is in seconds, so 1.5 becomes 1500 ms; without a panel state the pop-up stays
    // for two seconds.
    const float timeoutMs =
        panelState_ != nullptr ? panelState_->paramChangeTime.displayValue() * 1000.0f : 2000.0f;
    // Strictly greater: with 2000 ms, a pop-up shown at 10000 stays at 12000 and goes at 12001.
    // There is no return here, so a pending redraw below is still carried out in the same pass.
    if (nowMs() - shownAtMs_ > static_cast<double>(timeoutMs)) onBack();
    // The router thread takes a turned division a little after the change came: follow the
    // divider while its division is shown.
    const int which = dividerOf(element_);
    // Skipped while a redraw is already pending, because the assignment below would otherwise
    // overwrite that request with false.
    if (which >= 0 && !redrawPending_ && uiMain_ != nullptr) {
        const UiDividerIndices now = uiMain_->dividerIndices_(which);
        redrawPending_ = now.selected != shownDivider_.selected ||
                         now.requested != shownDivider_.requested ||
                         uiMain_->perStepMode_() != shownPerStep_;
    }
    // With no element yet, a pending redraw stays pending until one is reported.
    if (element_ == nullptr || !redrawPending_) return;
    computeTexts();
    // The pointer is unchanged, but LVGL cannot notice that the characters behind it changed;
    // setting it again makes it measure and draw the new text.
    lv_label_set_text_static(valueLabel_, valueText_.data());
    lv_label_set_text_static(savedValueLabel_, savedText_.data());
    lv_label_set_text_static(nameLabel_,
                             localizer_ != nullptr
                                 ? localizer_->lookup(static_cast<unsigned>(element_->nameTextId_))
                                 : "");
    if (uiMain_ != nullptr && uiMain_->patches_ != nullptr) {
        storage::PatchManager& patches = *uiMain_->patches_;
        // This variant copies the text. The pointer from c_str() may become invalid when the patch
        // name is changed, so the label must not keep it.
        lv_label_set_text(
            patchNameLabel_,
            patches.patchNames_[static_cast<std::size_t>(patches.selectedSlot())].c_str());
    }
    // Aligning to another object is done once and does not follow it later. The saved value is
    // right-aligned and its width varies with the text, so the caption has to be placed again
    // after each new text.
    lv_obj_align_to(savedLabel_, savedValueLabel_, LV_ALIGN_OUT_LEFT_TOP, 0, 0);
    if (savedShown()) {
        lv_obj_clear_flag(savedLabel_, LV_OBJ_FLAG_HIDDEN);
        lv_obj_clear_flag(savedValueLabel_, LV_OBJ_FLAG_HIDDEN);
    } else {
        lv_obj_add_flag(savedLabel_, LV_OBJ_FLAG_HIDDEN);
        lv_obj_add_flag(savedValueLabel_, LV_OBJ_FLAG_HIDDEN);
    }
    // Read back from the label, so the published name is exactly the drawn one, also when it is
    // empty for lack of a localizer.
    shownName_.set(lv_label_get_text(nameLabel_));
    shownValue_.set(valueText_.data());
    redrawPending_ = false;
}

// The startup flag decides, with one exception: the sequencer's divider shows its saved text
// whatever its flag. The arpeggiator's divider has no such exception.
bool UiScreenValue::savedShown() const {
    if (element_ == nullptr) return false;
    return element_->startupFlag_ != 0 ||
           (panelState_ != nullptr && element_ == &panelState_->seqClockDiv);
}

// Requires element_ to be set, which update checks first. Without a panel state even rates and
// delay times fall back to the element's own texts. Texts longer than 47 characters are cut.
void UiScreenValue::computeTexts() {
    if (panelState_ != nullptr && computeSpecialTexts()) return;
    std::snprintf(valueText_.data(), valueText_.size(), "%s", element_->valueText());
    std::snprintf(savedText_.data(), savedText_.size(), "%s", element_->storedValueText());
}

// Returns true when the element is one of the special ones, and the generic texts are then
// skipped. The live text is made from value plus offset, the saved text from the compare value
// without an offset.
bool UiScreenValue::computeSpecialTexts() {
    PanelState& ps = *panelState_;
    const int t = ps.displayTimbre_.load();
    for (int lfo = 0; lfo < 3; ++lfo) {
        BaseKnob& rate = TIMBRE_LFOS[static_cast<std::size_t>(lfo)].rate(ps);
        if (element_ != &rate) continue;
        const float v = isTimbre(t) ? rate.value(t) + rate.offset(t) : 0.0f;
        lfoTexts(lfo, t, v, isTimbre(t) ? rate.compare(t).load() : 0.0f);
        return true;
    }
    for (int lfo = 0; lfo < 2; ++lfo) {
        GlobalBaseKnob& rate = GLOBAL_LFOS[static_cast<std::size_t>(lfo)].rate(ps);
        if (element_ != &rate) continue;
        globalLfoTexts(lfo, rate.value_ + rate.offset_, rate.compare_);
        return true;
    }
    if (element_ == &ps.oscillator2Pitch) {
        BaseKnob& k = ps.oscillator2Pitch;
        // Unlike the LFO rates above, which use zero, a timbre outside 0 and 1 reads timbre 0
        // here.
        const int tt = isTimbre(t) ? t : 0;
        oscTexts(tt, k.value(tt) + k.offset(tt), k.compare(tt));
        return true;
    }
    if (element_ == &ps.delayTimeLeft || element_ == &ps.delayTimeRight) {
        GlobalBaseKnob& k = *static_cast<GlobalBaseKnob*>(
            element_ == &ps.delayTimeLeft ? &ps.delayTimeLeft : &ps.delayTimeRight);
        delayTexts(element_ == &ps.delayTimeLeft ? 0 : 1, k.value_ + k.offset_, k.compare_);
        return true;
    }
    if (const int which = dividerOf(element_); which >= 0) {
        dividerTexts(which);
        return true;
    }
    if (element_ == &ps.outputLowCut) {
        frequencyTexts(ps.outputLowCut.value_ + ps.outputLowCut.offset_, ps.outputLowCut.compare_);
        return true;
    }
    return false;
}

// Synchronised: the division the sync type's table gives; free: the rate between the limits.
void UiScreenValue::lfoTexts(int lfo, int t, float v, float stored) {
    PanelState& ps = *panelState_;
    const TimbreLfo& e = TIMBRE_LFOS[static_cast<std::size_t>(lfo)];
    BaseKnob& lo = e.rateMin(ps);
    BaseKnob& hi = e.rateMax(ps);
    // No timbre to read: the live text is a fixed zero, while the saved text is the rate at
    // position 0 between the limits' display values for 0.
    if (!isTimbre(t)) {
        std::snprintf(valueText_.data(), valueText_.size(), "%.2fHZ", 0.0);
        formatFrequency(savedText_.data(), savedText_.size(),
                        lfoRateFromLimits(0.0f, lo.toDisplay(0.0f), hi.toDisplay(0.0f)));
        return;
    }
    // Sync and sync type are the live ones for both texts, so with sync on the stored rate is also
    // shown as a division. The rate limits play no part then.
    const bool sync = e.sync(ps).state(t) != 0;
    const int syncType = e.syncType(ps).index(t);
    if (sync) {
        divisionTexts(lfoDivisionText, syncType, v, stored);
        return;
    }
    formatFrequency(valueText_.data(), valueText_.size(),
                    lfoRateFromLimits(v, lo.toDisplay(lo.value(t) + lo.offset(t)),
                                      hi.toDisplay(hi.value(t) + hi.offset(t))));
    // Rate and both limits are the stored ones here, so turning a limit changes the live frequency
    // but not the saved one.
    formatFrequency(
        savedText_.data(), savedText_.size(),
        lfoRateFromLimits(stored, lo.toDisplay(lo.compare(t)), hi.toDisplay(hi.compare(t))));
}

void UiScreenValue::globalLfoTexts(int lfo, float v, float stored) {
    PanelState& ps = *panelState_;
    const GlobalLfo& e = GLOBAL_LFOS[static_cast<std::size_t>(lfo)];
    GlobalBaseKnob& lo = e.rateMin(ps);
    GlobalBaseKnob& hi = e.rateMax(ps);
    if (e.sync(ps).state_ != 0) {
        const int syncType = e.syncType(ps).index_;
        divisionTexts(lfoDivisionText, syncType, v, stored);
        return;
    }
    // The live limits come from displayValue(), already in display units; the stored ones are raw
    // compare values and need toDisplay first.
    formatFrequency(valueText_.data(), valueText_.size(),
                    lfoRateFromLimits(v, lo.displayValue(), hi.displayValue()));
    formatFrequency(
        savedText_.data(), savedText_.size(),
        lfoRateFromLimits(stored, lo.toDisplay(lo.compare_), hi.toDisplay(hi.compare_)));
}

// A sync type outside the tables leaves a text as it was.
void UiScreenValue::divisionTexts(const char* (*table)(int, float), int syncType, float v,
                                  float stored) {
    if (const char* text = table(syncType, v)) {
        std::snprintf(valueText_.data(), valueText_.size(), "%s", text);
    }
    if (const char* text = table(syncType, stored)) {
        std::snprintf(savedText_.data(), savedText_.size(), "%s", text);
    }
}

void UiScreenValue::oscTexts(int t, float v, float stored) {
    BaseKnob& k = panelState_->oscillator2Pitch;
    // With oscillator sync on, the live position maps linearly to -13 to +13: 0 gives -13.00, 0.5
    // gives +0.00 and 1 gives +13.00. The saved text scales the display value by 13/7 instead, so
    // a stored 7 reads +13.00. With sync off, v and stored are unused and the knob formats itself.
    if (panelState_->oscillatorsSync.state(t) != 0) {
        std::snprintf(valueText_.data(), valueText_.size(), "%+.2f",
                      static_cast<double>(26.0f * v - 13.0f));
        std::snprintf(savedText_.data(), savedText_.size(), "%+.2f",
                      static_cast<double>(1.8571428f * k.toDisplay(stored)));
        return;
    }
    std::snprintf(valueText_.data(), valueText_.size(), "%s", k.timbreValueText(t));
    std::snprintf(savedText_.data(), savedText_.size(), "%s", k.timbreStoredValueText(t));
}

void UiScreenValue::delayTexts(int side, float v, float stored) {
    PanelState& ps = *panelState_;
    GlobalBaseKnob& k = side == 0 ? static_cast<GlobalBaseKnob&>(ps.delayTimeLeft)
                                  : static_cast<GlobalBaseKnob&>(ps.delayTimeRight);
    // Both sides share one sync switch and one sync type; the side merely selects the knob used
    // for the conversion to time.
    if (ps.delaySync.state_ != 0) {
        const int syncType = ps.delaySyncType.index_;
        divisionTexts(delayDivisionText, syncType, v, stored);
        return;
    }
    // The display value is taken as seconds, so 0.25 reads 250.00 ms.
    std::snprintf(valueText_.data(), valueText_.size(), "%.2f ms",
                  static_cast<double>(k.toDisplay(v) * 1000.0f));
    std::snprintf(savedText_.data(), savedText_.size(), "%.2f ms",
                  static_cast<double>(k.toDisplay(stored) * 1000.0f));
}

// The result doubles as the argument of dividerIndices_, so 0 and 1 must keep their meaning there.
// A missing panel state or element gives -1.
int UiScreenValue::dividerOf(const BaseElement* element) const {
    if (panelState_ == nullptr || element == nullptr) return -1;
    if (element == &panelState_->arpClockDiv) return 0;
    return element == &panelState_->seqClockDiv ? 1 : -1;
}

void UiScreenValue::dividerTexts(int which) {
    const UiDividerIndices indices =
        uiMain_ != nullptr ? uiMain_->dividerIndices_(which) : UiDividerIndices{};
    const bool perStep = uiMain_ != nullptr && uiMain_->perStepMode_();
    // Remembers the same reading the texts are made from. update compares against it, so a second
    // reading taken here could hide a change that came in between.
    shownDivider_ = indices;
    shownPerStep_ = perStep;
    // In per-step mode the live text is a word instead of a division, for both dividers; without a
    // localizer it stays the selected division. The saved text shows the requested division in
    // either mode.
    std::snprintf(valueText_.data(), valueText_.size(), "%s",
                  perStep && localizer_ != nullptr ? localizer_->lookup(PER_STEP)
                                                   : clockDivisionText(indices.selected));
    std::snprintf(savedText_.data(), savedText_.size(), "%s", clockDivisionText(indices.requested));
}

// Linear from 20 to 20000 Hz: position 0 gives 20, 0.5 gives 10010 and 1 gives 20000.
void UiScreenValue::frequencyTexts(float v, float stored) {
    formatFrequency(valueText_.data(), valueText_.size(), 20.0f + v * 19980.0f);
    formatFrequency(savedText_.data(), savedText_.size(), 20.0f + stored * 19980.0f);
}

}  // namespace ui
