// The trim search of the eight trim channels, and the measurements it ranks trims by.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "calibration/Calibrator.h"
#include "calibration/CsvDump.h"
#include "engine/PylonSoundengine.h"

namespace calibration {
namespace {

// The search begins at windowStart and runs up to 255, falling back to the trims below only if
// nothing was in tolerance. A value passes when it is strictly less than tolerance away from
// target.
struct SearchKind {
    int windowStart;
    float target;
    float tolerance;
};

// By trim kind 0..7.
constexpr SearchKind SEARCH[] = {
    {130, 0.0f, 0.01f},  {70, 0.0f, 0.2f},  {70, 0.0f, 0.2f},  {70, 0.0f, 0.2f},
    {120, 0.0f, 0.002f}, {60, 18.0f, 5.0f}, {70, 0.0f, 0.15f}, {60, 18.0f, 5.0f},
};
// Must equal the 18.0 target of the two range rows in SEARCH: the table decides what is in
// tolerance, while this constant decides which result is best.
constexpr float RANGE_TARGET_HZ = 18.0f;
// Trims are kept in eight bits, so 255 is the highest; more than 255 tries also means that the
// whole span was covered.
constexpr int LAST_TRIM = 255;
constexpr int WORSE_LIMIT = 10;

bool isRange(int kind) {
    return kind == CAL_VCF2_RANGE || kind == CAL_VCF1_RANGE;
}

bool isTriangle(int kind) {
    return kind >= CAL_OSC1_TRI && kind <= CAL_MOD_OSC_TRI;
}

}  // namespace

// Leaves the capture in captureBuffer_, from which searchCalValue copies the best one. The
// oscillator is 0 to 2 and is added to CAL_OSC1_TRI to choose the trim.
float Calibrator::triangleFigure(int voice, int x, int oscillator) {
    writeTrim(voice, CAL_OSC1_TRI + oscillator, x);
    sleepMs(15);
    captureRms();
    const float soa = cal::secondDifferenceSum(captureBuffer_);
    logVerbose("x= %d, soa= %f", x, static_cast<double>(soa));
    if (config_.saveAllTriCalInput) {
        char name[128];
        std::snprintf(name, sizeof name, "%soscTriCal_v%d_o%d_x%03d.csv", TRI_CAL_INPUTS, voice,
                      oscillator, x);
        logVerbose("saving fftInput_ csv %s", name);
        writeCsv(name, captureBuffer_);
    }
    return soa;
}

// Returns 0 with the pitch in out, or -1 with out untouched when the reading is unusable. A vcf of
// 1 means VCF 2, and 0 means VCF 1.
int Calibrator::measurePitch(int voice, int x, float& out, int vcf) {
    writeTrim(voice, vcf == 1 ? CAL_VCF2_RANGE : CAL_VCF1_RANGE, x);
    sleepMs(15);
    capturePitch(vcf == 1 ? 1 : 0);
    // The buffer is centred in place before the tracker reads it, so a constant offset does not
    // count as signal.
    cal::removeMean(pitchBuffer_);
    const cal::PitchReading r = cal::readPitch(lowPitchTracker_, pitchBuffer_);
    const auto p = static_cast<double>(r.pitch);
    switch (r.check) {
        case cal::PitchCheck::RmsTooLow:
            logVerbose("RMS too low, x= %d, rms: %f", x, static_cast<double>(r.rms));
            return -1;
        case cal::PitchCheck::QualityTooLow:
            logVerbose("Q too low, x= %d, quality: %f", x, static_cast<double>(r.quality));
            return -1;
        case cal::PitchCheck::OutOfBounds:
            logVerbose("Pitch out of bounds, x= %d, pitch: %f", x, p);
            return -1;
        case cal::PitchCheck::Valid:
            break;
    }
    logVerbose("x= %d, pitch: %f, quality: %f, rms: %f", x, p, static_cast<double>(r.quality),
               static_cast<double>(r.rms));
    out = r.pitch;
    return 0;
}

// Sets one trim, waits for it to settle and turns the sound into a single figure. False means that
// this trim gave no usable figure, and value is then left unwritten; the search skips such a trim
// instead of ranking it.
bool Calibrator::measureForKind(int kind, int voice, int x, float& value) {
    switch (kind) {
        case CAL_MOD_OSC_PWM: {
            writeTrim(voice, kind, x);
            sleepMs(15);
            const float rms = measureRms();
            // With too little signal a harmonic ratio would be mostly noise, so the trim is given
            // up before the spectrum is computed.
            if (rms < 0.01f) {
                logVerbose("RMS too low, rms: %f", static_cast<double>(rms));
                return false;
            }
            captureRms();
            computeSpectrum();
            const std::uint32_t count = engine_->oscPeriodCount(16 + voice);
            const cal::HarmonicRatio h = cal::harmonicRatio(spectrum_, count);
            // A second harmonic outside bins 1 to BINS - 1 has no usable magnitude, so the ratio
            // is not considered.
            if (h.secondBin < 1 || h.secondBin > Orvo::FFT::BINS - 1) {
                logVerbose("ERROR: second_harmonic_index: %d", h.secondBin);
                return false;
            }
            logVerbose("x= %d, fundamental_mag: %f, second_harmonic_mag %f, ratio: %f, rms: %f", x,
                       static_cast<double>(h.fundamental), static_cast<double>(h.second),
                       static_cast<double>(h.ratio), static_cast<double>(rms));
            if (!h.valid) {
                logVerbose("Ratio Invalid, x= %d, ratio: %f", x, static_cast<double>(h.ratio));
                return false;
            }
            value = h.ratio;
            return true;
        }
        case CAL_OSC1_TRI:
        case CAL_OSC2_TRI:
        case CAL_MOD_OSC_TRI:
            // kind - 1 turns the three triangle kinds into oscillators 0 to 2, which relies on
            // CAL_OSC1_TRI being 1; triangleFigure adds the offset back.
            value = triangleFigure(voice, x, kind - 1);
            return true;
        case CAL_MOD_SINE: {
            writeTrim(voice, kind, x);
            sleepMs(15);
            captureRms();
            const float p = cal::peakToPeak(captureBuffer_);
            // Compares the sine's height with the saw's, which searchCalValue must have measured
            // earlier in the same step. Heights of 0.500 and 0.499 differ by 0.001, inside the
            // 0.002 tolerance.
            value = std::abs(sawPeakToPeak_ - p);
            logVerbose("x= %d, sin_peak_to_peak= %f, abs_diff= %f", x, static_cast<double>(p),
                       static_cast<double>(value));
            return true;
        }
        case CAL_VCF2_RANGE:
        case CAL_VCF1_RANGE:
            return measurePitch(voice, x, value, kind == CAL_VCF2_RANGE ? 1 : 0) == 0;
        case CAL_VCF1_HP:
            writeTrim(voice, kind, x);
            // The settling time of this kind comes from the configuration instead of the fixed 15
            // ms.
            sleepFor(std::chrono::nanoseconds(config_.highPassSleepNs));
            captureRms();
            computeSpectrum();
            value = spectrum_.magnitude(1);
            logVerbose("x= %d, mag: %f", x, static_cast<double>(value));
            return true;
        default:
            return false;
    }
}

// Tries trims one by one, keeps the best in bestX_ and writes it at the end if some result was in
// tolerance. Each measurement overwrites the voice's trim, so both the passing and the failing end
// must write a final value.
int Calibrator::searchCalValue(int kind, int voice) {
    if (kind < 0 || kind > CAL_VCF1_RANGE || voice < 0 || voice >= ENGINE_VOICES)
        return STEP_FAILED;
    // What the record held before: a failed search puts it back.
    const std::uint8_t previous = trim(voice, kind);
    prepareStep(voice, kind);
    switch (kind) {
        case CAL_MOD_OSC_PWM:
            logBoth("Begin Mod Osc PWM Cal for voice %d", voice);
            break;
        case CAL_OSC1_TRI:
        case CAL_OSC2_TRI:
        case CAL_MOD_OSC_TRI:
            logBoth("Begin Osc %d Triangle Cal for voice %d", kind - 1, voice);
            break;
        case CAL_MOD_SINE:
            logBoth("Begin Mod Osc Sine Cal for voice %d", voice);
            // The saw reference has to be captured under its own routing before the sine is
            // searched; the kind is then switched back and given time to settle.
            setCalKind(voice, CAL_MOD_OSC_SAW_CHECK);
            sleepMs(15);
            captureRms();
            sawPeakToPeak_ = cal::peakToPeak(captureBuffer_);
            logVerbose("sawPeakToPeak_ : %f", static_cast<double>(sawPeakToPeak_));
            setCalKind(voice, kind);
            sleepMs(15);
            break;
        case CAL_VCF2_RANGE:
        case CAL_VCF1_RANGE: {
            const int vcf = kind == CAL_VCF1_RANGE ? 0 : 1;
            logBoth("Begin VCF %d Range Cal for voice %d", vcf + 1, voice);
            withLock([&](ServiceState& s) {
                auto& r = s.requests_[static_cast<std::size_t>(voice)];
                (vcf == 0 ? r.vcf1CutoffRequest_ : r.vcf2CutoffRequest_) = 0.0f;
            });
            sleepFor(std::chrono::seconds(1));
            break;
        }
        case CAL_VCF1_HP:
            withLock([&](ServiceState& s) {
                s.requests_[static_cast<std::size_t>(voice)].vcf1CutoffRequest_ = 0.93f;
            });
            logBoth("Begin VCF 1 HP Cal for voice %d", voice);
            break;
        default:
            break;
    }
    // The kind was checked on entry, so it stays inside the eight rows of SEARCH.
    const SearchKind& k = SEARCH[kind];
    target_.store(k.target);
    tolerance_.store(k.tolerance);
    searchStart_.store(k.windowStart);
    kind_.store(kind);
    lastValid_.store(false);
    // With no valid best, the first usable measurement of this step becomes the best whatever its
    // value, so nothing carries over from an earlier step.
    bestValid_.store(false);
    progress_.store(0.0f);

    int windowStart = k.windowStart;
    int windowEnd = LAST_TRIM;
    int triesBefore = 0;
    int tries = 0;
    bool inTolerance = false;
    int worse = 0;
    bool done = false;
    float best = 0.0f;
    while (!done) {
        for (int x = windowStart; x <= windowEnd && !done; ++x) {
            progress_.store(static_cast<float>(x) / 256.0f);
            float v = 0.0f;
            const bool valid = measureForKind(kind, voice, x, v);
            if (interrupted()) break;  // no measurement
            lastX_.store(x);
            // Counts trims over both passes: a window starting at 130 gives 126 tries in the first
            // pass, and the second goes on from there.
            tries = triesBefore + (x - windowStart + 1);
            if (!valid) {
                lastValid_.store(false);
                // Once a good result exists, an unusable reading is taken as the end of the good
                // region; before that, the search just moves on.
                if (inTolerance) {
                    logVerbose(
                        "Test invalid, but we have found a result in tolerance. Breaking early");
                    done = true;
                }
                continue;
            }
            lastResult_.store(v);
            lastValid_.store(true);
            if (std::abs(v - k.target) < k.tolerance) {
                logVerbose("Result in tolerance!");
                // Stays set for the rest of the step, even when later trims are out of tolerance.
                inTolerance = true;
            }
            bool better = !bestValid_.load();
            // On a tie the range kinds take the later trim: 17 Hz and then 19 Hz are both 1 Hz
            // off, so 19 wins. The other kinds want the smallest value and keep the earlier trim.
            if (!better)
                better = isRange(kind)
                             ? std::abs(v - RANGE_TARGET_HZ) <= std::abs(best - RANGE_TARGET_HZ)
                             : v < best;
            if (better) {
                best = v;
                bestResult_.store(v);
                bestX_.store(x);
                bestValid_.store(true);
                worse = 0;
                // The next measurement overwrites captureBuffer_, so the best triangle is copied
                // now for the optional file.
                if (isTriangle(kind)) bestTriangleBuffer_ = captureBuffer_;
            } else if (inTolerance) {
                // Ten worse results since the last best are tolerated, and the eleventh ends the
                // search. This lets it pass small bumps without walking through all remaining
                // trims.
                if (++worse > WORSE_LIMIT) {
                    logVerbose("Found best in-tolerance result. Breaking early");
                    done = true;
                } else {
                    logVerbose("%d measurements worse than best result", worse);
                }
            }
        }
        // A second pass follows only when the first found nothing in tolerance and did not start
        // at 0. The interruption check is needed here too, because the break above leaves only the
        // inner loop.
        if (done || inTolerance || tries > LAST_TRIM || windowStart == 0 || interrupted()) break;
        logBoth("No results found in window. Searching remaining cal values (%d to %d)...", 0,
                windowStart);
        triesBefore = tries;
        // The old start becomes the end before it is cleared. For 130 the second pass covers 0 to
        // 130, so trim 130 is measured twice.
        windowEnd = windowStart;
        windowStart = 0;
    }
    if (inTolerance) {
        logBoth("best cal value %d", bestX_.load());
        logBoth("best result %f", static_cast<double>(bestResult_.load()));
        // The voice still holds the last trim tried, often several past the best one, so the best
        // is written again.
        writeTrim(voice, kind, bestX_.load());
        if (isTriangle(kind) && config_.saveBestTriCalInput) {
            char name[128];
            std::snprintf(name, sizeof name, "%soscTriCal_best_v%d_o%d.csv", TRI_CAL_INPUTS, voice,
                          kind - 1);
            logVerbose("saving best audio csv %s", name);
            writeCsv(name, bestTriangleBuffer_);
        }
        progress_.store(0.0f);
        stepsDone_.fetch_add(1);
        return STEP_PASSED;
    }
    logBoth("Failed to find any cal values in tolerance!!!");
    // A best can exist without being in tolerance; it is logged to show how near the search came,
    // but it is not kept.
    if (bestValid_.load()) {
        logBoth("best cal value found %d", bestX_.load());
        logBoth("best result found %f", static_cast<double>(bestResult_.load()));
        logBoth("target %f tolerance %f", static_cast<double>(k.target),
                static_cast<double>(k.tolerance));
    }
    // The failed search's last trim is no calibration: the trim and the record go back to what
    // they held before the step.
    writeTrim(voice, kind, previous);
    return STEP_FAILED;
}

}  // namespace calibration
