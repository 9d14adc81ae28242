// The oscillator tuner: the tuning run that searches every note's control value of the 24
// oscillators, quick tune for the temperature compensation, and the tuning report, each on a
// thread of its own while the engine runs its tuning mode.
#pragma once

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "calibration/OscFrequencies.h"
#include "calibration/OscSearchWindow.h"
#include "contracts/TuningData.h"

class PylonSoundengine;
namespace platform {
class PeriodicTimer;
}

class V9Tuner {
  public:
    enum Status : std::int32_t {
        RUNNING = 1,
        WARMING_UP = 2,
        SAVING = 3,
        DONE = 4,
        FAILED = 5,
    };
    static constexpr int OSCILLATORS = ENGINE_VOICES * static_cast<int>(TUNED_OSCILLATORS);
    static constexpr const char* REPORT_PATH = "/mnt/sd/util/tuning-report.dat";

    // tuning: the table the engine plays from; a run replaces it only when it succeeded.
    V9Tuner(PylonSoundengine& engine, TuningData& tuning);
    ~V9Tuner();
    V9Tuner(const V9Tuner&) = delete;
    V9Tuner& operator=(const V9Tuner&) = delete;

    // Starts "tuner-periodic" with the callback to call at its end; false (nothing started)
    // while a run, a quick tune or a report is active.
    bool startTuning(std::function<void()> callback);
    // Starts "quicktune-periodic": one new quick-tune point, saved, and the compensation
    // retargeted. False while the tuner is busy.
    bool startQuickTune(std::function<void()> callback);
    // Runs "tuner-report-sother" and waits for it, in engine mode 1, then back to mode 0.
    // False while the tuner is busy.
    bool runReport();
    // A run, a quick tune or a report is active.
    bool busy() const { return busy_.load(); }
    // Joins a finished run's thread (the next start does it too).
    void join();
    // Shutdown: a run, quick tune or report still going ends at its next step (within about
    // ten seconds) as failed; nothing starts afterwards.
    void requestStop() { stopping_.store(true); }

    // The voice temperature in degrees Celsius from the panel's sensor.
    float voiceTemperature() const;
    // One quick-tune point: all controls at 0.2, 1 s to settle, the mean of eight readings.
    void measureVoicePeriods(QuickTunePoint& point);

    // Written by the tuner's threads, polled by the screens and the listener.
    std::atomic<std::int32_t> status_{0};
    std::atomic<float> progress_{0.0f};
    std::array<std::atomic<std::uint8_t>, OSCILLATORS> oscillatorOk_{};
    std::vector<int> voices_;
    std::vector<std::unique_ptr<V9OscSearchWindow>> searchWindows_;

  private:
    static void* tunerEntry(void* self);
    static void* quickTuneEntry(void* self);
    static void* reportEntry(void* self);
    bool claim(std::function<void()> callback);
    void startWorker(const char* name, void* (*entry)(void*));
    void runTuning();
    void runQuickTune();
    void runReportThread();
    // Response check: every oscillator between 10 and 7000 Hz and rising from 0.5 to 0.6.
    bool oscillatorsRespond();
    // Warm-up series into the working table; false after 3 hours without settling.
    bool warmUp(TuningData& work);
    // One note after the other, a tick per timer expiry; false when a note never settles.
    bool searchNotes(TuningData& work, platform::PeriodicTimer& timer);
    void setAllControls(float value);
    void setControl(int voice, int oscillator, float value);
    // The 24 frequencies into the engine's currentFrequencies and into out.
    void measure(calibration::OscFrequencies& out);
    // Waits until the engine runs the tuning mode: the tuning table and the compensation are
    // then the tuner's to change.
    void takeTuningRecords();
    // Status, engine mode 0, completion callback; the worker is then done.
    void finish(std::int32_t status);

    PylonSoundengine& engine_;
    TuningData& tuning_;
    std::function<void()> completionCallback_;
    pthread_t worker_{};
    bool workerStarted_ = false;  // the starting thread only
    // The tuning-mode switch of the run; set before its worker starts.
    std::uint32_t modeTicket_ = 0;
    std::atomic<bool> busy_{false};
    std::atomic<bool> stopping_{false};  // set by the destructor: a run ends at its next step
    std::mutex startMutex_;
};
