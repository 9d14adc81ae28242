// The hardware-input read: ADC words to calibrated values, and the sustain pedal by polarity.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "tests/engine/EngineFixture.h"

namespace {

// The fixture stands in for the ADC: setWord writes raw samples into half_, read converts them
// into the engine's hardwareInputs_, and sent collects what the read passed on to the panel.
class HardwareInputsTest : public EngineTest {
  protected:
    // A frame is eight interleaved 16-bit words, 16 bytes, so channel 3 of frame 2 sits 16 * 2 + 2
    // * 3 = 38 bytes past ADC_FRAMES. The same word goes into every frame of the period; other
    // channels keep what they held.
    void setWord(int channel, std::uint16_t word) {
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f)
            std::memcpy(half_.data() + board::ADC_FRAMES + 16 * f + 2 * channel, &word, 2);
    }
    void read() { engine_->inputs_.readHardwareInputs(half_.data()); }
    // Taking the messages also empties the pipe, so each call returns only what was sent since the
    // last one.
    std::vector<PanelMidiMessage> sent() { return take<PanelMidiMessage>(panelPipe_); }

    // Zero-filled, so a channel that no test has written reads as word 0, which is the top of the
    // bipolar range and not its middle.
    std::array<std::uint8_t, 1024> half_{};
};

TEST_F(HardwareInputsTest, WordsBecomeBipolarAndUnipolarValues) {
    struct Case {
        std::uint16_t word;
        float bipolar;
        float unipolar;
    };
    // The bipolar scale runs downwards, 1 - word / 32760, while the unipolar one runs upwards,
    // word / 65520. Word 32760 is the middle of both: 0 and 0.5.
    for (const Case& c : {Case{0, 1.0f, 0.0f}, Case{32760, 0.0f, 0.5f}, Case{65520, -1.0f, 1.0f}}) {
        setWord(3, c.word);  // CV input 1
        setWord(2, c.word);  // noise 1
        read();
        // One value is looked up in the last frame and the other in the first, so both ends of the
        // period must have been converted.
        EXPECT_FLOAT_EQ(engine_->inputs_.hardwareInputs_[23].cvIn1, c.bipolar) << c.word;
        EXPECT_FLOAT_EQ(engine_->inputs_.hardwareInputs_[0].noise1, c.unipolar) << c.word;
    }
    // Beyond a calibration point the outer segment's slope goes on.
    engine_->voices_.calibration_.cv[2] = {-1.0f, 0.0f, 0.5f};
    // With the centre at 0 and the top point at 0.5, the upper slope is 1 / 0.5 = 2, so raw +1
    // becomes 2. Nothing clamps the result to 1.
    setWord(3, 0);  // raw +1, twice the top point
    read();
    EXPECT_FLOAT_EQ(engine_->inputs_.hardwareInputs_[0].cvIn1, 2.0f);
}

