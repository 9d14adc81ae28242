// The quick-assign screen: the pending slot's source, destination and amount (a bar from -100 %
// to +100 %). Its soft buttons add a controller on the mod-map page, switch the source between
// its unipolar and bipolar forms, add a further destination or cancel; ENTER or an encoder push
// confirms; touching an unrelated control cancels.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "ui/UiComponentV9Rect.h"
#include "ui/UiScreenBase.h"

class BaseElement;

namespace ui {

class UiScreenProgModMap;

class UiScreenAssign : public UiScreenBase {
  public:
    static constexpr int SOURCE_COUNT = 35;

    explicit UiScreenAssign(const ui_screen_construction_args_t& args);

    void update() override;
    void onSoftButton0Press() override;  // ADD CNTRL
    void onSoftButton1Press() override;  // BI-POLAR
    void onSoftButton2Press() override;  // ADD DEST
    void onSoftButton3Press() override;  // CANCEL
    void onEnterRelease() override { confirm(); }
    void onEncoderRelease() override { confirm(); }
    void onShow() override { active_.store(1); }
    void onHide() override;
    void redraw() override;

    // The engine's parameter pass calls it with each changed element (engine thread).
    void onElementChanged(BaseElement* element);

    // Source names: a text id per source index (0 for none).
    static int sourceTextId(int source);
    static int destinationTextId(int destination);
    static bool bipolarCapable(int source);
    static bool isBipolarForm(int source);
    static int polarityTwin(int source);

    const char* amountText() const { return amountText_.data(); }
    lv_obj_t* amountBar() const { return bar_; }
    lv_obj_t* sourceLabel() const { return sourceName_; }
    lv_obj_t* destinationLabel() const { return destName_; }
    bool bipolarEnabled() const { return bipolarEnabled_; }
    bool addDestEnabled() const { return addDestEnabled_; }

    UiScreenProgModMap* modMapPage_ = nullptr;
    // The source index of the ASSIGN button that started the assignment, 0 none (pump thread).
    std::atomic<int> assignButton_{0};

  private:
    // The edited timbres: both under linked edit, else the display timbre (none for "both").
    int editMask() const;
    int displayTimbre() const;
    int pendingSlot(int timbre) const;
    void showSource(int source);
    void showDestination(int destination);
    void showAmount(float amount);
    void clearPendingSlots();
    void endAssignment();
    void confirm();

    std::uint8_t sourceType_ = 0;
    std::uint8_t destination_ = 0;
    float amount_ = 0.0f;
    UiComponentV9Rect<128, 12> sourceFrame_;
    UiComponentV9Rect<129, 12> destFrame_;
    lv_obj_t* sourceCaption_ = nullptr;
    lv_obj_t* sourceColon_ = nullptr;
    lv_obj_t* sourceName_ = nullptr;
    lv_obj_t* destCaption_ = nullptr;
    lv_obj_t* destColon_ = nullptr;
    lv_obj_t* destName_ = nullptr;
    std::array<std::array<lv_color_t, 2 * 26>, 21> tickPixels_{};
    std::array<lv_img_dsc_t, 21> tickImages_{};
    std::array<lv_point_t, 2> scaleLine_{};
    std::array<lv_point_t, 2> barLine_{};
    std::array<lv_point_t, 2> boxLineH_{};
    std::array<lv_point_t, 2> boxLineV_{};
    lv_obj_t* bar_ = nullptr;
    lv_obj_t* amountLabel_ = nullptr;
    std::array<char, 24> amountText_{};
    // Written by the pump and read by the engine thread's change handler.
    std::atomic<std::uint8_t> active_{0};
    std::atomic<std::uint8_t> keepOnHide_{0};
    bool bipolarEnabled_ = false;
    bool addDestEnabled_ = false;
};

}  // namespace ui
