// The hardware-input read: ADC words to calibrated values, and the sustain pedal by polarity.
#include <array>
#include <cstring>

#include "tests/engine/EngineFixture.h"

namespace {

class HardwareInputsTest : public EngineTest {
  protected:
    void setWord(int channel, std::uint16_t word) {
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f)
            std::memcpy(half_.data() + board::ADC_FRAMES + 16 * f + 2 * channel, &word, 2);
    }
    void read() { engine_->inputs_.readHardwareInputs(half_.data()); }
    std::vector<PanelMidiMessage> sent() { return take<PanelMidiMessage>(panelPipe_); }

    std::array<std::uint8_t, 1024> half_{};
};

TEST_F(HardwareInputsTest, WordsBecomeBipolarAndUnipolarValues) {
    struct Case {
        std::uint16_t word;
        float bipolar;
        float unipolar;
    };
    for (const Case& c : {Case{0, 1.0f, 0.0f}, Case{32760, 0.0f, 0.5f}, Case{65520, -1.0f, 1.0f}}) {
        setWord(3, c.word);  // CV input 1
        setWord(2, c.word);  // noise 1
        read();
        EXPECT_FLOAT_EQ(engine_->inputs_.hardwareInputs_[23].cvIn1, c.bipolar) << c.word;
        EXPECT_FLOAT_EQ(engine_->inputs_.hardwareInputs_[0].noise1, c.unipolar) << c.word;
    }
    // Beyond a calibration point the outer segment's slope goes on.
    engine_->voices_.calibration_.cv[2] = {-1.0f, 0.0f, 0.5f};
    setWord(3, 0);  // raw +1, twice the top point
    read();
    EXPECT_FLOAT_EQ(engine_->inputs_.hardwareInputs_[0].cvIn1, 2.0f);
}

TEST_F(HardwareInputsTest, SustainPedalFollowsItsPolarity) {
    struct Case {
        int polarity;
        std::uint8_t pressedUp;    // value sent when the reading rises over -0.2
        std::uint8_t pressedDown;  // and when it falls back
        bool sends;
    };
    for (const Case& c : {Case{1, 127, 0, true}, Case{0, 0, 127, true}, Case{2, 0, 0, false}}) {
        engine_->inputs_.sustainInPolarity_ = c.polarity;
        setWord(0, 65520);  // -1: below the threshold
        read();
        sent();
        const std::uint8_t stateBefore = panel_->sustainPedal.state_;
        setWord(0, 0);  // +1: above
        read();
        auto up = sent();
        read();  // no further crossing, nothing more
        EXPECT_TRUE(sent().empty());
        setWord(0, 65520);
        read();
        auto down = sent();
        EXPECT_EQ(engine_->inputs_.sustainPedalRaw_, 0);
        if (!c.sends) {
            EXPECT_TRUE(up.empty());
            EXPECT_TRUE(down.empty());
            EXPECT_EQ(panel_->sustainPedal.state_, stateBefore);
            continue;
        }
        ASSERT_EQ(up.size(), 1u) << c.polarity;
        ASSERT_EQ(down.size(), 1u) << c.polarity;
        EXPECT_EQ(up[0].kind, 10);
        EXPECT_EQ(up[0].data1, 64);
        EXPECT_EQ(up[0].data2, c.pressedUp);
        EXPECT_EQ(down[0].data2, c.pressedDown);
    }
}

}  // namespace
