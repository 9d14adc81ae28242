// The callbacks the UI installs into the engine, panel state and localizer, and the
// changed-element handler that runs in the thread that changed an element.
#include <chrono>

#include "elements/BaseElement.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "platform/Clock.h"
#include "storage/UserSettingsManager.h"
#include "ui/PylonUiMain.h"
#include "ui/UiPatchActions.h"
#include "ui/UiScreenChordLearn.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

// Set and release flags of one button.
void pressOrRelease(bool pressed, UiRequest& press, UiRequest& release) {
    (pressed ? press : release).raise();
}

}  // namespace

// Most of these callbacks only store their arguments and raise a request, leaving the work to the
// pump, since they can run in another thread. They hold this object or its requests_ by reference,
// so removeBindings has to run before it is destroyed. Each partner may be null and is then
// skipped.
void PylonUiMain::installBindings() {
    UiRequests& r = requests_;
    if (localizer_ != nullptr)
        localizer_->languageChangeCallback_ = [&r] { r.relocalizeRequest_.raise(); };
    if (engine_ != nullptr) {
        EngineCallbacks& c = engine_->callbacks_;
        c.assignCallback_ = [&r](ModMapExposedSourcesAndControllers source) {
            // The argument is stored before the request is raised, so that the pump finds it in
            // place when it sees the request. The other callbacks with arguments keep the same
            // order.
            r.assignSource_.set(static_cast<int>(source));
            r.assignRequest_.raise();
        };
        c.moreButtonCallback_ = [&r](MoreButton button) {
            r.moreButton_.set(static_cast<int>(button));
            r.moreRequest_.raise();
        };
        // Held back by the pump while a timbre change is pending, never dropped.
        c.progStateButtonCallback_ = [this](ProgStateButton button) {
            requests_.progStateButton_.set(static_cast<int>(button));
            requests_.progStateRequest_.raise();
        };
        c.backButtonCallback_ = [&r] { r.backPressed_.raise(); };
        c.compareButtonCallback_ = [&r](bool p) {
            pressOrRelease(p, r.comparePressed_, r.compareReleased_);
        };
        c.panelButtonCallback_ = [](bool) {};
        // Unlike the program state button, this request is dropped and not held back while a
        // timbre change is pending. engine_ needs no check, as the callback is installed only when
        // it exists.
        c.chordLearnCallback_ = [this] {
            if (engine_->timbreChangePending_.load() != 0) return;
            requests_.requestedScreen_.set(68);
            requests_.screenRequest_.raise();
        };
        c.finishTimbreChangeCallback_ = [&r] { r.timbreChangeFinished_.raise(); };
        // Goes straight to the home page without a request, so onSeqChaseLight runs in the calling
        // thread. There may be no home page, hence the check.
        c.triggerSeqChaseLightCallback_ = [this] {
            if (UiScreenProgBase* home = homePage()) home->onSeqChaseLight();
        };
    }
    if (panelState_ != nullptr) {
        panelState_->changedElementCallback_ = [this](BaseElement* e) { onChangedElement(e); };
    }
    if (engine_ != nullptr) {
        EngineCallbacks& c = engine_->callbacks_;
        // The timer's callback stays in the pump; other modes only disarm what it does.
        c.voiceModeChangeCallback_ = [this](VoiceModes mode) {
            const int m = static_cast<int>(mode);
            if (m == 0)
                screenSaverArmed_.store(true);
            else if (m >= 1 && m <= 4)
                screenSaverArmed_.store(false);
        };
        engine_->setPanelChangeCallback([&r] { r.panelActivity_.raise(); });
        // Press and release have separate index slots. If step 3 is pressed and step 5 released
        // before the next pump, neither index overwrites the other.
        c.progStepButtonCallback_ = [&r](int index, bool pressed) {
            if (pressed) {
                r.progStepPressIndex_.set(index);
                r.progStepPressed_.raise();
            } else {
                r.progStepReleaseIndex_.set(index);
                r.progStepReleased_.raise();
            }
        };
        c.initButtonCallback_ = [&r](bool p) {
            pressOrRelease(p, r.initPressed_, r.initReleased_);
        };
        c.enterButtonCallback_ = [&r](bool p) {
            pressOrRelease(p, r.enterPressed_, r.enterReleased_);
        };
        c.saveButtonCallback_ = [&r](bool p) {
            pressOrRelease(p, r.savePressed_, r.saveReleased_);
        };
        c.copyButtonCallback_ = [&r](bool p) {
            pressOrRelease(p, r.copyPressed_, r.copyReleased_);
        };
        c.encoderPressCallback_ = [&r](bool p) {
            pressOrRelease(p, r.encoderPressed_, r.encoderReleased_);
        };
        c.pageIncButtonCallback_ = [&r](bool p) {
            pressOrRelease(p, r.pageIncPressed_, r.pageIncReleased_);
        };
        c.pageDecButtonCallback_ = [&r](bool p) {
            pressOrRelease(p, r.pageDecPressed_, r.pageDecReleased_);
        };
        // Only the press counts; the release raises nothing.
        c.seqRecordButtonCallback_ = [&r](bool p) {
            if (p) r.seqRecordPressed_.raise();
        };
        // Makes one callback per button. The index is captured by value because the parameter is
        // gone by the time a button is pressed, while r still refers to the member requests_.
        auto softButton = [&r](int i) {
            return [&r, i](bool p) {
                pressOrRelease(p, r.softButtonPressed_[i], r.softButtonReleased_[i]);
            };
        };
        c.softButton0Callback_ = softButton(0);
        c.softButton1Callback_ = softButton(1);
        c.softButton2Callback_ = softButton(2);
        c.softButton3Callback_ = softButton(3);
    }
    // The reset runs on the pump (the menu's row), so the screens can be redrawn at once.
    if (userSettingsManager_ != nullptr)
        userSettingsManager_->refreshScreens_ = [this] { refreshScreens(); };
}

