// The automatic calibration of the analogue voices and the CV input passes, each run in a
// thread of its own against the engine's automatic-calibration mode; the screens read the
// status, progress and per-step results while it works.
#pragma once

#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>

#include "calibration/AutoCalConfig.h"
#include "calibration/CalFile.h"
#include "calibration/Measurements.h"
#include "calibration/PitchTracker.h"
#include "engine/ServiceState.h"

class PylonSoundengine;

namespace calibration {

enum CalibrationStatus : int {
    CAL_IDLE = 0,
    CAL_RUNNING = 1,
    CAL_WAITING_FOR_TEMPERATURE = 2,
    CAL_SAVING = 3,
    CAL_PASSED = 4,
    CAL_FAILED = 5,
};

enum CalibratorMode : int {
    MODE_AUTO_CAL = 0,
    MODE_CV_PASS_1 = 1,
    MODE_CV_PASS_2 = 2,
    MODE_EXPORT = 3
};

// Outcome of a step in results_.
enum StepResult : int { STEP_NOT_RUN = 0, STEP_PASSED = 1, STEP_FAILED = 2 };

inline constexpr const char* AUTOCAL_LOG = "/mnt/nv_data/autocal.log";
inline constexpr const char* AUTOCAL_VERBOSE_LOG = "/mnt/nv_data/autocal-verbose.log";
inline constexpr const char* TRI_CAL_INPUTS = "/mnt/nv_data/tri_cal_inputs/";
inline constexpr const char* VCF_LUT_DEBUG = "/mnt/nv_data/vcf_lut_dbg/";
inline constexpr const char* VCF_PITCH_INPUT = "/mnt/nv_data/vcf_pitch_input/";

class Calibrator {
  public:
    using Sleep = std::function<void(std::chrono::nanoseconds)>;
    using Completion = std::function<void()>;

    explicit Calibrator(PylonSoundengine* engine, PanelCalibration panel = {});
    ~Calibrator();  // stops a running thread (requestStop) and waits for it
    Calibrator(const Calibrator&) = delete;
    Calibrator& operator=(const Calibrator&) = delete;

    // A full calibration (UI pump thread, or the diagnostic listener without a callback).
    // False, starting nothing, while an earlier calibrator thread still runs.
    bool runAutoCal(Completion completion);
    bool runAutoCal();
    bool startCvCalPass1(Completion completion);
    bool startCvCalPass2(Completion completion);
    // Mode 0 full calibration, 1 and 2 the CV passes, 3 the log export; any other value a
    // full calibration. False while a calibrator thread runs.
    bool launchThread(int mode);
    // Waits for the last thread started (tests and shutdown).
    void waitForThread();
    bool running() const { return running_.load(); }
    // Shutdown: a calibration or CV pass still going ends at its next capture or sleep as
    // failed, and nothing starts afterwards.
    void requestStop();

    // How the calibrator waits between a request and its capture; the stepped board's tests
    // release periods here instead of sleeping.
    void setSleep(Sleep sleep) { sleep_ = std::move(sleep); }

    // --- The steps (calibrator thread; public for the tests that run one alone) ---
    void calibrate();
    int searchCalValue(int kind, int voice);
    int calPulseWidth(int kind, int voice);
    int tuneVcf(int kind, int voice);
    int calNoiseLevel();
    void testPitchTrackerWithTestData(int tracker);
    void cvCalPass(int pass);

    // --- Captures and measurements ---
    void captureRms();
    float measureRms();
    void computeSpectrum();
    // 0 with the pitch in out, -1 invalid.
    int measurePitch(int voice, int x, float& out, int vcf);
    void captureInputs();
    // A pitch capture of the codec input (channel 0 second sample, 1 first) into the pitch
    // buffer, mean not yet removed.
    void capturePitch(int channel);
    const AutoCalConfig& config() const { return config_; }
    void setConfig(const AutoCalConfig& config) { config_ = config; }

