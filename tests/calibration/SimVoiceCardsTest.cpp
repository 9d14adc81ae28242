// The simulated voice cards measured the way the calibration measures them: each seeded error
// shows where the trims, pulse limits and filter curve put it.
#include "platform/SimVoiceCards.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "calibration/Measurements.h"

namespace {

using platform::CardSource;
using platform::SimVoiceCards;

constexpr int VOICE = 3;

// Each call draws RMS_CAPTURE_SIZE fresh samples, so two captures in a row see successive
// stretches of the signal. The mean is taken out here, so the measurements below see no constant
// offset.
std::array<float, cal::RMS_CAPTURE_SIZE> capture(SimVoiceCards& cards, int voice) {
    std::array<float, cal::RMS_CAPTURE_SIZE> b{};
    for (float& x : b) x = cards.nextSample(voice);
    cal::removeMean(b);
    return b;
}

// The sweeps set this value plus d, so d == 0 is the exact trim the seed asks for. It reads VOICE
// only; a test on another voice needs its own look-up.
int ideal(const SimVoiceCards& cards, int channel) {
    return cards.errors(VOICE).idealTrim[static_cast<std::size_t>(channel)];
}

TEST(SimVoiceCards, ErrorsFollowTheSeed) {
    SimVoiceCards a(7), b(7), c(8);
    for (int v = 0; v < 8; ++v) {
        EXPECT_EQ(a.errors(v).idealTrim, b.errors(v).idealTrim);
        EXPECT_EQ(a.errors(v).pulseLow, b.errors(v).pulseLow);
    }
    // Another seed and another voice must both give different trims, so neither the seed nor the
    // voice number may be ignored.
    EXPECT_NE(a.errors(0).idealTrim, c.errors(0).idealTrim);
    EXPECT_NE(a.errors(0).idealTrim, a.errors(1).idealTrim);
    for (int v = 0; v < 8; ++v) {
        EXPECT_GE(a.temperature(v), 35.0f);
        EXPECT_LT(a.temperature(v), 45.0f);
    }
}

TEST(SimVoiceCards, TriangleShapeIsBestAtTheIdealTrim) {
    SimVoiceCards cards(11);
    cards.setSource(VOICE, CardSource::Osc2Triangle);
    const int best = ideal(cards, platform::TRIM_OSC2_TRIANGLE);
    std::array<float, 11> soa{};
    for (int d = -5; d <= 5; ++d) {
        cards.setTrim(VOICE, platform::TRIM_OSC2_TRIANGLE, best + d);
        // Captures begin on period boundaries, 24 frames apart.
        for (int k = 0; k < 24 * (d + 6); ++k) cards.nextSample(VOICE);
        // Offset d is kept in slot d + 5: -5 goes to slot 0, the ideal trim to slot 5 and +5 to
        // slot 10.
        soa[static_cast<std::size_t>(d + 5)] = cal::secondDifferenceSum(capture(cards, VOICE));
    }
    // The ideal must beat the ten other offsets strictly, so a tie fails. The message prints i -
    // 5, which is d again.
    for (int i = 0; i < 11; ++i) {
        if (i != 5) {
            EXPECT_GT(soa[static_cast<std::size_t>(i)], soa[5]) << i - 5;
        }
    }
    // Being the lowest is not enough; the sum at the ideal trim must also be small in itself.
    EXPECT_LT(soa[5], 0.2f);
}

TEST(SimVoiceCards, ModOscillatorFiguresMeetTheirTolerancesOnlyNearTheIdeal) {
    SimVoiceCards cards(12);
    cal::Spectrum spectrum;
    cards.setSource(VOICE, CardSource::ModPulse);
    // Read once for the whole sweep, which changes only the pulse trim, so the five ratios are
    // taken against the same period count.
    const std::uint32_t count = cards.oscPeriodCount(VOICE, 2);
    for (int d : {-2, -1, 0, 1, 2}) {
        cards.setTrim(VOICE, platform::TRIM_MOD_PULSE, ideal(cards, platform::TRIM_MOD_PULSE) + d);
        ASSERT_TRUE(spectrum.compute(capture(cards, VOICE)));
        const cal::HarmonicRatio r = cal::harmonicRatio(spectrum, count);
        ASSERT_TRUE(r.valid);
        // Comparing two truth values checks both directions: the ratio must be under 0.01 at d ==
        // 0 and must not be at one or two steps off.
        EXPECT_EQ(r.ratio < 0.01f, d == 0) << d << ": " << r.ratio;
    }

    cards.setSource(VOICE, CardSource::ModSaw);
    // The saw's height is the reference for the sine trim, so it has to be captured before the
    // source is switched.
    const float saw = cal::peakToPeak(capture(cards, VOICE));
    cards.setSource(VOICE, CardSource::ModSine);
    for (int d : {-2, 0, 2}) {
        cards.setTrim(VOICE, platform::TRIM_MOD_SINE, ideal(cards, platform::TRIM_MOD_SINE) + d);
        const float diff = std::abs(saw - cal::peakToPeak(capture(cards, VOICE)));
        EXPECT_EQ(diff < 0.002f, d == 0) << d << ": " << diff;
    }

    cards.setSource(VOICE, CardSource::Vcf1HighPass);
    // Only three steps to either side are tried, so nothing is claimed here about trims one or two
    // steps off.
    for (int d : {-3, 0, 3}) {
        cards.setTrim(VOICE, platform::TRIM_VCF1_HIGH_PASS,
                      ideal(cards, platform::TRIM_VCF1_HIGH_PASS) + d);
        ASSERT_TRUE(spectrum.compute(capture(cards, VOICE)));
        EXPECT_EQ(spectrum.magnitude(1) < 0.15f, d == 0) << d << ": " << spectrum.magnitude(1);
    }
}

TEST(SimVoiceCards, ClosedFilterSingsAtEighteenHertzWhenTrimmed) {
    SimVoiceCards cards(13);
    PitchTracker tracker(LOW_PITCH_TRACKER_MAX_FREQUENCY);
    std::array<float, cal::PITCH_CAPTURE_SIZE> block{};
    cards.setSource(VOICE, CardSource::Vcf2Resonance);
    for (int d : {0, 8}) {
        cards.setTrim(VOICE, platform::TRIM_VCF2_RANGE,
                      ideal(cards, platform::TRIM_VCF2_RANGE) + d);
        for (float& x : block) x = cards.nextSample(VOICE);
        cal::removeMean(block);
        const cal::PitchReading r = cal::readPitch(tracker, block);
        ASSERT_EQ(r.check, cal::PitchCheck::Valid);
        // The ideal trim gives 18 Hz and eight steps more give 18 + 0.25 * 8 = 20 Hz. With 0.2 Hz
        // allowed, neither reading can pass for the other.
        EXPECT_NEAR(r.pitch, 18.0f + 0.25f * d, 0.2f);
    }
    // Opening the filter raises the pitch along the card's curve.
    EXPECT_GT(cards.resonancePitch(VOICE, 1, 0.5f), 200.0f);
    EXPECT_GT(cards.resonancePitch(VOICE, 1, 1.0f), 9000.0f);
}

TEST(SimVoiceCards, PulseCollapsesOutsideItsRangeAndFaultyCardsAreSilent) {
    SimVoiceCards cards(14);
    const platform::VoiceCardErrors& e = cards.errors(VOICE);
    cards.setSource(VOICE, CardSource::Osc1Pulse);
    struct Case {
        float width;
        bool audible;
    };
    // The limits come from the seeded errors, so the cases follow the seed. They lie 0.005 below
    // and above the lower limit, in the middle, and 0.005 above the upper limit.
    for (const Case c : {Case{e.pulseLow[0] - 0.005f, false}, Case{e.pulseLow[0] + 0.005f, true},
                         Case{0.5f, true}, Case{e.pulseHigh[0] + 0.005f, false}}) {
        cards.setPulseWidth(VOICE, 0, c.width);
        EXPECT_EQ(cal::rmsOf(capture(cards, VOICE)) > 0.001f, c.audible) << c.width;
    }
    cards.setFaulty(VOICE, true);
    // This width sounded in the cases above, so silence now can only come from the fault.
    cards.setPulseWidth(VOICE, 0, 0.5f);
    EXPECT_EQ(cal::rmsOf(capture(cards, VOICE)), 0.0f);
    EXPECT_EQ(cards.oscPeriodCount(VOICE, 2), 0u);
}

}  // namespace
