// The manual-calibration page (mode 6): a voice and one of its eight trim channels chosen with
// the program/step buttons, the trim set by hand with the encoder or the soft buttons while the
// engine writes it to the voice's trim DAC, the calibration file reloaded or saved.
#pragma once

#include <array>

#include "ui/UiScreenBase.h"

namespace ui {

class UiScreenManualCal : public UiScreenProgBase {
  public:
    static constexpr int MODE = 6;
    static constexpr int CHANNELS = 8;

    explicit UiScreenManualCal(const ui_screen_construction_args_t& args);

    void update() override;
    void onSoftButton0Press() override;
    void onSoftButton1Press() override;
    void onSoftButton2Press() override;
    void onBack() override;
    void onShow() override;
    void onHide() override;
    void redraw() override;
    void onProgStepPress() override;
    void onSavePress() override;
    void enterPage() override;
    void leavePage() override;
    void updatePage() override;

    // Button 0..7 chooses the voice, 8..15 the channel of every voice.
    void pressProgStep(int button);
    int voice() const { return voice_; }
    int channel() const { return channel_; }
    // The selected voice's trim byte of the selected channel.
    int trim() const;
    enum Label : int { VOICE, CHANNEL, VALUE, STATUS };
    const char* labelText(Label which) const;

  private:
    void selectVoice(int voice);
    void selectChannel(int channel);
    // The trim value element takes the selected trim byte when it holds another value.
    void loadTrim() { loadValue(trim()); }
    void loadValue(int value);
    void placeValues();

    int voice_ = 0;
    int channel_ = 0;
    std::array<char, 32> voiceText_{};
    std::array<char, 32> valueText_{};
    std::array<lv_obj_t*, 3> captions_{};
    std::array<lv_obj_t*, 3> separators_{};
    std::array<lv_obj_t*, 3> values_{};
    lv_obj_t* status_ = nullptr;
};

}  // namespace ui
