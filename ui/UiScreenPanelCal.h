// The panel-calibration page (mode 7): four guided steps capture the centre, minimum and
// maximum of the front-panel pots and save them; a map of one pixel per pot shows which pots
// are not yet where the step wants them, and a step goes on only when none is out of place.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "ui/UiScreenBase.h"

struct KnobRange;
struct PanelPotState;

namespace ui {

class UiScreenPanelCal : public UiScreenProgBase {
  public:
    static constexpr int MODE = 7;
    static constexpr int CANVAS_WIDTH = 215;
    static constexpr int CANVAS_HEIGHT = 24;
    static constexpr std::uint8_t IN_PLACE = 36;
    static constexpr std::uint8_t OUT_OF_PLACE = 255;
    enum Step : int { SET_MID, SET_MIN, SET_MAX, STORE, COMPLETE };

    // One pot of a table: its element's pot state and range, and its place on the map.
    struct Pot {
        const char* name;
        int column;
        int row;
        PanelPotState* state = nullptr;
        const KnobRange* range = nullptr;
        int wheel = 0;  // 1 pitch wheel, -1 mod wheel (reads the other way)
    };

    explicit UiScreenPanelCal(const ui_screen_construction_args_t& args);

    void update() override;
    void onSoftButton0Press() override;
    void onSoftButton3Press() override { stepBack(); }
    void onBack() override { stepBack(); }
    void redraw() override;
    void enterPage() override;

    int step() const { return step_.load(std::memory_order_relaxed); }
    bool ready() const { return ready_.load(std::memory_order_relaxed); }
    std::uint8_t pixel(int x, int y) const;
    const char* instructionText() const { return lv_label_get_text(instruction_); }
    const char* titleText() const { return lv_label_get_text(title_); }
    // The pots the two tables found, per-timbre ones first.
    const std::vector<Pot>& pots() const { return pots_; }
    // The reading a pot is judged by: the filtered reading; for the wheels the centre plus
    // their deviation stretched by ten thirds (the mod wheel's negated), limited to the range.
    static int judgedReading(const Pot& pot);
    // Whether a reading is where a step wants the pot.
    static bool inPlace(int step, int reading, bool needsCentre);

  private:
    void setStep(int step);
    void followStep();
    void stepBack();
    void leaveToMenu();

    std::vector<Pot> pots_;
    std::size_t sweepIndex_ = 0;
    bool sweepOutOfPlace_ = false;
    // Written by the pump only; atomic so that a watcher of the page may read them.
    std::atomic<int> step_{SET_MID};
    std::atomic<bool> ready_{false};
    // The last STORE could not write the file; the title says so until the step changes.
    bool saveFailed_ = false;
    lv_obj_t* title_ = nullptr;
    lv_obj_t* instruction_ = nullptr;
    lv_obj_t* canvas_ = nullptr;
    std::array<lv_color_t, CANVAS_WIDTH * CANVAS_HEIGHT> pixels_{};
};

}  // namespace ui
