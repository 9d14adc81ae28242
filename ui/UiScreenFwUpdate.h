// The firmware-update screen: starts the update worker, follows its phases with a title, a
// message and a progress bar, and cancels it while it still waits for the image on the stick.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "ui/UiComponentTitledRect.h"
#include "ui/UiProgressBar.h"
#include "ui/UiScreenBase.h"

namespace storage {
struct FirmwareUpdateState;
}

namespace ui {

class UiScreenFwUpdate : public UiScreenBase {
  public:
    static constexpr int SCREEN_ID = 74;
    static constexpr int CONFIRM_TEXT = 1065;
    static constexpr int CANCEL_TEXT = 1064;
    // An install that failed and whose backup could not be put back either.
    static constexpr const char* RESTORE_FAILED_TEXT = "RESTORE FAILED, BACKUP KEPT";

    UiScreenFwUpdate(const ui_screen_construction_args_t& args,
                     storage::FirmwareUpdateState& worker);
    // Ends a worker still waiting and joins a finished one.
    ~UiScreenFwUpdate() override;

    void update() override;
    void onSoftButton0Press() override;
    void onShow() override { redraw(); }
    void redraw() override;

    const std::string& messageText() const { return message_; }
    const char* titleText() const;
    int barValue() const { return progress_.value(); }
    int dotCount() const { return dots_; }

  private:
    void setTitle(int textId);
    void setMessage(std::string text);
    void joinWorker();
    const char* text(int id) const;

    storage::FirmwareUpdateState& worker_;
    std::unique_ptr<UiComponentTitledRect> frame_;
    UiProgressBar progress_;
    lv_obj_t* messageLabel_ = nullptr;
    std::string message_;
    int dots_ = 0;
    platform::Nanos dotTime_{0};
    std::int32_t drawnStatus_ = 0;
    bool threadStarted_ = false;
};

}  // namespace ui
