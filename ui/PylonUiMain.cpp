/*
 * Builds the user interface, switches between its screens and tears it down again. init sets up
 * the display, the encoder device and the timers, builds the screens and shows the patch page;
 * showScreen has nothing to load before that. currentScreen_ and previousScreen_ follow
 * showScreen, while the current mode picks the page that homePage returns. Timer callbacks run
 * inside the graphics library's handler and leave screen changes to request flags that the pump
 * serves. Text and screenshot orders from other threads are handed over under a mutex.
 */
#include "ui/PylonUiMain.h"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "elements/BaseElement.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "engine/RtChannels.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/Folders.h"
#include "platform/Framebuffer.h"
#include "platform/MessageQueue.h"
#include "platform/ReplaceFile.h"
#include "platform/Threads.h"
#include "storage/PatchManager.h"
#include "storage/UserSettingsManager.h"
#include "ui/UiDisplay.h"
#include "ui/UiPatchActions.h"
#include "ui/UiScreenBootStatus.h"
#include "ui/UiScreenProgPages.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int UI_PORT_NUMBER = 5;
constexpr int POPUP_MS = 2000;
// One hour: 3,600,000 ms is 60 minutes of 60,000 ms.
constexpr int SCREEN_SAVER_MS = 3600000;
constexpr int SETTINGS_SAVE_MS = 3000;
constexpr int STARTUP_MS = 1000;
constexpr int STARTUP_RETRY_MS = 100;  // the start-up check waiting for a first period

// The order in which init builds the screens.
constexpr std::array<int, PylonUiMain::SCREEN_COUNT> CONSTRUCTION_ORDER = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
    19, 20, 21, 22, 23, 24, 65, 35, 25, 26, 27, 28, 29, 30, 38, 31, 32, 63, 64,
    66, 67, 33, 34, 36, 37, 51, 50, 52, 53, 54, 55, 39, 40, 41, 46, 42, 43, 44,
    45, 62, 56, 57, 58, 59, 61, 60, 68, 69, 70, 71, 72, 73, 47, 48, 49, 74};

// The reset makes a full period count from now. With the resume alone, a timer paused for longer
// than its period would be due at the very next handler call. Null is accepted because the timers
// exist only after init.
void restartTimer(lv_timer_t* timer) {
    if (timer == nullptr) return;
    lv_timer_reset(timer);
    lv_timer_resume(timer);
}

}  // namespace

const std::array<int, PylonUiMain::SCREEN_COUNT>& screenConstructionOrder() {
    return CONSTRUCTION_ORDER;
}

// Text longer than 31 characters is cut, since the buffer of 32 also holds the terminator. Null
// stores an empty text.
void SharedText::set(const char* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::snprintf(text_.data(), text_.size(), "%s", text != nullptr ? text : "");
}

// A size of 0 leaves out untouched, as there is no room even for a terminator; a smaller buffer
// gets a shortened copy.
char* SharedText::get(char* out, std::size_t size) const {
    if (size == 0) return out;
    std::lock_guard<std::mutex> lock(mutex_);
    std::snprintf(out, size, "%s", text_.data());
    return out;
}

PylonUiMain::PylonUiMain(UiNeighbours neighbours)
    : engine_(neighbours.engine),
      panelState_(neighbours.panelState),
      localizer_(neighbours.localizer),
      userSettingsManager_(neighbours.settings),
      patches_(neighbours.patches),
      sequencer_(neighbours.sequencer),
      midiRouter_(neighbours.router),
      calibrator_(neighbours.calibrator),
      tuner_(neighbours.tuner),
      autoClockSource_(std::move(neighbours.autoClockSource)),
      dividerIndices_(std::move(neighbours.dividerIndices)),
      perStepMode_(std::move(neighbours.perStepMode)),
      recallSlot_(std::move(neighbours.recallSlot)),
      saveSelection_(std::move(neighbours.saveSelection)),
      sustainLevel_(std::move(neighbours.sustainLevel)) {
    // These three get defaults, so code that calls them need not test for an empty function.
    // saveSelection_ and sustainLevel_ stay empty when not given and are tested where they are
    // used.
    if (!autoClockSource_) autoClockSource_ = [] { return 0; };
    if (!dividerIndices_) dividerIndices_ = [](int) { return UiDividerIndices{}; };
    if (!perStepMode_) perStepMode_ = [] { return false; };
    // Every start checks the panel controller's firmware, once the panel reports its version.
    requests_.panelUpdateRequest_.raise();
    // The lambda keeps the bare store pointer, so the store must outlive this object. With neither
    // a callback nor a store, recallSlot_ stays empty and recallSlot does nothing.
    if (!recallSlot_ && patches_ != nullptr) {
        recallSlot_ = [patches = patches_](int slot, bool clearTouched) {
            patches->requestRecall(slot, clearTouched);
        };
    }
    // Three bytes is the size of the buffers that pumpOnce sends and drainRouterQueue receives
    // into, so the three must change together. Both ends are non-blocking because the pump thread,
    // which also draws, must not wait on the router.
    platform::MqAttr attr;
    attr.maxMessages = 16;
    attr.messageSize = 3;
    routerToUiQueue_ =
        platform::mqOpen(ROUTER_TO_UI_QUEUE, O_RDONLY | O_CREAT | O_NONBLOCK, 0600, &attr);
    uiToRouterQueue_ =
        platform::mqOpen(UI_TO_ROUTER_QUEUE, O_WRONLY | O_CREAT | O_NONBLOCK, 0600, &attr);
}

