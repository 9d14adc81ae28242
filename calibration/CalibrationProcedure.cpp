// The whole automatic calibration: temperature-insensitive steps voice by voice, the noise
// level, the temperature wait, the filter steps, the optional tracker self-tests and the save.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "calibration/Calibrator.h"
#include "engine/PylonSoundengine.h"

namespace calibration {
namespace {

// 361 polls of 30 s limit the wait to 10830 s, just over three hours.
constexpr int TEMPERATURE_ROUNDS = 361;
constexpr auto TEMPERATURE_POLL = std::chrono::seconds(30);
// The count must exceed this, so ten equal polls (300 s) are not enough and the eleventh (330 s)
// settles it.
constexpr int STABLE_SECONDS = 300;

// The steps of each pass, in their order.
constexpr int INSENSITIVE_STEPS[] = {CAL_MOD_SINE,        CAL_MOD_OSC_PWM, CAL_OSC1_TRI,
                                     CAL_OSC2_TRI,        CAL_MOD_OSC_TRI, CAL_OSC1_PULSE_WIDTH,
                                     CAL_OSC2_PULSE_WIDTH};
constexpr int FILTER_STEPS[] = {CAL_VCF1_RANGE, CAL_VCF2_RANGE, CAL_VCF1_TUNING, CAL_VCF2_TUNING,
                                CAL_VCF1_HP};

}  // namespace

// Runs on the calibrator's thread once the engine has entered the calibration mode. Each way out
// leaves that mode, sets a final status and calls the completion once; a new early return has to
// do the same, through endInterrupted or finish.
void Calibrator::calibrate() {
    logVerbose("calibrate()");
    // The counters are cleared before the status turns to running, so a reader that sees the new
    // run does not see the old totals.
    stepsDone_.store(0);
    stepsTotal_.store(0);
    status_.store(CAL_RUNNING);
    int enabled = 0;
    // Covers disabled voices too: the pass check at the end scans all results, and a failure left
    // from an earlier run would fail this one.
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        logVerbose("disabling voice %d for cal", v);
        selectVoice(v, false);
        for (auto& r : results_[static_cast<std::size_t>(v)]) r.store(STEP_NOT_RUN);
        if (config_.voiceEnable[static_cast<std::size_t>(v)]) ++enabled;
    }
    // The noise level counts once, other steps once per enabled voice. With four voices enabled
    // and CAL_OSC1_TRI, CAL_VCF1_HP and CAL_NOISE_LEVEL on, the total is 4 + 4 + 1 = 9.
    int total = 0;
    for (int k = 0; k < CALIBRATION_KINDS; ++k)
        if (config_.stepFlags[static_cast<std::size_t>(k)])
            total += k == CAL_NOISE_LEVEL ? 1 : enabled;
    stepsTotal_.store(total);
    logBoth("Beginning Autocal. Start Temperature: %.1f", static_cast<double>(voiceTemperature()));
    logBoth("Running temperature insensitive cals first...");

    // Runs one list of steps on each enabled voice in turn. It returns nothing, so the caller must
    // check interrupted() afterwards.
    const auto runPass = [&](std::span<const int> steps, const char* skip, const char* begin,
                             const char* end) {
        for (int v = 0; v < ENGINE_VOICES; ++v) {
            if (!config_.voiceEnable[static_cast<std::size_t>(v)]) {
                logBoth(skip, v);
                continue;
            }
            logBoth(begin, v);
            selectVoice(v, true);
            voice_.store(v);
            for (int kind : steps) {
                if (!config_.stepFlags[static_cast<std::size_t>(kind)]) continue;
                // Leaves only the step loop, so the voice's calibration output is still closed
                // below before the pass returns.
                if (!keepRunning()) break;
                int result = STEP_FAILED;
                // Kinds 0 to 7 double as trim DAC channels and are searched as such. Of the other
                // kinds in the two lists, all but the pulse widths are the filter tunings.
                if (kind <= CAL_VCF1_RANGE)
                    result = searchCalValue(kind, v);
                else if (kind == CAL_OSC1_PULSE_WIDTH || kind == CAL_OSC2_PULSE_WIDTH)
                    result = calPulseWidth(kind, v);
                else
                    result = tuneVcf(kind, v);
                results_[static_cast<std::size_t>(v)][static_cast<std::size_t>(kind)].store(result);
            }
            logBoth(end, v);
            selectVoice(v, false);
            if (interrupted()) return;
        }
    };
    runPass(INSENSITIVE_STEPS, "skipping voice %d for cal", "enabling voice %d for cal --------",
            "Finished voice %d cal --------");
    // Measured on voice 0 whether or not that voice is enabled, with its result kept in that
    // voice's row.
    if (config_.stepFlags[CAL_NOISE_LEVEL] && !interrupted())
        results_[0][CAL_NOISE_LEVEL].store(calNoiseLevel());
    if (interrupted()) {
        endInterrupted();
        return;
    }

