// Filter tuning: sweeps a self-oscillating filter's cutoff, inverts the measured cutoff-to-pitch
// relation and fills the voice's 16384-entry cutoff table by linear interpolation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "calibration/Calibrator.h"
#include "calibration/CsvDump.h"
#include "engine/PylonSoundengine.h"

namespace calibration {
namespace {

constexpr int TRIES_PER_POINT = 3;
constexpr float RMS_FLOOR = 0.003f;
// The level a reading must reach grows with the cutoff: about 0.003 at cutoff 0, 0.028 at 0.5 and
// 0.052 at 1.
constexpr float RMS_PER_CUTOFF = 0.049242273f;
constexpr float BREAK_HZ = 9000.0f;
constexpr float MAX_VALID_HZ = 12000.0f;
// Semitones from 20 Hz up to 440 Hz, so a pitch of 20 Hz lands on table position 0.
constexpr float LOWEST_NOTE_OFFSET = 53.51318f;
// One over the 119.589 semitones between 20 Hz and 20 kHz, which maps that span onto positions 0
// to 1.
constexpr float POSITION_PER_SEMITONE = 0.008361944f;
constexpr float MAX_OCTAVES_ABOVE_A4 = 5.5063529f;

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. Two
// readings give their mean, one or three give the middle one.
float median(std::vector<float> p) {
    std::sort(p.begin(), p.end());
    if (p.size() == 2) return (p[0] + p[1]) / 2.0f;
    return p[p.size() / 2];
}

}  // namespace

// Collects cutoff and median pitch pairs in cutoffPitch. An interrupted sweep returns with
// whatever it has gathered, so the caller must check interrupted() before using the map.
void Calibrator::sweepVcf(int voice, int filter, std::map<float, float>& cutoffPitch, int points) {
    const auto setCutoff = [&](float c) {
        withLock([&](ServiceState& s) {
            auto& r = s.requests_[static_cast<std::size_t>(voice)];
            (filter == 0 ? r.vcf1CutoffRequest_ : r.vcf2CutoffRequest_) = c;
        });
    };
    setCutoff(0.0f);
    sleepFor(std::chrono::seconds(1));
    // Both ends are included, giving points + 1 steps. The test on points keeps a zero setting
    // from dividing by zero.
    for (int i = 0; points > 0 && i <= points; ++i) {
        // The square root undoes the squaring applied when the table is written, so the steps are
        // even in table units. With 100 points, step 25 gives 0.5 and step 81 gives 0.9.
        const float c = std::sqrt(static_cast<float>(i) / static_cast<float>(points));
        const float threshold = RMS_FLOOR + RMS_PER_CUTOFF * c;
        progress_.store(static_cast<float>(i) / static_cast<float>(points));
        lastX_.store(i);
        std::vector<float> pitches;
        bool stop = false;
        for (int j = 0; j < TRIES_PER_POINT && !stop; ++j) {
            setCutoff(c);
            sleepMs(15);
            capturePitch(filter == 0 ? 0 : 1);
            if (interrupted()) break;
            cal::removeMean(pitchBuffer_);
            // The mean was removed just before, so a constant offset in the capture does not count
            // as signal level.
            const float rms = std::sqrt(cal::sumOfSquares(pitchBuffer_) / AUTO_CAL_VCF_DATA_SIZE);
            // Chosen by the requested cutoff, as the pitch is not known until a tracker has run.
            PitchTracker& tracker =
                c < config_.pitchTrackerThreshold ? lowPitchTracker_ : highPitchTracker_;
            const float f = cal::trackPitch(tracker, pitchBuffer_);
            if (config_.saveVcfPitchInput) {
                char name[160];
                std::snprintf(name, sizeof name, "%svcf_input%d_vcf%d_j%d_i%d.csv", VCF_PITCH_INPUT,
                              voice, filter, j, i);
                logVerbose("saving vcf_pitch_input_path %s", name);
                writeCsv(name, pitchBuffer_);
            }
            const auto dc = static_cast<double>(c);
            const auto df = static_cast<double>(f);
            const auto dr = static_cast<double>(rms);
            // The order of these tests matters. A reading of 12500 Hz is dropped as invalid and
            // the sweep goes on, while 9500 Hz ends the sweep whatever its level. Only what is
            // left is compared with the level threshold.
            if (f <= 0.0f || f >= MAX_VALID_HZ) {
                logBoth("(j=%d) Ignoring: vcf_cutoff= %f, pitch= %f, rms= %f", j, dc, df, dr);
            } else if (f >= BREAK_HZ) {
                logBoth("Breaking early: (j=%d) vcf_cutoff= %f, pitch= %f, rms= %f", j, dc, df, dr);
                stop = true;
            } else if (rms < threshold) {
                logBoth("(j=%d) Ignoring: vcf_cutoff= %f, pitch= %f, rms= %f, rms_threshold=%f", j,
                        dc, df, dr, static_cast<double>(threshold));
            } else {
                logBoth("(j=%d) vcf_cutoff= %f, pitch= %f, rms= %f", j, dc, df, dr);
                pitches.push_back(f);
            }
        }
        // A step without a usable reading leaves a gap that the interpolation later bridges.
        // Readings taken at this cutoff before an early stop are still used.
        if (!pitches.empty()) {
            const float m = median(pitches);
            cutoffPitch.emplace(c, m);
            lastResult_.store(m);
            lastValid_.store(true);
        } else {
            lastValid_.store(false);
        }
        if (stop || interrupted()) break;
    }
}

// Returns STEP_PASSED only after the new table has replaced the voice's old one; on each failure
// the old table stays. Past the argument check, stepsDone_ goes up exactly once on every path,
// either in fail() or just before the final check.
int Calibrator::tuneVcf(int kind, int voice) {
    if ((kind != CAL_VCF1_TUNING && kind != CAL_VCF2_TUNING) || voice < 0 || voice >= ENGINE_VOICES)
        return STEP_FAILED;
    const int filter = kind - CAL_VCF1_TUNING;
    prepareStep(voice, kind);
    kind_.store(kind);
    progress_.store(0.0f);
    lastValid_.store(false);
    bestValid_.store(false);
    logBoth("Begin VCF %d Tuning for voice %d", filter + 1, voice);
    sleepFor(std::chrono::seconds(1));
    std::map<float, float> cutoffPitch;
    sweepVcf(voice, filter, cutoffPitch, config_.sweepPoints);
    const auto fail = [&] {
        progress_.store(0.0f);
        stepsDone_.fetch_add(1);
        return STEP_FAILED;
    };
    if (interrupted()) return fail();
    logVerbose("printing cutoff_parameter_map");
    logVerbose("(normalized vcf_cutoff, measured pitches)");
    for (const auto& [c, p] : cutoffPitch)
        logVerbose("( %f, %f)", static_cast<double>(c), static_cast<double>(p));

    // Turns the relation round: the key is the table position of the pitch and the value is the
    // cutoff that produced it. A pitch of 440 Hz gives 53.51318 * 0.008361944 = 0.4475, close to
    // table index 7331.
    std::map<float, float> lut;
    for (const auto& [c, p] : cutoffPitch) {
        const float octaves = std::log2(p / 440.0f);
        const float y = (12.0f * octaves + LOWEST_NOTE_OFFSET) * POSITION_PER_SEMITONE;
        if (y >= 0.0f && octaves <= MAX_OCTAVES_ABOVE_A4 && p >= 20.0f && p <= 20000.0f)
            lut.emplace(y, c);  // the first entry of a position is kept
    }
    if (lut.empty()) {
        logBoth("lut_map is empty. For some reason no valid pitches were detected.");
        return fail();
    }
    // Anchors the top of the table, since the sweep ends near 9 kHz, at about position 0.88. It
    // has to follow the empty check, which could not trigger once this entry exists.
    lut.emplace(1.0f, filter == 0 ? 0.93f : 1.0f);
    logVerbose("printing lut map");
    logVerbose("(normalized lut index, normalized CV value)");
    for (const auto& [y, c] : lut)
        logVerbose("( %f, %f )", static_cast<double>(y), static_cast<double>(c));
    // One measured position and the end point would be a line through two points of which one
    // was never measured; too little to tune by.
    if (lut.size() < 2) {
        logBoth("lut_map is empty. For some reason no valid pitches were detected.");
        return fail();
    }
    float previous = 0.0f;
    // The map runs in rising pitch order, so the cutoff may stay level but must not fall. The
    // anchor is tested too: for filter 0, a measured cutoff above 0.93 fails the step.
    for (const auto& [y, c] : lut) {
        if (c < previous) {
            logBoth("ERROR: filter tuning isn't monotonic before interpolating lut_map: %f < %f",
                    static_cast<double>(c), static_cast<double>(previous));
            return fail();
        }
        previous = c;
    }

    logBoth("filling LUT by linearly interpolating from lut_map");
    auto debug = std::make_unique<std::array<float, VCF_LUT_SIZE>>();
    // The table holds the square of the cutoff scaled to 16 bits, so 0.5 becomes 16383, while
    // debug keeps the cutoff itself. Both are large, so they live on the heap.
    auto table = std::make_unique<std::array<std::uint16_t, VCF_LUT_SIZE>>();
    float lastValue = 0.0f;
    for (std::size_t i = 0; i < VCF_LUT_SIZE; ++i) {
        const float x = static_cast<float>(i) * (1.0f / 16383.0f);
        // Picks the two entries around x. Below the first entry the first segment is extended
        // downwards, which needs at least two entries in the map. Keys in a map differ, so k1 - k0
        // is not zero.
        auto upper = lut.lower_bound(x);
        if (upper == lut.end()) upper = std::prev(lut.end());
        auto lower = upper;
        if (upper == lut.begin())
            ++upper;
        else
            --lower;
        const auto [k0, c0] = *lower;
        const auto [k1, c1] = *upper;
        // The clamp catches the extended part. With entries (0.1, 0.2) and (0.2, 0.5), x = 0.05
        // gives 0.05, but x = 0 gives -0.1 and becomes 0.
        const float yc = std::clamp(c0 + (x - k0) / (k1 - k0) * (c1 - c0), 0.0f, 1.0f);
        // Only logged here. The verdict is left to the check on the 16-bit table, where a tiny
        // fall may vanish in the conversion.
        if (yc < lastValue) {
            logBoth("Orvo::lerp(%f, %f, %f, %f, %f)", static_cast<double>(k0),
                    static_cast<double>(k1), static_cast<double>(x), static_cast<double>(c0),
                    static_cast<double>(c1));
            logBoth(
                "WARNING: filter tuning isn't monotonic after interpolating lut_map. At LUT index "
                "%zu, x=%lf, actual_parameter=%lf",
                i, static_cast<double>(x), static_cast<double>(yc));
        }
        (*debug)[i] = yc;
        (*table)[i] = static_cast<std::uint16_t>(yc * yc * 65535.0f);
        lastValue = yc;
    }
    if (config_.saveInterpolatedVcfLut) {
        char name[128];
        std::snprintf(name, sizeof name, "%svcf_lut%d_vcf%d.csv", VCF_LUT_DEBUG, voice, filter);
        logBoth("saving vcf_lut_csv %s", name);
        writeCsv(name, *debug);
    }
    progress_.store(0.0f);
    stepsDone_.fetch_add(1);
    for (std::size_t i = 1; i < VCF_LUT_SIZE; ++i) {
        if ((*table)[i] < (*table)[i - 1]) {
            logBoth(filter == 0 ? "VCF1 LUT for voice %d is not monotonic"
                                : "VCF2 LUT for voice %d is not monotonic",
                    voice);
            // A falling table is no calibration: the voice keeps the one it had.
            return STEP_FAILED;
        }
    }
    // The whole table is replaced under the lock, so other code that takes the lock sees either
    // the old table or the new one.
    withLock([&](ServiceState&) {
        VoiceCalibration& c = engine_->voices_.calibration_.voices[static_cast<std::size_t>(voice)];
        (filter == 0 ? c.vcf1Lut : c.vcf2Lut) = *table;
    });
    return STEP_PASSED;
}

}  // namespace calibration