PylonUiMain::~PylonUiMain() {
    // Nothing may call into the UI once its screens start going.
    removeBindings();
    // Reset in the destructor body, so the screens go while the styles, timers and queues they
    // were built with still exist.
    for (int id = SCREEN_COUNT - 1; id >= 0; --id) screens_[id].reset();
    // Null entries are normal here: none are set before init, and startupTimer_ goes back to null
    // once it has run.
    for (lv_timer_t* timer : {popupTimer_, screenSaverTimer_, settingsSaveTimer_, startupTimer_}) {
        if (timer != nullptr) lv_timer_del(timer);
    }
    if (encoderIndev_ != nullptr) lv_indev_delete(encoderIndev_);
    if (routerToUiQueue_ >= 0) platform::mqClose(routerToUiQueue_);
    if (uiToRouterQueue_ >= 0) platform::mqClose(uiToRouterQueue_);
}

void PylonUiMain::init() {
    if (initialised_) return;
    initDisplay();
    styleManager_.initStyles();

    lv_indev_drv_init(&encoderDriver_);
    encoderDriver_.type = LV_INDEV_TYPE_ENCODER;
    encoderDriver_.scroll_limit = 10;
    encoderDriver_.scroll_throw = 10;
    encoderDriver_.long_press_time = 400;
    encoderDriver_.long_press_repeat_time = 100;
    encoderDriver_.gesture_limit = 50;
    encoderDriver_.gesture_min_velocity = 3;
    encoderDriver_.read_cb = encoderRead;
    // Without a default display no device is registered. encoderIndev_ then stays null, and the
    // code that uses it tests for that.
    encoderDriver_.disp = lv_disp_get_default();
    if (encoderDriver_.disp != nullptr) {
        encoderIndev_ = lv_indev_drv_register(&encoderDriver_);
        // Held by pausing its read timer: a disabled device's read leaves the library's
        // "active device" pointing at it, which dangles once the device is deleted.
        if (encoderIndev_ != nullptr) lv_timer_pause(encoderDriver_.read_timer);
    }
    if (panelState_ != nullptr) setEncoderSource(&panelState_->encoderPosition_);

    rtPipe_ = openRtPipe(UI_PORT_NUMBER);

    screenSaverTimer_ = lv_timer_create(onScreenSaverTimer, SCREEN_SAVER_MS, this);
    settingsSaveTimer_ = lv_timer_create(onSettingsSaveTimer, SETTINGS_SAVE_MS, this);
    // Starts paused, so settings are written only after a recall or a loaded sequence has
    // restarted it.
    lv_timer_pause(settingsSaveTimer_);
    startupTimer_ = lv_timer_create(onStartupTimer, STARTUP_MS, this);
    lv_timer_set_repeat_count(startupTimer_, 1);

    installBindings();
    buildScreens();
    clearEncoderTarget();

    // Created after the screens, so a popup asked for while they are built finds a null timer,
    // which restartTimer accepts.
    popupTimer_ = lv_timer_create(onPopupTimer, POPUP_MS, this);
    lv_timer_pause(popupTimer_);

    if (userSettingsManager_ != nullptr) userSettingsManager_->load();
    if (bankPage_ != nullptr && patches_ != nullptr) {
        bankPage_->selectedBank_ = patches_->currentBank_;
        if (bankPage_->pendingOperation()) bankPage_->changeState(ProgBankMode::Normal);
    }

    // currentScreen_ is still 0 here, so the test for an unchanged id does not skip this first
    // load.
    showScreen(PATCH_PAGE);
    setPageLeds(1);
    // The mode already starts at 1, so the page left here and the page entered below are the same
    // one. The steps match those of enterMode for the patch page, button 1 and mode 1.
    if (UiScreenProgBase* home = homePage()) home->leavePage();
    setCurrentMode(1);
    if (UiScreenProgBase* patch = modeScreen(1)) patch->enterPage();
    initialised_ = true;
}

