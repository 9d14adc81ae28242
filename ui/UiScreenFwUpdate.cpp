/*
 * Shows the state of a firmware-update worker that runs on its own thread and lets the player
 * start it, or cancel it while it waits. The worker's status is the shared state: update() polls
 * it for the bar and the busy message, and redraw() changes title, text and button when the status
 * differs from the last one drawn. Soft button 0 starts or cancels depending on that status. The
 * worker state is held by reference and must outlive the screen, whose destructor cancels a
 * waiting worker or joins a running one.
 */
#include "ui/UiScreenFwUpdate.h"

#include <pthread.h>

#include <array>
#include <mutex>
#include <utility>

#include "engine/PylonSoundengine.h"
#include "storage/FirmwareUpdate.h"
#include "ui/PylonUiMain.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int SYSTEM_MENU = 60;
constexpr int ARE_YOU_SURE = 1063;
constexpr int IN_PROGRESS = 1074;
constexpr int DO_NOT_TURN_OFF = 1075;
constexpr int CHECKING_FOR_FILE = 1076;
constexpr int PRESS_CONFIRM = 1077;
constexpr int POWER_CYCLE = 1082;
constexpr int READY_TITLE = 1066;
constexpr int DONE_TITLE = 1072;
constexpr int FAILED_TITLE = 1073;
// Titles of the busy phases, status 3 to 7.
constexpr std::array<int, 5> BUSY_TITLES = {1067, 1068, 1069, 1070, 1071};
// Failure reasons 1 to 4; 5 has a text of its own.
constexpr std::array<int, 4> REASON_TEXTS = {1078, 1079, 1080, 1081};
// The comparison in update() is strict, so a dot is added once half a second has passed.
constexpr auto DOT_STEP = std::chrono::nanoseconds(499'999'999);
// Eight status steps fill the bar: status 4 gives 50, and status 5 gives 62.5, cut to 62.
constexpr float BAR_PER_STATUS = 12.5f;

bool busy(std::int32_t status) {
    // The range test relies on the busy phases being numbered without gaps, as does the index into
    // BUSY_TITLES.
    return status >= storage::FW_BACKING_UP && status <= storage::FW_INSTALLING;
}

}  // namespace