// Every frame's every channel converts on its own: distinct words in all 24 frames and eight
// channels, with uneven calibrations, against the conversion of one word at a time.
TEST_F(HardwareInputsTest, EveryFrameAndChannelConvertsAsItsOwnWord) {
    // A reference to the engine's own calibration, so these values are the ones the next read
    // uses. The low, centre and high points are uneven on purpose: a mix-up of two channels or two
    // segments changes the result.
    CalibrationData& cal = engine_->voices_.calibration_;
    cal.cv[2] = {-0.93f, 0.02f, 1.07f};  // CV input 1
    cal.cv[3] = {-1.1f, -0.05f, 0.9f};   // CV input 2
    cal.cv[4] = {-0.8f, 0.1f, 1.2f};     // sustain
    cal.cv[5] = {-1.05f, 0.0f, 0.97f};   // expression
    GlobalPanelKnob& at = panel_->aftertouchOut;
    at.calLow_ = 0.04f;
    at.calCentre_ = 0.51f;
    at.calHigh_ = 0.93f;
    // Frame 5 alternates the two extremes, 0 and 65535, the latter a little beyond the 65520 that
    // means -1. Elsewhere the products spread the words over the 16-bit range: frame 1, channel 2
    // gives 2731 + 16382 + 34 = 19147.
    const auto word = [](int f, int k) {
        if (f == 5) return static_cast<std::uint16_t>(k % 2 ? 65535 : 0);
        return static_cast<std::uint16_t>((f * 2731 + k * 8191 + 17 * f * k) % 65536);
    };
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
        for (int k = 0; k < 8; ++k) {
            const std::uint16_t w = word(f, k);
            std::memcpy(half_.data() + board::ADC_FRAMES + 16 * f + 2 * k, &w, 2);
        }
    }
    // Low, centre and high map to -1, 0 and +1, with a straight segment on either side of the
    // centre. The reciprocals are multiplied in, not divided by, because the results are compared
    // bit for bit and a division can round differently.
    const auto bipolar = [](const CvCalibration& c, std::uint16_t w) {
        const float b = 1.0f + static_cast<float>(w) * (-1.0f / 32760.0f);
        return b < c.centre ? (b - c.low) * (1.0f / (c.centre - c.low)) - 1.0f
                            : (b - c.centre) * (1.0f / (c.high - c.centre));
    };
    const auto unipolar = [](std::uint16_t w) { return static_cast<float>(w) * (1.0f / 65520.0f); };
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const bool detent : {false, true}) {
        at.range_.centreDetent = detent ? 1 : 0;
        at.range_.detentWidth = 0.2f;
        read();
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
            const HardwareInputFrame& in =
                engine_->inputs_.hardwareInputs_[static_cast<std::size_t>(f)];
            // Aftertouch goes through the panel knob's own calibration and not a CvCalibration,
            // and is then turned round: a higher position gives a lower pressure.
            const float t = at.centredPosition(unipolar(word(f, 7)));
            float pressure = 1.0f - t;
            // With a width of 0.2 the flat zone lies between 0.4 and 0.6 and gives 0.5. Outside it
            // each side is stretched to reach its end: t = 0.2 gives 1 - 0.5 * 0.2 / 0.4 = 0.75,
            // and t = 0.8 gives 0.25.
            if (detent) {
                const float lo = 0.5f - 0.2f / 2.0f;
                const float hi = 0.5f + 0.2f / 2.0f;
                pressure = t < lo   ? 1.0f - 0.5f * t / lo
                           : t > hi ? 0.5f - 0.5f * (t - hi) / (1.0f - hi)
                                    : 0.5f;
            }
            // Both arrays are in the order of the ADC channels, so the index k is also the channel
            // number in the failure message.
            const float want[8] = {bipolar(cal.cv[4], word(f, 0)), bipolar(cal.cv[5], word(f, 1)),
                                   unipolar(word(f, 2)),           bipolar(cal.cv[2], word(f, 3)),
                                   unipolar(word(f, 4)),           bipolar(cal.cv[3], word(f, 5)),
                                   unipolar(word(f, 6)),           pressure};
            const float got[8] = {in.sustain,     in.expression, in.noise1, in.cvIn1,
                                  in.clockDetect, in.cvIn2,      in.noise2, in.afterPressure};
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(bits(got[k]), bits(want[k])) << "frame " << f << " channel " << k;
        }
    }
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
        // Starting below the threshold and discarding whatever that read sends gives each polarity
        // the same starting point, whatever the case before it left behind.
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
        // The raw state follows the input in every polarity, including the one that sends nothing,
        // so this check comes before the branch.
        EXPECT_EQ(engine_->inputs_.sustainPedalRaw_, 0);
        if (!c.sends) {
            EXPECT_TRUE(up.empty());
            EXPECT_TRUE(down.empty());
            EXPECT_EQ(panel_->sustainPedal.state_, stateBefore);
            continue;
        }
        // The size must be asserted before the indexing below, since an empty vector has no
        // element 0.
        ASSERT_EQ(up.size(), 1u) << c.polarity;
        ASSERT_EQ(down.size(), 1u) << c.polarity;
        EXPECT_EQ(up[0].kind, 10);
        EXPECT_EQ(up[0].data1, 64);
        EXPECT_EQ(up[0].data2, c.pressedUp);
        EXPECT_EQ(down[0].data2, c.pressedDown);
    }
}

}  // namespace
