// The gesture screen (53): the "GESTURE" control, turned with the data knob, stands for a note,
// a velocity and a gate length; releasing a column's soft button writes that value into the
// step at the play position of a stopped, recording sequencer. While the sequencer plays and
// records, a held column makes the sequencer apply the value to the notes it plays.
#pragma once

#include <array>

#include "ui/UiComponentV9Rect.h"
#include "ui/UiComponentV9Value.h"
#include "ui/UiScreenBase.h"

class Sequencer;
struct Sequence;

namespace ui {

class UiScreenSeqGesture : public UiScreenBase {
  public:
    static constexpr int COLUMNS = 3;  // note, velocity, gate length
    // The gesture targets of the columns (the sequencer's bits).
    static constexpr int PITCH = 1;
    static constexpr int VELOCITY = 2;
    static constexpr int GATE = 4;

    // What one gesture value stands for.
    struct Values {
        int pitch;     // moved to the current sequence's scale
        int velocity;  // 1..127
        int percent;   // gate length, 0..100
    };
    static Values valuesFor(float g, const Sequence* scaleOf);

    explicit UiScreenSeqGesture(const ui_screen_construction_args_t& args);
    ~UiScreenSeqGesture() override;

    void update() override;
    // GESTURE: back to the current program page.
    void onSoftButton0Press() override;
    void onSoftButton1Press() override { pressColumn(0); }
    void onSoftButton2Press() override { pressColumn(1); }
    void onSoftButton3Press() override { pressColumn(2); }
    void onSoftButton1Release() override { releaseColumn(0); }
    void onSoftButton2Release() override { releaseColumn(1); }
    void onSoftButton3Release() override { releaseColumn(2); }
    void onShow() override;
    void onHide() override;
    void redraw() override;

    const UiComponentV9ValueNote& noteWidget() const { return noteWidget_; }
    lv_obj_t* velocityBox() const { return velocityBox_; }
    lv_obj_t* gateBox() const { return gateBox_; }
    lv_obj_t* velocityLabel() const { return velocityLabel_; }
    lv_obj_t* gateLabel() const { return gateLabel_; }
    lv_obj_t* promptLabel() const { return promptLabel_; }
    lv_obj_t* columnTitle(int column) const { return titles_[static_cast<std::size_t>(column)]; }
    // Times the values were drawn (an unchanged control draws nothing).
    int drawCount() const { return drawCount_; }

    float lastGestureValue_ = 0.0f;
    bool applyPending_ = false;

  private:
    Sequencer* sequencer() const;
    void pressColumn(int column);
    void releaseColumn(int column);
    void drawValues(float g);
    void clearColumnLooks();

    UiComponentV9Rect<63, 54> promptFrame_;
    UiComponentV9Rect<63, 54> noteTitleFrame_;
    UiComponentV9Rect<63, 43> noteFrame_;
    UiComponentV9Rect<63, 54> velocityTitleFrame_;
    UiComponentV9Rect<63, 43> velocityFrame_;
    UiComponentV9Rect<63, 54> gateTitleFrame_;
    UiComponentV9Rect<63, 43> gateFrame_;
    UiComponentV9ValueNote noteWidget_;
    lv_obj_t* velocityBox_ = nullptr;
    lv_obj_t* gateBox_ = nullptr;
    lv_obj_t* promptLabel_ = nullptr;
    std::array<lv_obj_t*, COLUMNS> titles_{};
    lv_obj_t* velocityLabel_ = nullptr;
    lv_obj_t* gateLabel_ = nullptr;
    int drawCount_ = 0;
};

}  // namespace ui
