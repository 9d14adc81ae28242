// The tuning run on "tuner-periodic": response check, warm-up series, the search of every
// note and the save. The table in use changes only when the whole run succeeded.
#include <chrono>

#include "calibration/TuningFile.h"
#include "calibration/V9Tuner.h"
#include "engine/PylonSoundengine.h"
#include "platform/Clock.h"

namespace {

using namespace std::chrono_literals;

constexpr auto TICK = 15ms;
constexpr float RESPONSE_LOW_HZ = 10.0f;
constexpr float RESPONSE_HIGH_HZ = 7000.0f;
constexpr auto WARM_UP_STEP = 10s;
// Polled every 10 s, this is 31 readings in a row without a rise.
constexpr auto WARM_UP_SETTLED = 310s;
// Three hours in total, counted from the sleeps alone.
constexpr auto WARM_UP_LIMIT = 10800s;
constexpr float NOTE_PROGRESS = 0.009615385f;  // 1 / 104
constexpr float OSC_TOLERANCE_CENTS = 0.5f;
constexpr float MOD_TOLERANCE_CENTS = 2.0f;
// A note takes a few dozen ticks; an oscillator that stops answering must not hold the
// real-time thread for ever.
constexpr int NOTE_TICK_LIMIT = 4000;

}  // namespace

// Each stage needs the one before it: the oscillators must answer before the long warm-up, and the
// notes are searched only on warm voices. Every early return goes through finish(FAILED).
void V9Tuner::runTuning() {
    status_.store(RUNNING);
    platform::PeriodicTimer timer(TICK);
    // All oscillators start as good; oscillatorsRespond only ever clears these flags.
    for (auto& ok : oscillatorOk_) ok.store(1);
    if (!oscillatorsRespond()) {
        finish(FAILED);
        return;
    }
    searchWindows_.clear();
    for (int v : voices_)
        for (int k = 0; k < static_cast<int>(TUNED_OSCILLATORS); ++k)
            searchWindows_.push_back(std::make_unique<V9OscSearchWindow>(
                v, k,
                engine_.voices_.voices_[static_cast<std::size_t>(v)]
                    .tunerDac_[static_cast<std::size_t>(k)]));
    // The run works on a copy: a failed run leaves the table in use as it was.
    auto work = std::make_unique<TuningData>(tuning_);
    buildDefaultTuningTable(*work);
    if (!warmUp(*work)) {
        finish(FAILED);
        return;
    }
    // warmUp switched the status to WARMING_UP, so it is set back for the note search.
    status_.store(RUNNING);
    if (!searchNotes(*work, timer)) {
        finish(FAILED);
        return;
    }
    status_.store(SAVING);
    takeTuningRecords();
    tuning_ = *work;
    if (!calibration::writeTuningFile(tuning_)) {
        finish(FAILED);
        return;
    }
    progress_.store(1.0f);
    finish(DONE);
}

// Plays two control values and expects each oscillator to stay within 10 to 7000 Hz and to rise
// from the first to the second. It does not stop at the first failure, so every oscillator that
// fails gets its flag cleared.
bool V9Tuner::oscillatorsRespond() {
    calibration::OscFrequencies previous{};
    calibration::OscFrequencies f{};
    bool all = true;
    for (float control : {0.5f, 0.6f}) {
        setAllControls(control);
        platform::sleepFor(TICK);
        measure(f);
        for (std::size_t v = 0; v < ENGINE_VOICES; ++v)
            for (std::size_t k = 0; k < TUNED_OSCILLATORS; ++k) {
                const float hz = f[v][k];
                // previous starts at zero, so the first round tests little more than the range. An
                // oscillator at 200 Hz for both controls fails in the second; the negated
                // comparison also rejects a NaN.
                if (hz < RESPONSE_LOW_HZ || hz > RESPONSE_HIGH_HZ || !(hz > previous[v][k])) {
                    oscillatorOk_[k * ENGINE_VOICES + v].store(0);
                    all = false;
                }
            }
        previous = f;
    }
    return all;
}

// Records a quick-tune point at the start and after each rise in temperature, until no rise is
// seen for 310 s or the table is full. False means stopped or out of time.
bool V9Tuner::warmUp(TuningData& work) {
    status_.store(WARMING_UP);
    work.quickTuneCount = 0;
    platform::Nanos elapsed{0};
    for (;;) {
        measureVoicePeriods(work.quickTunePoints[static_cast<std::size_t>(work.quickTuneCount)]);
        ++work.quickTuneCount;
        // Each poll is compared with this reading and not with the poll before, so a slow drift
        // still adds up to a rise.
        const float remembered = voiceTemperature();
        platform::Nanos sinceLast{0};
        bool warmer = false;
        while (!warmer && sinceLast < WARM_UP_SETTLED) {
            if (elapsed > WARM_UP_LIMIT || stopping_.load()) return false;
            platform::sleepFor(WARM_UP_STEP);
            elapsed += WARM_UP_STEP;
            sinceLast += WARM_UP_STEP;
            warmer = voiceTemperature() > remembered;
        }
        // Leaving at capacity keeps the next measurement from being written past the end of
        // quickTunePoints.
        if (!warmer || work.quickTuneCount >= static_cast<std::int32_t>(QUICK_TUNE_CAPACITY)) break;
    }
    // The last point is the reference; at least one was measured, so the index cannot be negative.
    work.referenceIndex = work.quickTuneCount - 1;
    // The voices are warm now: a calibration later in this run need not wait for them again.
    engine_.service_.temperatureSettled_.store(true);
    return true;
}

// Searches one note on all oscillators at once, with one measurement per tick shared by the
// windows. The slowest oscillator decides when the next note begins.
bool V9Tuner::searchNotes(TuningData& work, platform::PeriodicTimer& timer) {
    calibration::OscFrequencies f{};
    for (std::size_t i = 0; i < TUNING_POINTS; ++i) {
        progress_.store(static_cast<float>(i) * NOTE_PROGRESS);
        for (auto& w : searchWindows_) {
            const bool mod = w->oscillator_ == static_cast<int>(TUNED_MOD_OSC);
            w->reset(-1.0f, 1.0f, mod ? work.modTargetHz[i] : work.oscTargetHz[i],
                     mod ? MOD_TOLERANCE_CENTS : OSC_TOLERANCE_CENTS);
            // Starting from the control value found for the note before shortens the search. It
            // has to follow reset, and the first note has no such value.
            if (i > 0)
                w->setValue(work.points[static_cast<std::size_t>(w->voice_)]
                                       [static_cast<std::size_t>(w->oscillator_)][i - 1]
                                           .dacValue);
        }
        for (int tick = 0;; ++tick) {
            // The limit is per note: 4000 ticks of 15 ms are 60 s.
            if (tick >= NOTE_TICK_LIMIT || stopping_.load()) return false;
            timer.wait();
            measure(f);
            bool all = true;
            for (auto& w : searchWindows_) {
                const auto v = static_cast<std::size_t>(w->voice_);
                const auto k = static_cast<std::size_t>(w->oscillator_);
                if (!w->done_) w->update(f[v][k]);
                // Tested again because update may just have finished the window; its result is
                // then stored in the same tick.
                if (!w->done_) {
                    all = false;
                    continue;
                }
                TuningPoint& point = work.points[v][k][i];
                point.measuredHz = w->resultFrequency_;
                point.dacValue = w->resultValue_;
            }
            if (all) break;
        }
    }
    return true;
}
