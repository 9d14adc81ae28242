// Pulse-width calibration: the lowest and highest pulse widths at which an oscillator's pulse
// is still heard at the codec input.
#include "calibration/Calibrator.h"
#include "engine/PylonSoundengine.h"

namespace calibration {
namespace {

constexpr float AUDIBLE_RMS = 0.001f;
constexpr float STEP_UP = 1.0f / 980.0f;
constexpr float STEP_DOWN = 0.75f / 980.0f;
// Step 196 is the last, so the low sweep ends at 196 / 980 = 0.2.
constexpr int LOW_STEPS = 197;
// The last step is 195, so the high sweep ends at 1 - 195 * 0.75 / 980, about 0.851.
constexpr int HIGH_STEPS = 196;
// It also keeps the limits inside 0 to 1: the earliest low is 5 / 980 - 0.001, about 0.004, and
// the earliest high about 0.997.
constexpr int FIRST_COUNTED = 5;  // the first steps settle the oscillator
constexpr float EDGE = 0.001f;

}  // namespace

// Sweeps up from 0 and then down from 1, stopping each sweep at the first counted step louder than
// AUDIBLE_RMS. A wrong kind or voice fails before any state is touched.
int Calibrator::calPulseWidth(int kind, int voice) {
    if ((kind != CAL_OSC1_PULSE_WIDTH && kind != CAL_OSC2_PULSE_WIDTH) || voice < 0 ||
        voice >= ENGINE_VOICES)
        return STEP_FAILED;
    const int osc = kind == CAL_OSC1_PULSE_WIDTH ? 0 : 1;
    logBoth(osc == 0 ? "Begin OSC 1 Pulsewidth Cal for voice %d"
                     : "Begin OSC 2 Pulsewidth Cal for voice %d",
            voice);
    prepareStep(voice, kind);
    progress_.store(0.0f);
    kind_.store(kind);
    lastValid_.store(false);
    bestValid_.store(false);
    target_.store(AUDIBLE_RMS);
    // Requests are shared with the engine, so each width is set under the lock; the sleep after
    // each call leaves time for it to be heard before measuring.
    const auto setWidth = [&](float pw) {
        withLock([&](ServiceState& s) {
            auto& r = s.requests_[static_cast<std::size_t>(voice)];
            (osc == 0 ? r.osc1PulseWidthRequest_ : r.osc2PulseWidthRequest_) = pw;
        });
    };

    float low = 0.0f;
    bool lowFound = false;
    float pw = 0.0f;
    for (int i = 0; i < LOW_STEPS; ++i) {
        setWidth(pw);
        sleepMs(15);
        const float rms = measureRms();
        // A reading taken during an interruption is dropped; with lowFound still false the step
        // fails below.
        if (interrupted()) break;
        logVerbose("PW = %f : RMS = %f\n", static_cast<double>(pw), static_cast<double>(rms));
        lastX_.store(i);
        lastResult_.store(rms);
        lastValid_.store(true);
        progress_.store(static_cast<float>(i) / 392.0f);
        if (rms > AUDIBLE_RMS && i >= FIRST_COUNTED) {
            // The limit is moved outward by EDGE, so the first audible width itself stays inside
            // the recorded range.
            low = pw - EDGE;
            logBoth("Found pulse osc low point of %f at %frms\n", static_cast<double>(low),
                    static_cast<double>(rms));
            lowFound = true;
            break;
        }
        pw += STEP_UP;
    }

    float high = 0.0f;
    bool highFound = false;
    pw = 1.0f;
    for (int i = 0; i < HIGH_STEPS; ++i) {
        setWidth(pw);
        sleepMs(15);
        const float rms = measureRms();
        if (interrupted()) break;
        logVerbose("PW = %f : RMS = %f\n", static_cast<double>(pw), static_cast<double>(rms));
        // The low sweep reports through the last* fields and the high sweep through the best*
        // fields, so both results stay readable side by side. X is the step index here, not the
        // width.
        bestX_.store(i);
        bestResult_.store(rms);
        bestValid_.store(true);
        // The low sweep covers progress 0 to 196 / 392 = 0.5, and this one goes on from there.
        progress_.store(0.5f + static_cast<float>(i) / 392.0f);
        if (rms > AUDIBLE_RMS && i >= FIRST_COUNTED) {
            high = pw + EDGE;
            logBoth("Found pulse osc high point of %f at %frms\n", static_cast<double>(high),
                    static_cast<double>(rms));
            highFound = true;
            break;
        }
        pw -= STEP_DOWN;
    }
    progress_.store(0.0f);
    stepsDone_.fetch_add(1);
    if (!lowFound || !highFound) return STEP_FAILED;
    // Both limits are stored together under the lock, and only when both were found, so a failed
    // step leaves the voice's earlier pair in place.
    withLock([&](ServiceState&) {
        VoiceCalibration& c = engine_->voices_.calibration_.voices[static_cast<std::size_t>(voice)];
        (osc == 0 ? c.osc1Pulse : c.osc2Pulse) = {low, high};
    });
    logBoth("Recorded low: %f and high: %f values for osc%d on voice%d...\n",
            static_cast<double>(low), static_cast<double>(high), osc, voice);
    return STEP_PASSED;
}

}  // namespace calibration