void PylonUiMain::installScreen(int id, std::unique_ptr<UiScreenBase> screen) {
    if (id < 0 || id >= SCREEN_COUNT) return;
    UiScreenBase* old = screens_[id].get();
    screens_[id] = std::move(screen);
    // A screen that is not a program page gives null here. Mode entries that held the old screen
    // then become empty, and modeScreen falls back to the patch page for them.
    auto* prog = dynamic_cast<UiScreenProgBase*>(screens_[id].get());
    for (UiScreenProgBase*& entry : modeScreens_) {
        if (entry != nullptr && entry == old) entry = prog;
    }
}

UiScreenBase* PylonUiMain::screen(int id) const {
    return id >= 0 && id < SCREEN_COUNT ? screens_[id].get() : nullptr;
}

// An unknown mode or an empty entry yields the patch page. The result is still null when that page
// is not built, so callers test it.
UiScreenProgBase* PylonUiMain::modeScreen(int mode) const {
    if (mode >= 0 && mode < MODE_COUNT && modeScreens_[mode] != nullptr) return modeScreens_[mode];
    return dynamic_cast<UiScreenProgBase*>(screen(PATCH_PAGE));
}

UiScreenProgBase* PylonUiMain::homePage() const {
    return modeScreen(currentMode());
}

// Maps a MORE button to its screen id. Only buttons 0, 1, 12 and 13 have a second, global page:
// button 0 opens screen 2 normally and screen 21 with global pages on.
int PylonUiMain::moreScreenFor(int moreButton, bool globalPages) {
    switch (moreButton) {
        case 0:
            return globalPages ? 21 : 2;
        case 1:
            return globalPages ? 22 : 3;
        case 12:
            return globalPages ? 23 : 14;
        case 13:
            return globalPages ? 24 : 15;
        case 19:
            return 57;
        case 20:
            return 59;
        case 21:
            return 60;
        case 22:
            return 61;
        default:
            break;
    }
    // The remaining buttons sit two below their screens: button 5 opens screen 7 and button 18
    // opens screen 20. An unlisted number, such as 23, ends at 0.
    if (moreButton >= 2 && moreButton <= 11) return moreButton + 2;
    if (moreButton >= 14 && moreButton <= 18) return moreButton + 2;
    return 0;
}

void PylonUiMain::setPageLeds(int page) {
    if (panelState_ == nullptr) return;
    const std::array<GlobalPanelToggle*, 6> buttons = {
        &panelState_->progBankButton, &panelState_->progPatchButton, &panelState_->progModMapButton,
        &panelState_->progArpButton,  &panelState_->progSeqButton,   &panelState_->progStepButton};
    // Exactly one button is lit for a page from 0 to 5; another number turns all six off.
    for (int i = 0; i < 6; ++i) buttons[i]->ledLevel_ = i == page ? 127 : 0;
}

void PylonUiMain::showScreen(int id) {
    UiScreenBase* next = screen(id);
    if (id == currentScreen() || next == nullptr || next->screenObject() == nullptr) return;
    const int current = currentScreen();
    // The value and assign screens are passed over, so going back leads to the page beneath them.
    // Going from 26 to 1 and then to 56 leaves previousScreen_ at 26.
    if (current != VALUE_SCREEN && current != ASSIGN_SCREEN) previousScreen_ = current;
    clearEncoderTarget();
    if (UiScreenBase* old = screen(current)) {
        old->hidePopup();
        old->onHide();
    }
    lv_scr_load(next->screenObject());
    // Stored before onShow runs, so a popup or a nested screen change started there already works
    // with the new id.
    currentScreen_.store(id, std::memory_order_release);
    if (encoderIndev_ != nullptr) {
        const lv_indev_type_t type = lv_indev_get_type(encoderIndev_);
        if (type == LV_INDEV_TYPE_ENCODER || type == LV_INDEV_TYPE_KEYPAD) {
            lv_indev_set_group(encoderIndev_, next->group());
        }
    }
    next->hideCover();
    if (next->defaultFocus() != nullptr) lv_group_focus_obj(next->defaultFocus());
    next->onShow();
    next->refreshSoftButtons();
}

void PylonUiMain::clearEncoderTarget() {
    if (engine_ != nullptr) engine_->encoderTarget_.store(nullptr);
}

void PylonUiMain::saveKeyMap() {
    if (saveKeyMap_ && !saveKeyMap_()) showPopup(FAILURE_TEXT);
}