// Slots without a screen are skipped. The calls reach the screens directly, so this belongs on the
// pump's thread.
void PylonUiMain::refreshScreens() {
    for (auto& s : screens_) {
        if (s) s->refreshValues();
    }
}

// Bank and number are both stored before the request is raised, so that the pump does not pair a
// new bank with an old patch number.
void PylonUiMain::onSequencerLoadPatch(int bank, int patch) {
    requests_.loadPatchBank_.set(bank);
    requests_.loadPatchNumber_.set(patch);
    requests_.loadPatchRequest_.raise();
}

// Callables that do nothing replace the old ones, rather than empty functions, so the localizer,
// panel and settings can go on calling them. The engine's whole set returns to its defaults, which
// also drops callbacks installed outside installBindings.
void PylonUiMain::removeBindings() {
    if (localizer_ != nullptr) localizer_->languageChangeCallback_ = [] {};
    if (panelState_ != nullptr) panelState_->changedElementCallback_ = [](BaseElement*) {};
    if (engine_ != nullptr) {
        engine_->callbacks_ = EngineCallbacks{};
        engine_->setPanelChangeCallback([] {});
    }
    if (userSettingsManager_ != nullptr) userSettingsManager_->refreshScreens_ = [] {};
}

void PylonUiMain::onChordKeyAccepted() {
    if (chordLearnScreen_ != nullptr) chordLearnScreen_->onKeyAccepted();
}

// The early returns are ordered. Changes during a timbre change or a recall are ignored first, as
// they don't come from a single moved control; then the compare is ended, and only after that does
// the current page decide between quick assign and the pop-up. A change that opens no pop-up can
// therefore still end the compare.
void PylonUiMain::onChangedElement(BaseElement* e) {
    if (e == nullptr) return;
    if (engine_ != nullptr && engine_->timbreChangePending_.load() != 0) return;
    if (recallInProgress_.load()) return;
    if (engine_ != nullptr && engine_->recallRunning()) return;
    // The compare ends once: the pending flag is taken before the compare toggle is switched
    // off, so the change that switch announces comes back here without recursing further.
    if (e->startupFlag_ != 0 && comparePending_.exchange(false)) {
        switchCompareOff(panelState_);
        // The recall comes after the toggle is off, and is left out when no recall function is
        // installed.
        if (recallSlot_) recallSlot_(COMPARE_SLOT, false);
    }
    // Read once, so that the checks below agree on the page even if the pump switches it
    // meanwhile.
    const int current = currentScreen();
    // On this page a moved control picks a destination, whether or not the setting for showing
    // changes is on.
    if (current == MOD_MAP_PAGE) {
        quickAssignDestination(e);
        return;
    }
    if (panelState_ == nullptr || panelState_->showParamChanges.state_ == 0) return;
    // The value screen is in the list so that a further change while the pop-up is open can
    // replace the element and restart its time.
    if (current != VALUE_SCREEN && current != 25 && current != PATCH_PAGE) return;
    if (panelState_->paramPopupElements_.count(e) == 0) return;
    // A value set from MIDI has not been taken over by the panel: no pop-up for it.
    if (e->changeOrigin_ == ORIGIN_MIDI) return;
    const double nowMs = std::chrono::duration<double, std::milli>(platform::realtimeNow()).count();
    valueElement_.store(e);
    valueTime_.store(nowMs);
    // Incremented last, with release order: a reader that loads the new count with acquire also
    // sees the element and time stored above. The count also tells two changes of the same element
    // apart, which the pointer can't.
    valueChanges_.fetch_add(1, std::memory_order_release);
    requests_.requestedScreen_.set(VALUE_SCREEN);
    requests_.screenRequest_.raise();
}

}  // namespace ui
