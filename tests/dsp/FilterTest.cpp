// Biquad designs, Butterworth, DJ and tilt filters, DC blocker and the envelope record's smoother.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "dsp/BiquadDF2T.h"
#include "dsp/BlockDC.h"
#include "dsp/Butterworth.h"
#include "dsp/DjFilter.h"
#include "dsp/OnePole.h"
#include "dsp/TiltFilter.h"

namespace {

using Orvo::BiquadDF2T;

constexpr double PI = std::numbers::pi;

// |H(e^jw)| of a section from its coefficients (gain included). Expected values below come
// from the analogue prototypes at the pre-warped frequency tan(pi f / fs).
double response(const BiquadDF2T& f, double hz) {
    // z1 is a delay of one sample at this frequency: 1 at DC and -1 at Nyquist. The feedback terms
    // are added in the denominator, so a1_ and a2_ carry the sign that process() subtracts.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * PI * hz / f.sampleRate_);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = double(f.b0_) + double(f.b1_) * z1 + double(f.b2_) * z2;
    const std::complex<double> den = 1.0 + double(f.a1_) * z1 + double(f.a2_) * z2;
    return std::abs(num / den) * f.gain_;
}

// A gain of exactly 0 gives minus infinity, which still passes the upper bound used for the notch.
double db(double gain) {
    return 20.0 * std::log10(gain);
}

// Peak amplitude of the steady-state output for a unit sine through process().
template <typename F>
double measuredGain(F&& process, double hz, int rate = 24000) {
    // The largest sample is taken, not the crest between samples. At 1000 Hz there are 24 samples
    // per period, so a crest midway between two would read 0.9% low. A Butterworth low pass of
    // even order shifts its cutoff frequency by a multiple of 90 degrees, which puts the crest on
    // a sample.
    double peak = 0.0;
    const int n = rate;  // one second: filters settle within the first half
    for (int i = 0; i < n; ++i) {
        const double y = process(static_cast<float>(std::sin(2.0 * PI * hz * i / rate)));
        if (i > n / 2) peak = std::max(peak, std::fabs(y));
    }
    return peak;
}

// setCutoff() comes last because it computes the coefficients from the fields set before it; a q
// or shelf value changed afterwards would not reach them. shelfV_ is taken from the absolute dB
// value, so -24 and +24 both give 15.85 and only the sign of shelfGainDb_ tells cut from boost.
BiquadDF2T makeBiquad(int type, float cutoff, float q = 0.70710677f, float shelfDb = 0.0f) {
    BiquadDF2T f(24000, type);
    f.q_ = q;
    f.shelfGainDb_ = shelfDb;
    f.shelfV_ = std::pow(10.0f, std::fabs(shelfDb) / 20.0f);
    f.setCutoff(cutoff);
    return f;
}

// The constructor stores a cutoff of 500 but designs nothing: the coefficients stay 0 until
// setCutoff() is called.
TEST(BiquadDF2T, ConstructionState) {
    const BiquadDF2T f(24000, BiquadDF2T::NOTCH);
    EXPECT_EQ(f.b0_, 0.0f);
    EXPECT_EQ(f.a2_, 0.0f);
    EXPECT_EQ(f.gain_, 1.0f);
    EXPECT_EQ(f.cutoff_, 500.0f);
    EXPECT_EQ(f.q_, 1.0f);
    EXPECT_EQ(f.shelfV_, 1.0f);
    EXPECT_EQ(f.workBuffer_.size(), 256u);
}

// For 1000 Hz, k is about 0.1317 and n about 0.8296, so b0_ is about 0.0144. The b terms sum to 4
// k k n, and so does 1 + a1 + a2, which makes the gain at DC exactly 1.
TEST(BiquadDF2T, LowPassCoefficientsFollowTheDesign) {
    const BiquadDF2T f = makeBiquad(BiquadDF2T::LOW_PASS, 1000.0f, 0.7f);
    const double k = std::tan(PI * 1000.0 / 24000.0);
    const double n = 1.0 / (k / 0.7 + k * k + 1.0);
    EXPECT_NEAR(f.b0_, k * k * n, 1e-6);
    EXPECT_NEAR(f.b1_, 2 * k * k * n, 1e-6);
    EXPECT_NEAR(f.b2_, k * k * n, 1e-6);
    EXPECT_NEAR(f.a1_, 2 * (k * k - 1) * n, 1e-6);
    EXPECT_NEAR(f.a2_, (k * k + 1 - k / 0.7) * n, 1e-6);
    EXPECT_NEAR(f.k_, k, 1e-6);
    EXPECT_NEAR(f.normaliser_, n, 1e-6);
}

// A toleranceDb above 100 marks a null: expectedDb is then ignored and the response only has to
// lie below -60 dB.
struct ResponseCase {
    const char* name;
    int type;
    float cutoff;
    float q;
    float shelfDb;
    double hz;
    double expectedDb;
    double toleranceDb;
};

TEST(BiquadDF2T, MagnitudeResponses) {
    // Slopes follow the ratio of the warped frequencies, not of the plain ones. From 500 to 4000
    // Hz that ratio is 0.5774 / 0.0655 = 8.81 instead of 8, so three octaves cost 37.80 dB where
    // the analogue filter would lose 36.1.
    const ResponseCase cases[] = {
        {"low pass passes DC", BiquadDF2T::LOW_PASS, 1000, 0.70710677f, 0, 1, 0.0, 0.01},
        {"low pass -3 dB at cutoff", BiquadDF2T::LOW_PASS, 1000, 0.70710677f, 0, 1000, -3.01, 0.02},
        {"low pass 12 dB/oct", BiquadDF2T::LOW_PASS, 500, 0.70710677f, 0, 4000, -37.80, 0.05},
        {"high pass blocks low", BiquadDF2T::HIGH_PASS, 1000, 0.70710677f, 0, 62.5, -48.26, 0.05},
        {"high pass -3 dB at cutoff", BiquadDF2T::HIGH_PASS, 1000, 0.70710677f, 0, 1000, -3.01,
         0.02},
        {"high pass passes Nyquist", BiquadDF2T::HIGH_PASS, 1000, 0.70710677f, 0, 12000, 0.0, 0.01},
        {"band pass unity at centre", BiquadDF2T::BAND_PASS, 2000, 0.70710677f, 0, 2000, 0.0, 0.01},
        {"band pass low skirt", BiquadDF2T::BAND_PASS, 2000, 2.0f, 0, 200, -26.15, 0.05},
        {"notch nulls the centre", BiquadDF2T::NOTCH, 3000, 1.0f, 0, 3000, -120.0, 200.0},
        {"notch passes DC", BiquadDF2T::NOTCH, 3000, 1.0f, 0, 1, 0.0, 0.01},
        {"all pass is flat", BiquadDF2T::ALL_PASS, 1500, 1.0f, 0, 700, 0.0, 0.01},
        {"low shelf boost at DC", BiquadDF2T::LOW_SHELF, 1000, 1.0f, 6.0f, 1, 6.0, 0.02},
        {"low shelf boost leaves highs", BiquadDF2T::LOW_SHELF, 1000, 1.0f, 6.0f, 12000, 0.0, 0.01},
        {"low shelf cut at DC", BiquadDF2T::LOW_SHELF, 1000, 1.0f, -24.0f, 1, -24.0, 0.05},
        {"high shelf boost at Nyquist", BiquadDF2T::HIGH_SHELF, 1000, 1.0f, 9.0f, 12000, 9.0, 0.02},
        {"high shelf boost leaves DC", BiquadDF2T::HIGH_SHELF, 1000, 1.0f, 9.0f, 1, 0.0, 0.01},
        {"high shelf cut at Nyquist", BiquadDF2T::HIGH_SHELF, 1000, 1.0f, -24.0f, 12000, -24.0,
         0.05},
    };
    for (const ResponseCase& c : cases) {
        const BiquadDF2T f = makeBiquad(c.type, c.cutoff, c.q, c.shelfDb);
        const double got = db(response(f, c.hz));
        // Rounding decides how deep the computed null is, so an exact dB figure there would not be
        // stable.
        if (c.toleranceDb > 100.0) {
            EXPECT_LT(got, -60.0) << c.name;
        } else {
            EXPECT_NEAR(got, c.expectedDb, c.toleranceDb) << c.name;
        }
    }
}

TEST(BiquadDF2T, ProcessMatchesTheDesignedResponse) {
    BiquadDF2T f = makeBiquad(BiquadDF2T::LOW_PASS, 1000.0f);
    EXPECT_NEAR(measuredGain([&](float x) { return f.process(x); }, 1000.0), std::sqrt(0.5), 0.005);
    // gain_ scales the output without a new design. 100 Hz is far below the cutoff, so the
    // measured level is the gain itself. The reset drops the history left by the first
    // measurement.
    f.gain_ = 0.5f;
    f.reset();
    EXPECT_NEAR(measuredGain([&](float x) { return f.process(x); }, 100.0), 0.5, 0.005);
}

TEST(BiquadDF2T, CutoffClampsAndUnknownTypes) {
    // 1 / 24000 is about 0.00004, below the floor of 0.0001, which corresponds to 2.4 Hz.
    BiquadDF2T low = makeBiquad(BiquadDF2T::LOW_PASS, 1.0f);
    EXPECT_FLOAT_EQ(low.normalisedCutoff_, 0.0001f);
    // NaN must land on the floor as well; passed on to the tangent, it would make every
    // coefficient NaN.
    BiquadDF2T nan = makeBiquad(BiquadDF2T::LOW_PASS, NAN);
    EXPECT_FLOAT_EQ(nan.normalisedCutoff_, 0.0001f);
    EXPECT_TRUE(std::isfinite(nan.b0_));
    // Above the sample rate the stored normalised cutoff is 1; the design itself stays below
    // Nyquist so the section remains stable and finite.
    BiquadDF2T high = makeBiquad(BiquadDF2T::LOW_PASS, 30000.0f);
    EXPECT_FLOAT_EQ(high.normalisedCutoff_, 1.0f);
    for (float c : {high.b0_, high.b1_, high.b2_, high.a1_, high.a2_})
        EXPECT_TRUE(std::isfinite(c));
    // a2_ is the product of the two poles, so a magnitude of 1 or more would put at least one of
    // them on or outside the unit circle.
    EXPECT_LT(std::fabs(high.a2_), 1.0f);
    float y = 0.0f;
    // Alternating signs form a tone at Nyquist, right beside the highest cutoff the design allows,
    // where a badly placed pole would make the output grow.
    for (int i = 0; i < 10000; ++i) y = high.process(i % 2 ? 1.0f : -1.0f);
    EXPECT_LT(std::fabs(y), 10.0f);

    // An unknown type leaves the coefficients at their initial 0 even after setCutoff().
    BiquadDF2T other(24000, 42);
    other.setCutoff(1000.0f);
    EXPECT_EQ(other.b0_, 0.0f);
    EXPECT_EQ(other.a1_, 0.0f);
}

// An even order n has n / 2 sections, with q = 1 / (2 cos((2i + 1) pi / (2n))) in rising order.
// For n = 4 that is 1 / (2 cos(pi / 8)) = 0.5412 and 1 / (2 cos(3 pi / 8)) = 1.3066. Order 3
// yields the same single section as order 2.
TEST(Butterworth, SectionsAndQs) {
    const struct {
        int order;
        std::vector<float> qs;
    } cases[] = {
        {2, {0.70710677f}},
        {4, {0.5411961f, 1.306563f}},
        {6, {0.5176381f, 0.70710677f, 1.9318517f}},
        {8, {0.5097956f, 0.6013449f, 0.8999762f, 2.5629153f}},
        {3, {0.70710677f}},
    };
    for (const auto& c : cases) {
        const Orvo::Butterworth b(BiquadDF2T::LOW_PASS, c.order);
        ASSERT_EQ(b.sections_.size(), c.qs.size()) << c.order;
        EXPECT_EQ(b.sectionCount_, static_cast<int>(c.qs.size()));
        for (std::size_t i = 0; i < c.qs.size(); ++i) {
            EXPECT_FLOAT_EQ(b.sections_[i].q_, c.qs[i]);
            EXPECT_FLOAT_EQ(b.sections_[i].cutoff_, 500.0f);
            EXPECT_EQ(b.sections_[i].type_, BiquadDF2T::LOW_PASS);
        }
    }
    const Orvo::Butterworth dflt(BiquadDF2T::HIGH_PASS);
    EXPECT_EQ(dflt.order_, 2);
    EXPECT_EQ(dflt.sampleRate_, 24000);
}

TEST(Butterworth, EveryOrderIsMaximallyFlatWithHalfPowerAtCutoff) {
    for (int order : {2, 4, 6, 8}) {
        Orvo::Butterworth b(BiquadDF2T::LOW_PASS, order);
        b.setCutoff(1000.0f);
        double atCutoff = 1.0;
        double octaveUp = 1.0;
        // Sections in series multiply their gains. At the cutoff a low-pass section's gain equals
        // its q, so order 4 gives 0.5412 x 1.3066 = 0.7071, the -3.01 dB expected.
        for (const BiquadDF2T& s : b.sections_) {
            atCutoff *= response(s, 1000.0);
            octaveUp *= response(s, 2000.0);
        }
        EXPECT_NEAR(db(atCutoff), -3.01, 0.05) << order;
        // Roughly 6 dB per octave per order, bent a little by the bilinear warp.
        EXPECT_LT(db(octaveUp), -6.0 * order + 2.0) << order;
        const double measured = measuredGain([&](float x) { return b.process(x); }, 1000.0);
        EXPECT_NEAR(measured, std::sqrt(0.5), 0.01) << order;
        // EXPECT_EQ binds its arguments by reference, so lastOutput_ is read after process() has
        // run and must equal the value just returned.
        EXPECT_EQ(b.lastOutput_, b.process(0.25f));
    }
}

// lowPass and highPass are the expected cutoffs in Hz at this position.
struct DjCase {
    float position;
    float lowPass;
    float highPass;
};

// The lower half of the travel moves the low pass and the upper half the high pass, both
// exponentially. Position 0.25 is halfway through the first sweep: 500 x e^1.468 = 2171 Hz.
// Position 0.75 is halfway through the second: 10 x e^3.424 = 307 Hz. The filter not being swept
// rests at its open end.
TEST(DjFilter, PositionMapsToCutoffs) {
    const DjCase cases[] = {
        {-0.3f, 500.0f, 10.0f},
        {0.0f, 500.0f, 10.0f},
        {0.25f, 500.0f * std::exp(0.5f * 2.9364906730509652f), 10.0f},
        {0.4999f, 9419.25f, 10.0f},
        {0.5f, 9424.79f, 10.0f},
        {0.75f, 9424.79f, 10.0f * std::exp(0.5f * 6.848513642051483f)},
        {0.9999f, 9424.79f, 9411.89f},
        {1.0f, 9424.79f, 9424.79f},
        {2.0f, 9424.79f, 9424.79f},
    };
    Orvo::DjFilter dj;
    for (const DjCase& c : cases) {
        dj.setPosition(c.position);
        EXPECT_NEAR(dj.lowPass_.sections_[0].cutoff_, c.lowPass, c.lowPass * 5e-4) << c.position;
        EXPECT_NEAR(dj.highPass_.sections_[0].cutoff_, c.highPass, c.highPass * 5e-4) << c.position;
        // Positions outside 0 to 1 give the cutoffs of the nearest end, but position_ keeps the
        // value as passed.
        EXPECT_EQ(dj.position_, c.position);
    }
    EXPECT_EQ(dj.lowPass_.sectionType_, BiquadDF2T::LOW_PASS);
    EXPECT_EQ(dj.highPass_.sectionType_, BiquadDF2T::HIGH_PASS);
}

TEST(DjFilter, SweepsFromDarkToThin) {
    Orvo::DjFilter dj;
    // The lambda reuses one filter, so it resets the state after moving the position; otherwise
    // the previous measurement would ring into this one.
    auto gainAt = [&](float position, double hz) {
        dj.setPosition(position);
        dj.reset();
        return measuredGain([&](float x) { return dj.process(x); }, hz);
    };
    EXPECT_LT(gainAt(0.0f, 4000.0), 0.05);  // closed low pass
    EXPECT_GT(gainAt(0.5f, 4000.0), 0.9);   // both open
    // At 0.95 the high pass sits near 4750 Hz, more than four octaves above the 200 Hz tone.
    EXPECT_LT(gainAt(0.95f, 200.0), 0.05);  // high pass took the lows
}

struct TiltCase {
    float tilt;
    double lowShelfDb;   // response at DC
    double highShelfDb;  // response at Nyquist
};

// Tilt only cuts: above 0.5 the low shelf goes down, below 0.5 the high shelf does, and the other
// stays at 0 dB. The cut grows by 48 dB per unit of tilt, so 0.75 gives -48 x 0.25 = -12 dB.
TEST(TiltFilter, TiltSetsTheShelves) {
    const TiltCase cases[] = {
        {0.5f, 0.0, 0.0},   {1.0f, -24.0, 0.0},  {0.75f, -12.0, 0.0},
        {0.0f, 0.0, -24.0}, {0.25f, 0.0, -12.0},
    };
    Orvo::TiltFilter tilt;
    EXPECT_FLOAT_EQ(tilt.pivot_, 1000.0f);
    EXPECT_FLOAT_EQ(tilt.range_, 12.0f);
    EXPECT_EQ(tilt.lowShelf_.type_, BiquadDF2T::LOW_SHELF);
    EXPECT_EQ(tilt.highShelf_.type_, BiquadDF2T::HIGH_SHELF);
    for (const TiltCase& c : cases) {
        tilt.setTilt(c.tilt);
        // 0.01 Hz stands for DC, where the logarithm and the response are both well defined. Each
        // shelf is also checked at its far end, which must stay at 0 dB whatever the tilt.
        EXPECT_NEAR(db(response(tilt.lowShelf_, 0.01)), c.lowShelfDb, 0.05) << c.tilt;
        EXPECT_NEAR(db(response(tilt.lowShelf_, 12000.0)), 0.0, 0.05) << c.tilt;
        EXPECT_NEAR(db(response(tilt.highShelf_, 12000.0)), c.highShelfDb, 0.05) << c.tilt;
        EXPECT_NEAR(db(response(tilt.highShelf_, 0.01)), 0.0, 0.05) << c.tilt;
        EXPECT_FLOAT_EQ(tilt.lowShelf_.cutoff_, 1000.0f);
    }
    tilt.setTilt(1.0f);
    EXPECT_FLOAT_EQ(tilt.lowShelf_.shelfGainDb_, -24.0f);
    // For the 24 dB cut shelfV_ is still above 1, at 10^1.2 = 15.85.
    EXPECT_NEAR(tilt.lowShelf_.shelfV_, std::pow(10.0f, 24.0f / 20.0f), 1e-3);
    EXPECT_FLOAT_EQ(tilt.highShelf_.shelfGainDb_, 0.0f);
}

TEST(BlockDC, RemovesAStepAndPassesAudio) {
    Orvo::BlockDC dc;
    EXPECT_FLOAT_EQ(dc.pole_, 0.995f);
    float y = 0.0f;
    // After the first sample a constant input contributes nothing, and the output shrinks by 0.995
    // per sample. It passes below 1e-6 after roughly 2760 samples, well inside this second.
    for (int i = 0; i < 24000; ++i) y = dc.process(1.0f);
    EXPECT_LT(std::fabs(y), 1e-6f);
    EXPECT_FLOAT_EQ(dc.prevInput_, 1.0f);
    dc.reset();
    EXPECT_NEAR(measuredGain([&](float x) { return dc.process(x); }, 1000.0), 1.0, 0.01);
    // First sample of a step passes whole: y = x - 0 + 0.995 x 0.
    dc.reset();
    // This holds only after the reset, because the last sine sample would otherwise be subtracted.
    // On the second call the inputs cancel and only the pole term remains: 0.995 x 0.5 = 0.4975.
    EXPECT_FLOAT_EQ(dc.process(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(dc.process(0.5f), 0.995f * 0.5f);
}

// No sample is processed here; the test pins the state the constructor leaves. a_ and b_ add up to
// 1, and 2400 is the number of samples in 0.1 s at 24000 Hz.
TEST(OnePole, EnvelopeRecordDefaultsAndSmoother) {
    Orvo::OnePole env;
    EXPECT_EQ(env.sampleRate_, 24000);
    EXPECT_EQ(env.workBuffer_.size(), 256u);
    EXPECT_FLOAT_EQ(env.a_, 0.1f);
    EXPECT_FLOAT_EQ(env.b_, 0.9f);
    EXPECT_EQ(env.blockSize_, 24);
    EXPECT_FLOAT_EQ(env.decayIncrement_, 1.0f / 2400.0f);
    EXPECT_FLOAT_EQ(env.attackCurve_, -1.0f);
    EXPECT_FLOAT_EQ(env.releaseCurve_, 1.0f);
    EXPECT_FLOAT_EQ(env.decayCurve_, 1.0f);
    EXPECT_FLOAT_EQ(env.attackTime_, 0.1f);
    EXPECT_FLOAT_EQ(env.sustain_, 0.5f);
    EXPECT_EQ(env.stage_, Orvo::OnePole::STAGE_IDLE);
    EXPECT_EQ(env.request_, Orvo::OnePole::REQUEST_NONE);
}

}  // namespace