void PylonUiMain::showPopup(int textId) {
    UiScreenBase* current = screen(currentScreen());
    if (current == nullptr) return;
    current->setPopupText(localizer_ != nullptr ? localizer_->lookup(textId) : "");
    restartTimer(popupTimer_);
    // Drops a hide left over from an earlier popup. If that popup's timer expired in this same
    // pump loop, the pending hide would otherwise take down the new text at once.
    requests_.hidePopupRequest_.clear();
}

void PylonUiMain::requestScreenshot(std::string systemFile) {
    {
        // The path is written before the flag is raised, so the pump finds it in place. Two orders
        // before one pump loop give a single picture, at the later path.
        std::lock_guard<std::mutex> lock(screenshotMutex_);
        screenshotFile_ = std::move(systemFile);
    }
    screenshotRequest_.store(true, std::memory_order_release);
}

void PylonUiMain::writeScreenshotIfAsked() {
    std::string file;
    std::error_code error;
    const std::string requestFile = platform::hostPath(SCREENSHOT_REQUEST_FILE);
    // Removing the file both tests for the request and consumes it. When a file and a flag are
    // present together, the flag is left for the next loop.
    if (std::filesystem::remove(requestFile, error)) {
        file = SCREENSHOT_FILE;
        platform::makeFolders(
            std::filesystem::path(platform::hostPath(SCREENSHOT_FILE)).parent_path().string());
    } else if (screenshotRequest_.exchange(false, std::memory_order_acq_rel)) {
        std::lock_guard<std::mutex> lock(screenshotMutex_);
        file = screenshotFile_;
    } else {
        return;
    }
    // Draws pending changes first, so the picture shows the screen as it is now.
    refreshDisplayNow();
    // Replaced whole: a reader that waits for the file never sees half of it, and nothing
    // planted beside it is written through.
    const std::string png = platform::framebuffer().png();
    if (!png.empty()) platform::replaceFile(file, png);
}

// --- Timers (pump thread) ---

void PylonUiMain::onPopupTimer(lv_timer_t* timer) {
    auto* self = static_cast<PylonUiMain*>(timer->user_data);
    // Pausing makes the repeating timer fire once per popup; restartTimer sets it going again.
    lv_timer_pause(timer);
    self->requests_.hidePopupRequest_.raise();
}

void PylonUiMain::onScreenSaverTimer(lv_timer_t* timer) {
    auto* self = static_cast<PylonUiMain*>(timer->user_data);
    // Outside normal play the timer keeps running and its expiry does nothing.
    if (!self->screenSaverArmed_.load(std::memory_order_acquire)) return;
    lv_timer_pause(timer);
    self->requests_.screenSaverRequest_.raise();
}

void PylonUiMain::onSettingsSaveTimer(lv_timer_t* timer) {
    auto* self = static_cast<PylonUiMain*>(timer->user_data);
    // Each restart pushes the write back by the full 3000 ms, so a burst of changes ends in one
    // write. Changes at 0 s and 2 s are saved at about 5 s.
    lv_timer_pause(timer);
    if (self->saveSelection_) self->saveSelection_();
}

void PylonUiMain::onStartupTimer(lv_timer_t* timer) {
    auto* self = static_cast<PylonUiMain*>(timer->user_data);
    self->startupTimer_ = nullptr;  // a run-once timer deletes itself after this call
    // Without a panel or a level source the check ends here and is not repeated.
    if (self->panelState_ == nullptr || !self->sustainLevel_) return;
    auto& polarity = self->panelState_->sustainInPolarity;
    const int positions = polarity.count_;
    const std::optional<float> level = self->sustainLevel_();
    if (!level) {
        // The engine has not read the inputs yet (a late first period): look again shortly.
        self->startupTimer_ = lv_timer_create(onStartupTimer, STARTUP_RETRY_MS, self);
        lv_timer_set_repeat_count(self->startupTimer_, 1);
        return;
    }
    const int after = sustainPolarityAfter(polarity.index_, *level, positions);
    // Announces only a move; the position value follows the index either way.
    polarity.setIndex(after);
}

// Compares the idle pedal level with -0.5. Position 0 at level -0.8 moves to 1 if a second
// position exists, and position 1 at level 0.2 moves back to 0. A level of exactly -0.5 changes
// neither.
int PylonUiMain::sustainPolarityAfter(int position, float level, int positions) {
    if (position == 0 && level < -0.5f && positions > 1) return 1;
    if (position == 1 && level > -0.5f && positions >= 1) return 0;
    return position;
}

}  // namespace ui