UiScreenFwUpdate::UiScreenFwUpdate(const ui_screen_construction_args_t& args,
                                   storage::FirmwareUpdateState& worker)
    : UiScreenBase(args),
      worker_(worker),
      frame_(std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)),
      progress_(styleManager_, localizer_, screenObject_, 185) {
    lv_obj_align(progress_.bar(), LV_ALIGN_CENTER, 32, 27);
    messageLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(messageLabel_, 2);
    lv_obj_set_style_text_align(messageLabel_, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_align(messageLabel_, LV_ALIGN_CENTER, 0, 0);
    setMessage(text(ARE_YOU_SURE));
    makeSoftButton(0, CONFIRM_TEXT);
}

UiScreenFwUpdate::~UiScreenFwUpdate() {
    joinWorker();
}

void UiScreenFwUpdate::joinWorker() {
    // There is nothing to join when this screen started no worker, and a successful cancel ends
    // the matter as well.
    if (!threadStarted_ || storage::cancelWaitingFirmwareUpdate(worker_)) return;
    bool running = false;
    {
        // The flag is read and cleared under the lock, so the thread is claimed for joining once.
        // The join itself comes after the lock is released; held across it, the lock would block a
        // worker that still needs it, and neither would go on.
        std::lock_guard<std::mutex> lock(worker_.waitLock_);
        running = worker_.running_;
        worker_.running_ = false;
    }
    if (running) pthread_join(worker_.thread_, nullptr);
}

const char* UiScreenFwUpdate::text(int id) const {
    return localizer_ != nullptr ? localizer_->lookup(static_cast<unsigned>(id)) : "";
}

const char* UiScreenFwUpdate::titleText() const {
    return lv_label_get_text(frame_->titleLabel());
}

void UiScreenFwUpdate::setTitle(int textId) {
    // The label keeps the pointer, so the localizer's text has to stay valid while it is shown.
    lv_label_set_text_static(frame_->titleLabel(), text(textId));
}

void UiScreenFwUpdate::setMessage(std::string message) {
    // update() calls this repeatedly with the same text, and the label is left alone then. An
    // empty message still goes through, because a new LVGL label shows a default text until it is
    // set.
    if (message == message_ && !message_.empty()) return;
    message_ = std::move(message);
    lv_label_set_text(messageLabel_, message_.c_str());
}

void UiScreenFwUpdate::redraw() {
    const std::int32_t status = worker_.status();
    // drawnStatus_ starts at 0, so a status of 0 leaves the constructor's message and button as
    // they are.
    if (status == drawnStatus_) return;
    drawnStatus_ = status;
    switch (status) {
        case storage::FW_WAITING:
            setMessage(text(CHECKING_FOR_FILE));
            setSoftButtonText(0, CANCEL_TEXT);
            refreshSoftButtons();
            break;
        case storage::FW_READY:
            setTitle(READY_TITLE);
            setMessage(text(PRESS_CONFIRM));
            setSoftButtonText(0, CONFIRM_TEXT);
            setShown(softButton(0), true);
            progress_.setVisible(false);
            break;
        case storage::FW_DONE:
            setTitle(DONE_TITLE);
            setMessage(std::string(text(DONE_TITLE)) + "\n\n" + text(POWER_CYCLE));
            break;
        case storage::FW_FAILED: {
            setTitle(FAILED_TITLE);
            const std::int32_t reason = worker_.failReason();
            std::string message = std::string(text(FAILED_TITLE)) + "\n\n";
            // Reasons count from 1 and the table from 0: reason 1 takes 1078 and reason 4 takes
            // 1081. An unlisted reason adds no text, leaving the failure title and the power-cycle
            // request.
            if (reason >= 1 && reason <= static_cast<int>(REASON_TEXTS.size())) {
                message += text(REASON_TEXTS[static_cast<std::size_t>(reason - 1)]);
            } else if (reason == storage::FW_RESTORE_FAILED) {
                message += RESTORE_FAILED_TEXT;
            }
            setMessage(message + "\n\n" + text(POWER_CYCLE));
            break;
        }
        default:
            if (!busy(status)) break;
            // Only the title changes here, since update() writes the busy message with its dots.
            // Status 5 is index 2, text 1069.
            setTitle(BUSY_TITLES[static_cast<std::size_t>(status - storage::FW_BACKING_UP)]);
            break;
    }
    // From the backup on there is no way back. A worker quicker than one pump loop can pass
    // from ready to its end unseen: the button goes and the bar comes for every later phase.
    if (status >= storage::FW_BACKING_UP) {
        setShown(softButton(0), false);
        progress_.setVisible(true);
    }
    progress_.relabel();
}

void UiScreenFwUpdate::update() {
    if (busy(worker_.status())) {
        // The dots are part of the message, so the label changes when their number does.
        setMessage(std::string(text(IN_PROGRESS)) +
                   std::string(static_cast<std::size_t>(dots_), '.') + "\n\n" +
                   text(DO_NOT_TURN_OFF));
        const platform::Nanos now = platform::realtimeNow();
        if (now - dotTime_ > DOT_STEP) {
            // The count runs 0, 1, 2, 3 and back to 0.
            dots_ = (dots_ + 1) % 4;
            dotTime_ = now;
        }
    }
    // The bar follows the status on each update, while redraw() acts on a change alone.
    progress_.setValue(static_cast<int>(static_cast<float>(worker_.status()) * BAR_PER_STATUS));
    redraw();
}

void UiScreenFwUpdate::onSoftButton0Press() {
    switch (worker_.status()) {
        case storage::FW_READY:
            // The copies run with no real-time work: the engine's threads end by their stop
            // flag and are joined, never cancelled while they may hold a lock.
            worker_.stopRealTimeThreads_ = [engine = engine_] {
                if (engine != nullptr) engine->stopThreads();
            };
            storage::startFirmwareUpdate(worker_);
            threadStarted_ = true;
            break;
        case storage::FW_WAITING:
            // A worker that found the image meanwhile goes on; the screen keeps following it.
            // The worker puts the card back to read-only on its way out.
            if (storage::cancelWaitingFirmwareUpdate(worker_) && uiMain_ != nullptr) {
                uiMain_->showScreen(SYSTEM_MENU);
            }
            break;
        default:
            break;
    }
}

}  // namespace ui