    // Temperature wait.
    logBoth("Waiting for temperature to stabilize...");
    status_.store(CAL_WAITING_FOR_TEMPERATURE);
    // A reference to the engine's shared flag: setting it from elsewhere ends the wait early. It
    // is not cleared here, so if it is already set the wait is skipped.
    std::atomic<bool>& settled = engine_->service_.temperatureSettled_;
    float t = voiceTemperature();
    int stable = 0;
    for (int round = 0; round < TEMPERATURE_ROUNDS && !settled.load() && keepRunning(); ++round) {
        sleepFor(TEMPERATURE_POLL);
        const float now = voiceTemperature();
        // Exact equality is meant: the smallest change in the reading restarts the count from the
        // new temperature.
        if (now == t) {
            stable += static_cast<int>(TEMPERATURE_POLL.count());
            if (stable > STABLE_SECONDS) settled.store(true);
        } else {
            stable = 0;
            t = now;
        }
    }
    // Checked before the settled flag, so a stopped run is not logged as a temperature that failed
    // to settle.
    if (interrupted()) {
        endInterrupted();
        return;
    }
    if (!settled.load()) {
        logBoth("Error! Temperature is not stabilizing in a reasonable amount of time!");
        status_.store(CAL_FAILED);
        finish();
        return;
    }
    logBoth("Temperature stabilized. Running VCF calibrations with starting temp: %.1f",
            static_cast<double>(voiceTemperature()));
    status_.store(CAL_RUNNING);

    runPass(FILTER_STEPS, "skipping voice %d for vcf cals",
            "enabling voice %d for vcf cals --------", "Finished voice %d vcf cals --------");
    // A run cut short saves nothing: its last measurements are no calibration.
    if (interrupted()) {
        endInterrupted();
        return;
    }
    // The self-tests only write to the log; their outcome does not affect the pass or the save.
    if (config_.testLowPitchTracker) testPitchTrackerWithTestData(0);
    if (config_.testHighPitchTracker) testPitchTrackerWithTestData(1);

    logBoth("Finished Calibration! Saving...");
    status_.store(CAL_SAVING);
    // Half a megabyte: never on the calibrator's 128 KiB stack.
    auto copy = std::make_unique<CalibrationData>();
    // Only the copy is made under the lock, so the slow file write does not hold up the engine.
    withLock([&](ServiceState&) { *copy = engine_->voices_.calibration_; });
    const bool saved = writeCalFile(*copy, panel_);
    logBoth("%s", saved ? "Saved!" : CAL_FILE_NOT_SAVED);
    leaveCalibrationMode();
    // A file the card refused fails the run: the next start-up would read the old one.
    bool failed = !saved;
    // Steps that were switched off still hold STEP_NOT_RUN and do not count as failures.
    for (auto& voice : results_)
        for (auto& r : voice) failed = failed || r.load() == STEP_FAILED;
    // Set before the completion runs, so the callback can read the final result.
    status_.store(failed ? CAL_FAILED : CAL_PASSED);
    if (completion_) completion_();
}

