// The UI pump: runs the graphics library's timers and serves the request flags, the router
// queue, the engine's port-5 messages and the calls other threads hand over in a fixed order,
// once every 33 ms.
#include <poll.h>

#include <array>
#include <chrono>

#include "contracts/EngineMessages.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/RtPort.h"
#include "platform/Threads.h"
#include "storage/PatchManager.h"
#include "storage/UserSettingsManager.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenBootStatus.h"
#include "ui/UiScreenConfirms.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenMorePages.h"
#include "ui/UiScreenProgPages.h"

namespace ui {
namespace {

// The reset comes with the resume so that a full period runs from this moment, even for a timer
// that sat paused for long.
void restart(lv_timer_t* timer) {
    if (timer == nullptr) return;
    lv_timer_reset(timer);
    lv_timer_resume(timer);
}

using ScreenEvent = void (UiScreenBase::*)();
using PageEvent = void (UiScreenProgBase::*)();

}  // namespace

// Runs once, before the first loop. A screen request raised before the pump started is dropped, so
// init's patch page stays. The present encoder position becomes the reference, so earlier turns do
// not count as movement, and only then is the read timer that init paused let go.
void PylonUiMain::pumpStart() {
    requests_.screenRequest_.clear();
    if (panelState_ != nullptr) encoderReader().setReference(panelState_->encoderPosition_);
    if (encoderIndev_ != nullptr) lv_timer_resume(encoderIndev_->driver->read_timer);
}

void* PylonUiMain::pumpThread(void* arg) {
    auto* self = static_cast<PylonUiMain*>(arg);
    platform::nameThisThread("pylon-ui-pump-sother");
    self->pumpStart();
    while (self->pumpRunning_.load(std::memory_order_acquire)) {
        self->pumpOnce();
        // The pause follows the work, so a pass that takes 10 ms makes a loop of about 43 ms. A
        // stop is noticed only after the pass and this pause have finished.
        platform::sleepFor(std::chrono::milliseconds(PUMP_INTERVAL_MS));
    }
    return nullptr;
}

// The order matters: a step sees what earlier steps raised in the same loop, while a flag raised
// for an earlier step waits for the next one. Screens and pages are looked up again for each
// event, because a handler may have switched them.
void PylonUiMain::pumpOnce() {
    UiRequests& r = requests_;
    // Comes first, so a popup or screen saver timer that expires here has its flag served later in
    // this same loop.
    lv_timer_handler();
    drainRouterQueue();
    // Served before the screen request, so when both are raised the explicitly requested screen is
    // the one that stays.
    if (r.returnToPreviousRequest_.take()) showScreen(previousScreen_);
    if (r.screenRequest_.take()) showScreen(r.requestedScreen_.get());
    if (r.relocalizeRequest_.take()) {
        // Goes through the built screens rather than just the shown one, since a hidden screen
        // would otherwise come back with its old labels.
        for (auto& s : screens_) {
            if (s) s->refreshSoftButtons();
        }
    }
    if (r.assignRequest_.take()) serveAssign(r.assignSource_.get());
    // While a timbre change is pending the test below stops before take, so the section button
    // press is kept and served in a later loop.
    const bool timbreChanging = engine_ != nullptr && engine_->timbreChangePending_.load() != 0;
    if (!timbreChanging && r.progStateRequest_.take()) {
        // Indexed by section button: 0 bank, 1 patch, 2 mod map, 3 arpeggiator, 4 sequence, 5
        // step. Reordering it would send buttons to the wrong pages.
        static constexpr std::array<PageEvent, 6> SELECT = {
            &UiScreenProgBase::showBankPage,   &UiScreenProgBase::showPatchPage,
            &UiScreenProgBase::showModMapPage, &UiScreenProgBase::showArpPage,
            &UiScreenProgBase::showSeqPage,    &UiScreenProgBase::showStepPage};
        const int button = r.progStateButton_.get();
        UiScreenProgBase* home = homePage();
        if (home != nullptr && button >= 0 && button < 6) (home->*SELECT[button])();
    }
    if (r.hidePopupRequest_.take()) {
        if (UiScreenBase* s = screen(currentScreen())) s->hidePopup();
    }
    if (r.screenSaverRequest_.take()) {
        if (UiScreenBase* s = screen(currentScreen())) s->showCover();
    }
    // Placed after the screen saver step, so activity in the same loop wins and the cover comes
    // off again. The restart is needed because the timer paused itself when it expired.
    if (r.panelActivity_.take()) {
        if (UiScreenBase* s = screen(currentScreen())) s->hideCover();
        restart(screenSaverTimer_);
    }
    if (r.timbreChangeFinished_.take()) {
        if (UiScreenBase* s = screen(currentScreen())) s->onTimbreChangeFinished();
    }
    serveButtons();
    serveInit();
    // Each press stands before its release, so a quick tap that raises both within one loop still
    // reaches the page in the right order.
    static constexpr std::array<std::pair<UiRequest UiRequests::*, PageEvent>, 8> PAGE_BUTTONS = {
        {{&UiRequests::copyPressed_, &UiScreenProgBase::onCopyPress},
         {&UiRequests::copyReleased_, &UiScreenProgBase::onCopyRelease},
         {&UiRequests::savePressed_, &UiScreenProgBase::onSavePress},
         {&UiRequests::saveReleased_, &UiScreenProgBase::onSaveRelease},
         {&UiRequests::pageIncPressed_, &UiScreenProgBase::onPageIncPress},
         {&UiRequests::pageIncReleased_, &UiScreenProgBase::onPageIncRelease},
         {&UiRequests::pageDecPressed_, &UiScreenProgBase::onPageDecPress},
         {&UiRequests::pageDecReleased_, &UiScreenProgBase::onPageDecRelease}}};
    for (const auto& [flag, event] : PAGE_BUTTONS) {
        if ((r.*flag).take()) {
            if (UiScreenProgBase* home = homePage()) (home->*event)();
        }
    }
    serveMore();
    serveSeqRecord();
    if (r.comparePressed_.take()) {
        if (UiScreenProgBase* home = homePage()) home->onCompare(true);
    }
    if (r.compareReleased_.take()) {
        if (UiScreenProgBase* home = homePage()) home->onCompare(false);
    }
    if (r.loadPatchRequest_.pending()) {
        const int bank = r.loadPatchBank_.get();
        const int patch = r.loadPatchNumber_.get();
        recallPatch(bank, patch);
        // Takes the bank from the store, not from the request, so a pair out of range shows bank
        // 0, which is what recallPatch loaded.
        if (bankPage_ != nullptr && patches_ != nullptr) {
            bankPage_->selectedBank_ = patches_->currentBank_;
            if (bankPage_->pendingOperation()) bankPage_->changeState(ProgBankMode::Normal);
        }
        r.loadPatchRequest_.clear();
        // The requested numbers go out as they came, not as clamped for the recall.
        if (panelState_ != nullptr && panelState_->sendProgramChange.state_ != 0 &&
            uiToRouterQueue_ >= 0) {
            const std::array<char, 3> m = {static_cast<char>(bank), static_cast<char>(patch), 0};
            platform::mqSend(uiToRouterQueue_, m.data(), m.size(), 0);
        }
    }
    if (r.seqLoaded_.take()) restart(settingsSaveTimer_);
    // Runs after the buttons and recalls, so their effects show in this loop. The home page is
    // updated as well, even when another screen, such as a MORE page, is in front of it.
    if (UiScreenBase* s = screen(currentScreen())) s->update();
    if (UiScreenProgBase* home = homePage()) home->updatePage();
    // Drained before the save below, so settings the engine reports now are saved in this loop,
    // and several of them share one save.
    drainEngineMessages();
    if (r.saveSettingsRequest_.take() && userSettingsManager_ != nullptr) {
        userSettingsManager_->saveIfChanged();
    }
    if (r.saveKeyMapRequest_.take()) saveKeyMap();
    // Raised by drainRouterQueue at the start of the loop. Unlike a load request, it sends no
    // program change to the router, so a change received from there is not echoed.
    if (r.programChangeRequest_.pending()) {
        const int bank = r.programChangeBank_.get();
        recallPatch(bank, r.programChangeNumber_.get());
        if (patchPage_ != nullptr) patchPage_->refreshRequest_ = true;
        if (bankPage_ != nullptr) {
            bankPage_->refreshRequest_ = true;
            bankPage_->selectedBank_ = bank;
        }
        r.programChangeRequest_.clear();
    }
    // Only tested here, not taken: servePanelUpdate clears it once the panel's version is known,
    // and until then each loop asks again.
    if (r.panelUpdateRequest_.pending()) servePanelUpdate();
    writeScreenshotIfAsked();
    pumpCalls_.serve();
}

void PylonUiMain::serveButtons() {
    UiRequests& r = requests_;
    static constexpr std::array<ScreenEvent, 4> PRESS = {
        &UiScreenBase::onSoftButton0Press, &UiScreenBase::onSoftButton1Press,
        &UiScreenBase::onSoftButton2Press, &UiScreenBase::onSoftButton3Press};
    static constexpr std::array<ScreenEvent, 4> RELEASE = {
        &UiScreenBase::onSoftButton0Release, &UiScreenBase::onSoftButton1Release,
        &UiScreenBase::onSoftButton2Release, &UiScreenBase::onSoftButton3Release};
    // Finds the shown screen at the time of each event. If a press switches screens, a release in
    // the same loop goes to the new screen.
    auto onCurrent = [this](ScreenEvent event) {
        if (UiScreenBase* s = screen(currentScreen())) (s->*event)();
    };
    // All presses go before all releases, so a tap shorter than a loop still arrives as press,
    // then release.
    for (int i = 0; i < 4; ++i) {
        if (r.softButtonPressed_[i].take()) onCurrent(PRESS[i]);
    }
    for (int i = 0; i < 4; ++i) {
        if (r.softButtonReleased_[i].take()) onCurrent(RELEASE[i]);
    }
    static constexpr std::array<std::pair<UiRequest UiRequests::*, ScreenEvent>, 5> KEYS = {
        {{&UiRequests::enterPressed_, &UiScreenBase::onEnterPress},
         {&UiRequests::enterReleased_, &UiScreenBase::onEnterRelease},
         {&UiRequests::encoderPressed_, &UiScreenBase::onEncoderPress},
         {&UiRequests::encoderReleased_, &UiScreenBase::onEncoderRelease},
         {&UiRequests::backPressed_, &UiScreenBase::onBack}}};
    for (const auto& [flag, event] : KEYS) {
        if ((r.*flag).take()) onCurrent(event);
    }
    if (r.progStepPressed_.take()) {
        if (UiScreenProgBase* home = homePage()) home->onProgStepPress();
    }
    if (r.progStepReleased_.take()) {
        if (UiScreenProgBase* home = homePage()) home->onProgStepRelease();
    }
}

// Follows the init button through initHoldState_: 0 idle, 1 held, 2 held and a MORE button chosen,
// 3 held and record pressed. Holding init, pressing MORE and letting go runs 0, 1, 2, then shows
// screen 43 and returns to 0. Running before serveMore and serveSeqRecord lets an init press count
// for their buttons in the same loop.
void PylonUiMain::serveInit() {
    UiRequests& r = requests_;
    bool released = false;
    int state = initHoldState_;
    if (r.initPressed_.take()) {
        if (UiScreenProgBase* home = homePage()) home->onInitPress();
        initHoldState_ = 1;
        // With no release yet, the work waits for a later loop. A tap within one loop goes on, and
        // state must then be set by hand, because it was copied before the press.
        if (!r.initReleased_.pending()) return;
        state = 1;
        released = true;
    } else if (r.initReleased_.pending()) {
        released = true;
    }
    if (!released) return;
    UiScreenProgBase* home = homePage();
    // Stays true for each state but 1, so a hold that served a MORE or record combination is
    // reported to the page as used. A plain hold counts as used only on the name editor.
    bool usedElsewhere = true;
    if (state == 2) {
        showScreen(43);
    } else if (state == 1) {
        // On the name editor init edits the character cells.
        usedElsewhere = currentScreen() == EDIT_NAME_SCREEN;
        if (usedElsewhere && editNameScreen_ != nullptr) {
            const bool shift = panelState_ != nullptr && panelState_->shiftButton.state_ != 0;
            editNameScreen_->editCellsForInit(shift);
        }
    }
    if (usedElsewhere && home != nullptr) home->onInitUsedElsewhere();
    if (home != nullptr) home->onInitRelease();
    initHoldState_ = 0;
    r.initReleased_.clear();
}

void PylonUiMain::serveMore() {
    UiRequests& r = requests_;
    if (!r.moreRequest_.pending()) return;
    const int button = r.moreButton_.get();
    if (initHoldState_ != 0) {
        // Only prepares the confirmation with the page's name and screen. It is shown when init is
        // released, which serveInit recognises by state 2.
        if (confirmInitMoreScreen_ != nullptr) {
            confirmInitMoreScreen_->setPage(initPageText(button), screen(moreScreenFor(button)));
        }
        initHoldState_ = 2;
    } else {
        if (UiScreenProgBase* home = homePage()) home->onMoreButton(button);
        // Tested after the page's handler, so a timbre change begun by the handler also keeps the
        // screen from switching. The press is not kept for later, since the request is cleared
        // below either way.
        if (engine_ == nullptr || engine_->timbreChangePending_.load() == 0) {
            const int target = moreScreenFor(button);
            // A second press on the same button closes its page: button 5 opens screen 7, and
            // pressed again on screen 7 it returns to the mode's home screen.
            showScreen(target == currentScreen() ? homeScreenForMode(currentMode()) : target);
        }
    }
    r.moreRequest_.clear();
}

void PylonUiMain::serveSeqRecord() {
    if (!requests_.seqRecordPressed_.take()) return;
    if (initHoldState_ != 0) {
        // State 3 makes the later init release count as used elsewhere, so it is not taken as a
        // plain press.
        initHoldState_ = 3;
        showPopup(491);
    } else if (panelState_ != nullptr && panelState_->seqRecButton.state_ != 0 &&
               currentMode() != 5) {
        if (UiScreenProgBase* home = homePage()) home->showStepPage();
    }
}

void PylonUiMain::drainRouterQueue() {
    if (routerToUiQueue_ < 0) return;
    std::array<char, 3> m{};
    // Reads until no three-byte message is left. Several program changes in one loop overwrite
    // each other, so only the last is recalled.
    while (platform::mqReceive(routerToUiQueue_, m.data(), m.size(), nullptr) == 3) {
        const auto kind = static_cast<std::uint8_t>(m[2]);
        if (kind == 0) {
            // The cast to an unsigned byte keeps values above 127 positive where char is signed:
            // 200 stays 200 instead of becoming -56.
            requests_.programChangeBank_.set(static_cast<std::uint8_t>(m[0]));
            requests_.programChangeNumber_.set(static_cast<std::uint8_t>(m[1]));
            requests_.programChangeRequest_.raise();
        } else if (kind == 1) {
            showPopup(1085);
        }
    }
}

void PylonUiMain::drainEngineMessages() {
    if (rtPipe_.fd < 0) return;
    pollfd p = rtPipe_;
    // Bounded so a flood of messages cannot hold the pump.
    for (int n = 0; n < 64 && ::poll(&p, 1, 0) > 0; ++n) {
        EngineUiMessage m;
        if (platform::rtPipeRead(rtPipe_.fd, &m, sizeof m) != static_cast<ssize_t>(sizeof m)) {
            continue;
        }
        if (m.kind == static_cast<std::uint8_t>(EngineUiKind::SettingChanged)) {
            if (userSettingsManager_ != nullptr) {
                userSettingsManager_->storeMessage(static_cast<std::uint32_t>(m.idValue()),
                                                   msgbytes::getWord(m.value.data()));
            }
            requests_.saveSettingsRequest_.raise();
        } else if (m.kind == static_cast<std::uint8_t>(EngineUiKind::PanelFirmwareWritten)) {
            panelUpdateStatus_ = m.intValue();
            panelUpdateRunning_ = false;
            // Screen 38 is the panel update page; its buttons are refreshed after the status and
            // running flag are set, so they can follow both.
            if (UiScreenBase* s = screen(38)) s->refreshSoftButtons();
        }
    }
}

// A slot is bank * 16 + patch, with both from 0 to 15: bank 3, patch 5 is slot 53. If either is
// out of range, both fall back to 0.
void PylonUiMain::recallPatch(int bank, int patch) {
    const bool valid = bank >= 0 && bank < 16 && patch >= 0 && patch < 16;
    int slot = valid ? bank * 16 + patch : 0;
    if (patches_ != nullptr) {
        // Read before the bank and patch change, so the name restored is that of the patch being
        // left. The slot is read again below, once the selection has moved.
        const auto selected = static_cast<std::size_t>(patches_->selectedSlot());
        patches_->workingNames_[selected] = patches_->patchNames_[selected];
        patches_->currentBank_ = valid ? bank : 0;
        patches_->currentPatch_ = valid ? patch : 0;
        slot = patches_->selectedSlot();
    }
    recallSlot(slot, true);
    restart(settingsSaveTimer_);
}

void PylonUiMain::recallSlot(int slot, bool clearTouched) {
    if (!recallSlot_) return;
    // Raised only around the call, so code that runs during it can tell a whole-patch recall from
    // single edits.
    recallInProgress_.store(true);
    recallSlot_(slot, clearTouched);
    recallInProgress_.store(false);
}

void PylonUiMain::enterMode(int screenId, int sectionButton, int mode) {
    // The screen changes first, so the old screen's onHide and the new one's onShow still run with
    // the old mode set.
    showScreen(screenId);
    switchMode(sectionButton, mode);
}

void PylonUiMain::switchMode(int sectionButton, int mode) {
    setPageLeds(sectionButton);
    // Must come before setCurrentMode: homePage looks up the page through the current mode and
    // would otherwise return the page about to be entered.
    if (UiScreenProgBase* home = homePage()) home->leavePage();
    setCurrentMode(mode);
    if (UiScreenProgBase* next = modeScreen(mode)) next->enterPage();
}

int PylonUiMain::initPageText(int moreButton) {
    static constexpr std::array<int, 19> TEXTS = {72, 73, 75, 77, 97, 98, 79, 80, 81, 92,
                                                  93, 82, 88, 87, 84, 85, 86, 96, 99};
    // Buttons 0 to 18 have a text, so button 4 gives 97. Buttons 19 to 22 open screens but get 0
    // here.
    if (moreButton < 0 || moreButton >= static_cast<int>(TEXTS.size())) return 0;
    return TEXTS[static_cast<std::size_t>(moreButton)];
}

void PylonUiMain::servePanelUpdate() {
    constexpr int PANEL_UPDATE_PAGE = 38;
    constexpr int PANEL_UPDATE_MODE = 17;
    constexpr std::uint8_t PROGRAM_PANEL = 2;
    // Without an engine the version counts as 4, so no update is started.
    const int version = engine_ != nullptr ? engine_->panelProcessor_.panelVersion_.load() : 4;
    if (version == 0) return;  // the panel has not reported yet: try again next loop
    requests_.panelUpdateRequest_.clear();
    if (version >= 4) return;  // already current
    // Set before the page is shown, so its handlers already see an update running;
    // drainEngineMessages clears it when the engine reports the end. The command goes out last,
    // once the page is up.
    panelUpdateRunning_ = true;
    showScreen(PANEL_UPDATE_PAGE);
    setPageLeds(1);
    if (UiScreenProgBase* home = homePage()) home->leavePage();
    setCurrentMode(PANEL_UPDATE_MODE);
    if (UiScreenProgBase* page = modeScreen(PANEL_UPDATE_MODE)) page->enterPage();
    sendEngineCommand(PROGRAM_PANEL);
}

void PylonUiMain::sendEngineCommand(std::uint8_t command) {
    if (rtPipe_.fd < 0) return;
    const UiEngineCommand message{command};
    platform::rtPipeWrite(rtPipe_.fd, &message, sizeof message);
}

void PylonUiMain::toggleGlobalMorePages() {
    constexpr std::uint8_t GLOBAL_CONTROLLERS = 0;
    constexpr std::uint8_t NORMAL_CONTROLLERS = 1;
    globalMorePages_ = !globalMorePages_;
    // Sent after the flip, so the engine's map matches the pages that moreScreenFor now picks:
    // with global pages on, button 0 opens screen 21 and command 0 is sent.
    sendEngineCommand(globalMorePages_ ? GLOBAL_CONTROLLERS : NORMAL_CONTROLLERS);
    if (modMapPage_ != nullptr) modMapPage_->setSoftButton2Pressed(globalMorePages_);
    if (assignMorePage_ != nullptr) assignMorePage_->setSoftButton0Pressed(globalMorePages_);
}

void PylonUiMain::endBootStatus() {
    {
        // The flag changes under the mutex so that it cannot slip in between the waiting thread's
        // test and its sleep. The wake would then be lost, and the thread would sleep out its 33
        // ms.
        std::lock_guard<std::mutex> lock(bootStatusMutex_);
        bootStatusRunning_.store(false, std::memory_order_release);
    }
    bootStatusWake_.notify_all();
}

void* PylonUiMain::bootStatusThread(void* arg) {
    auto* self = static_cast<PylonUiMain*>(arg);
    platform::nameThisThread("pylon-ui-boot-status-pump-sother");
    const ui_screen_construction_args_t args{self, &self->styleManager_, self->panelState_,
                                             self->engine_, self->localizer_};
    // This screen belongs to the thread and is not in screens_, so showScreen cannot handle it.
    // The calls below do the same steps by hand.
    auto screen = std::make_unique<UiScreenBootStatus>(args, self->bootProgress_);
    lv_scr_load(screen->screenObject());
    screen->hideCover();
    screen->onShow();
    screen->refreshSoftButtons();
    const auto interval = std::chrono::milliseconds(PUMP_INTERVAL_MS);
    const auto ended = [self] { return !self->bootStatusRunning_.load(std::memory_order_acquire); };
    while (!ended()) {
        lv_timer_handler();
        screen->update();
        // Locked only for the wait, after drawing, so endBootStatus is not held up by a slow draw.
        // A wake without the end flag goes back to waiting until the interval is over.
        std::unique_lock<std::mutex> lock(self->bootStatusMutex_);
        self->bootStatusWake_.wait_for(lock, interval, ended);
    }
    self->clearEncoderTarget();
    screen->hidePopup();
    screen->onHide();
    // The bring-up waits for these rounds: each draws at once instead of waiting out the
    // display's refresh period.
    for (int i = 0; i < 3; ++i) {
        lv_timer_handler();
        screen->update();
        lv_refr_now(nullptr);
    }
    // A blank screen stays loaded so the deleted one is never drawn.
    lv_scr_load(lv_obj_create(nullptr));
    screen.reset();
    return nullptr;
}

}  // namespace ui