    // --- Read by the screens without locking; written by the calibrator thread ---
    std::atomic<int> kind_{0};
    std::atomic<int> voice_{0};
    std::atomic<int> searchStart_{0};
    std::atomic<int> lastX_{0};
    std::atomic<float> lastResult_{0.0f};
    std::atomic<int> bestX_{0};
    std::atomic<float> bestResult_{0.0f};
    std::atomic<float> target_{0.0f};
    std::atomic<float> tolerance_{0.0f};
    std::atomic<bool> lastValid_{false};
    std::atomic<bool> bestValid_{false};
    std::atomic<float> progress_{0.0f};
    std::atomic<int> stepsDone_{0};
    std::atomic<int> stepsTotal_{0};
    std::array<std::array<std::atomic<int>, CALIBRATION_KINDS>, ENGINE_VOICES> results_{};
    std::atomic<int> status_{CAL_IDLE};
    std::atomic<int> exportStatus_{0};

  private:
    static void* threadEntry(void* self);
    void runThread(int mode);
    void sleepFor(std::chrono::nanoseconds d);
    void sleepMs(int ms) { sleepFor(std::chrono::milliseconds(ms)); }
    // The switch's ticket (PylonSoundengine::modeApplied).
    std::uint32_t setEngineMode(int mode);
    // Back to normal play (unless another mode took the engine meanwhile), then completion_.
    void finish();
    // Back to normal play, unless the engine has already been taken to another mode.
    void leaveCalibrationMode();
    // Under the calibration lock.
    void withLock(const std::function<void(ServiceState&)>& change);
    void selectVoice(int voice, bool on);
    void setCalKind(int voice, int kind);
    // Trim channel channel (0..7) of a voice, and its record, under the calibration lock.
    bool writeTrim(int voice, int channel, int x);
    std::uint8_t trim(int voice, int channel);
    void prepareStep(int voice, int kind);
    // An interrupted run (see keepRunning) gets zeros.
    template <class Capture>
    void runCapture(Capture& capture, int channel, std::span<float> out);
    // False once the run lost the engine's automatic-calibration mode (another mode was asked
    // for, or the engine stopped) or a stop was asked: the captures it waits for then never
    // fill. The run stays interrupted until its end.
    bool keepRunning();
    bool interrupted() const { return interrupted_.load(); }
    // A CV pass's points for two entries of the calibration record, handed to the engine, which
    // writes the record (every mode reads it); returns once the engine took them.
    void handCvPointsOver(const std::size_t (&entries)[2],
                          const std::array<CvCalibration, 2>& points);
    // The end of an interrupted run: failed, nothing saved.
    void endInterrupted();
    // One measurement of a trim search; false when invalid.
    bool measureForKind(int kind, int voice, int x, float& value);
    float triangleFigure(int voice, int x, int oscillator);
    void sweepVcf(int voice, int filter, std::map<float, float>& cutoffPitch, int points);
    void logBoth(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void logVerbose(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void logLine(bool both, const char* format, va_list args);
    float voiceTemperature() const;

    PylonSoundengine* engine_;
    PanelCalibration panel_;
    AutoCalConfig config_;
    Sleep sleep_;
    Completion completion_;
    pthread_t thread_{};
    bool threadStarted_ = false;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> interrupted_{false};
    // The default sleep waits here, so that a stop ends it at once.
    std::mutex sleepMutex_;
    std::condition_variable sleepWake_;
    int mode_ = 0;
    // The launching thread sets it before the calibrator thread starts.
    std::uint32_t modeTicket_ = 0;
    // The last CV pass 1 failed (calibrator threads only, one after the other).
    bool cvPass1Failed_ = false;

    // Calibrator thread only.
    std::array<float, cal::RMS_CAPTURE_SIZE> captureBuffer_{};
    std::array<float, cal::RMS_CAPTURE_SIZE> bestTriangleBuffer_{};
    std::array<float, cal::PITCH_CAPTURE_SIZE> pitchBuffer_{};
    std::array<float, AUTO_CAL_VCF_DATA_SIZE * CV_CAPTURE_COLUMNS> inputBuffer_{};
    cal::Spectrum spectrum_;
    PitchTracker lowPitchTracker_{LOW_PITCH_TRACKER_MAX_FREQUENCY};
    PitchTracker highPitchTracker_{HIGH_PITCH_TRACKER_MAX_FREQUENCY};
    float sawPeakToPeak_ = 0.0f;
};

}  // namespace calibration