// Finds the mix level at which noise alone is as loud as oscillator 1 alone. The oscillator's RMS
// is the reference; the noise level then comes down from 1.0 until its RMS is within 0.01 of it.
int Calibrator::calNoiseLevel() {
    kind_.store(CAL_NOISE_LEVEL);
    progress_.store(0.0f);
    lastValid_.store(false);
    bestValid_.store(false);
    logBoth("Begin Noise Lvl Cal");
    selectVoice(0, true);
    withLock([this](ServiceState&) { engine_->outputLowCut_.store(0.0f); });
    setCalKind(0, CAL_NOISE_LEVEL);
    // Both requests change under one lock, so code holding that lock cannot see one source
    // switched without the other.
    const auto mix = [&](float noise, float osc1) {
        withLock([&](ServiceState& s) {
            s.requests_[0].noiseLevelRequest1_ = noise;
            s.requests_[0].noiseLevelRequest2_ = osc1;
        });
    };
    mix(0.0f, 1.0f);
    const float a = measureRms();
    // An interrupted capture is filled with zeros, so this must come before the level test, which
    // would otherwise blame a silent oscillator.
    if (interrupted()) {
        selectVoice(0, false);
        return STEP_FAILED;
    }
    logVerbose("osc1_rms=%f", static_cast<double>(a));
    if (a < 0.009f) {
        logBoth(
            "ERROR: OSC 1 RMS is too low. Either there is an issue with V0 or the Codec was not "
            "configured correctly! rms=%f",
            static_cast<double>(a));
        selectVoice(0, false);
        return STEP_FAILED;
    }
    mix(1.0f, 0.0f);
    // These two only publish the goal; the comparison in the loop has its own 0.01, so change both
    // together.
    target_.store(a);
    tolerance_.store(0.01f);
    float level = 1.0f;
    bool found = false;
    float n = 0.0f;
    // 101 rounds take the level from 1.00 to about 0.00 in steps of 0.01, both ends included.
    for (int round = 0; round < 101; ++round) {
        withLock([&](ServiceState& s) { s.mixNoiseLevel_ = level; });
        n = measureRms();
        // Leaves found false, so the code after the loop closes the voice and returns a failure
        // without publishing the zeroed reading.
        if (interrupted()) break;
        lastValid_.store(true);
        lastResult_.store(n);
        progress_.store(1.0f - level);
        lastX_.store(static_cast<int>(level * 100.0f));
        logVerbose("mix_noise_level=%f, noise_rms=%f", static_cast<double>(level),
                   static_cast<double>(n));
        // With a reference of 0.200, a noise RMS of 0.208 is accepted and 0.215 is not. As the
        // sweep comes down from the top, the highest matching level wins.
        if (std::abs(n - a) <= 0.01f) {
            found = true;
            break;
        }
        level -= 0.01f;
    }
    selectVoice(0, false);
    progress_.store(0.0f);
    stepsDone_.fetch_add(1);
    if (!found) {
        logBoth("Noise Lvl Cal failure");
        return STEP_FAILED;
    }
    bestResult_.store(n);
    bestValid_.store(true);
    bestX_.store(lastX_.load());
    logBoth("Noise Lvl Cal success, mix_noise_level=%f, noise_rms=%f", static_cast<double>(level),
            static_cast<double>(n));
    // Reached only after a match, so a failed step keeps the previous level. This changes memory
    // only; calibrate() saves it to the file.
    withLock([&](ServiceState&) { engine_->voices_.calibration_.noiseLevel = level; });
    return STEP_PASSED;
}

// Feeds the chosen tracker noisy sines of known pitch and logs how far off it is. It overwrites
// pitchBuffer_, which the pitch captures also use, so it must not run in the middle of a
// measurement.
void Calibrator::testPitchTrackerWithTestData(int tracker) {
    logBoth("testPitchTrackerWithTestData PT=%d", tracker);
    PitchTracker& pt = tracker == 0 ? lowPitchTracker_ : highPitchTracker_;
    const float limit = tracker == 0 ? 1200.0f : 12000.0f;
    for (int i = 0; i <= 1000; ++i) {
        // Treats 0.127 * i as a note number with 69 at 440 Hz: i = 0 gives about 8.18 Hz, skipped
        // below as under 15 Hz, and i = 1000 gives note 127, about 12544 Hz, above both limits.
        const double f = 440.0 * std::exp2((0.127 * i - 69.0) / 12.0);
        if (f < 15.0 || f > limit) continue;
        const double phase = static_cast<double>(std::rand()) * std::ldexp(1.0, -29);
        for (int k = 0; k < PitchTracker::BUFFER_LENGTH; ++k) {
            // With a RAND_MAX of 2^31 - 1, as in glibc, this spans -0.5 to 0.5, half the sine's
            // amplitude; the starting phase likewise falls between 0 and 4 radians.
            const double noise =
                (static_cast<double>(std::rand()) * std::ldexp(1.0, -30) - 1.0) * 0.5;
            pitchBuffer_[static_cast<std::size_t>(k)] =
                static_cast<float>(std::sin(phase + k * 2.0 * M_PI * f / SAMPLE_RATE) + noise);
        }
        const float d = cal::trackPitch(pt, pitchBuffer_);
        // The sign is dropped, so sharp and flat look alike: 443 Hz for 440 Hz logs about 11.8
        // cents, and an octave error either way logs 1200.
        logBoth("actual_f= %f, detected_f= %f, diff(cents)=%f", f, static_cast<double>(d),
                std::abs(1200.0 * std::log2(d / f)));
    }
}

}  // namespace calibration
