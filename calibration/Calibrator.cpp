// The calibrator's thread, logs, engine hand-offs and CV input passes.
#include "calibration/Calibrator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "calibration/LogExport.h"
#include "engine/PylonSoundengine.h"
#include "platform/DataRoot.h"
#include "platform/Folders.h"
#include "platform/Threads.h"

namespace calibration {
namespace {

constexpr std::size_t CALIBRATOR_STACK = 131072;
constexpr int CALIBRATOR_CPU = 1;

void appendLine(const char* systemPath, const char* text) {
    const int fd = platform::openRootFile(systemPath, O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0) return;
    std::string line(text);
    line += '\n';
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

void truncateLog(const char* systemPath) {
    const int fd = platform::openRootFile(systemPath, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd >= 0) ::close(fd);
}

}  // namespace

Calibrator::Calibrator(PylonSoundengine* engine, PanelCalibration panel)
    : engine_(engine), panel_(std::move(panel)) {
    sleep_ = [this](std::chrono::nanoseconds d) {
        std::unique_lock<std::mutex> lock(sleepMutex_);
        sleepWake_.wait_for(lock, d, [this] { return stopping_.load(); });
    };
}

Calibrator::~Calibrator() {
    requestStop();
    waitForThread();
}

void Calibrator::requestStop() {
    {
        std::lock_guard<std::mutex> lock(sleepMutex_);
        stopping_.store(true);
    }
    sleepWake_.notify_all();
}

bool Calibrator::keepRunning() {
    if (interrupted_.load()) return false;
    // The mode last asked for: a screen or command that switched the engine away, or a stop of
    // its threads, ends the captures for good.
    if (!stopping_.load() && engine_->voiceMode() == VoiceModes::AutoCal && !engine_->stopping())
        return true;
    interrupted_.store(true);
    logBoth("Calibration interrupted: the engine left the calibration mode or a stop was asked");
    return false;
}

void Calibrator::endInterrupted() {
    status_.store(CAL_FAILED);
    finish();
}

void Calibrator::logBoth(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logLine(true, format, args);
    va_end(args);
}

void Calibrator::logVerbose(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logLine(false, format, args);
    va_end(args);
}

void Calibrator::logLine(bool both, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (both) appendLine(AUTOCAL_LOG, text);
    appendLine(AUTOCAL_VERBOSE_LOG, text);
}

void Calibrator::sleepFor(std::chrono::nanoseconds d) {
    // An interrupted run hurries to its end.
    if (!interrupted()) sleep_(d);
}

float Calibrator::voiceTemperature() const {
    return engine_->service_.voiceTemperature_.load(std::memory_order_relaxed);
}

void Calibrator::withLock(const std::function<void(ServiceState&)>& change) {
    std::lock_guard<std::mutex> lock(engine_->service_.calibrationMutex_);
    change(engine_->service_);
}

std::uint32_t Calibrator::setEngineMode(int mode) {
    std::uint32_t ticket = 0;
    withLock([&](ServiceState&) { ticket = engine_->setVoiceMode(static_cast<VoiceModes>(mode)); });
    return ticket;
}

// The flag opens the voice's calibration output. The measurement-select bits of control byte
// 18 are the engine's: its calibration routings set every voice's, and other modes write the
// control bytes without this lock.
void Calibrator::selectVoice(int voice, bool on) {
    withLock([&](ServiceState& s) {
        s.requests_[static_cast<std::size_t>(voice)].calOutputOn_ = on ? 1 : 0;
    });
}

void Calibrator::setCalKind(int voice, int kind) {
    withLock([&](ServiceState& s) {
        s.requests_[static_cast<std::size_t>(voice)].calKind_ = static_cast<std::uint32_t>(kind);
    });
}

bool Calibrator::writeTrim(int voice, int channel, int x) {
    bool ok = false;
    withLock([&](ServiceState&) {
        ok = engine_->voices_.voices_[static_cast<std::size_t>(voice)].writeCalDac(channel, x);
    });
    return ok;
}

std::uint8_t Calibrator::trim(int voice, int channel) {
    std::uint8_t value = 0;
    withLock([&](ServiceState&) {
        value = engine_->voices_.calibration_.voices[static_cast<std::size_t>(voice)]
                    .calDac[static_cast<std::size_t>(channel)];
    });
    return value;
}

void Calibrator::prepareStep(int voice, int kind) {
    withLock([this](ServiceState&) { engine_->outputLowCut_.store(0.0f); });
    setCalKind(voice, kind);
}

template <class Capture>
void Calibrator::runCapture(Capture& capture, int channel, std::span<float> out) {
    // Only the engine's automatic-calibration periods fill a capture.
    if (!keepRunning()) {
        std::fill(out.begin(), out.end(), 0.0f);
        return;
    }
    withLock([&](ServiceState&) { capture.arm(channel); });
    while (!capture.full()) {
        if (!keepRunning()) {
            std::fill(out.begin(), out.end(), 0.0f);
            return;
        }
        sleepMs(15);
    }
    withLock([&](ServiceState&) {
        std::copy(capture.data_.begin(), capture.data_.begin() + static_cast<long>(out.size()),
                  out.begin());
    });
}

void Calibrator::captureRms() {
    runCapture(engine_->service_.audioCapture_, 0, captureBuffer_);
    cal::removeMean(captureBuffer_);
}

float Calibrator::measureRms() {
    sleepMs(15);
    captureRms();
    return cal::rmsOf(captureBuffer_);
}

void Calibrator::computeSpectrum() {
    spectrum_.compute(captureBuffer_);
}

void Calibrator::capturePitch(int channel) {
    runCapture(engine_->service_.pitchCapture_, channel, pitchBuffer_);
}

void Calibrator::captureInputs() {
    runCapture(engine_->service_.cvCapture_, 0, inputBuffer_);
}

// --- Threads ---

bool Calibrator::runAutoCal(Completion completion) {
    if (running_.load()) return false;
    completion_ = std::move(completion);
    for (const char* folder : {TRI_CAL_INPUTS, VCF_LUT_DEBUG, VCF_PITCH_INPUT}) {
        platform::makeFolders(platform::hostPath(folder));
    }
    truncateLog(AUTOCAL_LOG);
    truncateLog(AUTOCAL_VERBOSE_LOG);
    config_ = loadAutoCalConfig();
    return launchThread(MODE_AUTO_CAL);
}

bool Calibrator::runAutoCal() {
    return runAutoCal([] {});
}

bool Calibrator::startCvCalPass1(Completion completion) {
    if (running_.load()) return false;
    completion_ = std::move(completion);
    return launchThread(MODE_CV_PASS_1);
}

bool Calibrator::startCvCalPass2(Completion completion) {
    if (running_.load()) return false;
    completion_ = std::move(completion);
    return launchThread(MODE_CV_PASS_2);
}

bool Calibrator::launchThread(int mode) {
    if (stopping_.load() || running_.exchange(true)) return false;
    if (threadStarted_) {
        pthread_join(thread_, nullptr);
        threadStarted_ = false;
    }
    interrupted_.store(false);
    mode_ = mode < MODE_AUTO_CAL || mode > MODE_EXPORT ? MODE_AUTO_CAL : mode;
    logBoth("Launching Calibrator thread...");
    if (mode_ != MODE_EXPORT) modeTicket_ = setEngineMode(static_cast<int>(VoiceModes::AutoCal));
    if (mode_ == MODE_AUTO_CAL) {
        logVerbose("lowPitchTracker_ uses %d samples", PitchTracker::BUFFER_LENGTH);
        logVerbose("AUTO_CAL_VCF_DATA_SIZE = %d", AUTO_CAL_VCF_DATA_SIZE);
    }
    thread_ = platform::startThread({"auto-calibrator", SCHED_OTHER, 0, CALIBRATOR_CPU,
                                     CALIBRATOR_STACK, "pthread_setstacksize(auto-calibrator)"},
                                    &Calibrator::threadEntry, this);
    threadStarted_ = true;
    return true;
}

void Calibrator::waitForThread() {
    if (!threadStarted_) return;
    pthread_join(thread_, nullptr);
    threadStarted_ = false;
}

void* Calibrator::threadEntry(void* self) {
    platform::nameThisThread("auto-calibrator-sother");
    auto* c = static_cast<Calibrator*>(self);
    c->runThread(c->mode_);
    c->running_.store(false);
    return nullptr;
}

void Calibrator::runThread(int mode) {
    // Until the engine runs the calibration cycle, which takes the voice records and the
    // switch bytes under the calibration lock only, its earlier mode reads and writes them
    // without: they are this thread's only from the switch on.
    if (mode != MODE_EXPORT) engine_->awaitMode(modeTicket_);
    switch (mode) {
        case MODE_CV_PASS_1:
            cvCalPass(1);
            break;
        case MODE_CV_PASS_2:
            cvCalPass(2);
            break;
        case MODE_EXPORT: {
            exportLogs(exportStatus_);
            break;
        }
        default:
            calibrate();
            break;
    }
}

void Calibrator::leaveCalibrationMode() {
    // A mode another screen or command switched to meanwhile is theirs to end.
    if (engine_->voiceMode() == VoiceModes::AutoCal)
        setEngineMode(static_cast<int>(VoiceModes::Normal));
}

void Calibrator::finish() {
    leaveCalibrationMode();
    if (completion_) completion_();
}

// --- CV input passes ---

void Calibrator::handCvPointsOver(const std::size_t (&entries)[2],
                                  const std::array<CvCalibration, 2>& points) {
    ServiceState& s = engine_->service_;
    std::uint32_t bits = 0;
    for (std::size_t c = 0; c < 2; ++c) {
        auto& to = s.cvInPoints_[entries[c]];
        to[0].store(points[c].low);
        to[1].store(points[c].centre);
        to[2].store(points[c].high);
        bits |= 1u << entries[c];
    }
    s.cvInPointsPosted_.fetch_or(bits, std::memory_order_release);
    // The engine takes them at the start of its next period, in whatever mode; the captures
    // that follow read through them.
    for (int i = 0; i < 5000 && (s.cvInPointsPosted_.load() & bits) != 0; ++i) {
        if (engine_->stopping()) return;
        sleep_(std::chrono::milliseconds(1));
    }
}

void Calibrator::cvCalPass(int pass) {
    // Pass 1: cvIn1 and cvIn2 (capture columns 3 and 5); pass 2: expression and sustain (1, 0).
    const std::size_t entries[2][2] = {{2, 3}, {5, 4}};
    const int columns[2][2] = {{3, 5}, {1, 0}};
    const auto& entry = entries[pass - 1];
    const auto& column = columns[pass - 1];
    // A second pass run again after its own failure starts clean; a failed first pass still
    // fails it, as the inputs it calibrated would be saved wrong.
    status_.store(pass == 2 && cvPass1Failed_ ? CAL_FAILED : CAL_RUNNING);
    CalibrationData& data = engine_->voices_.calibration_;
    std::array<CvCalibration, 2> before;
    withLock([&](ServiceState&) {
        for (int c = 0; c < 2; ++c) before[static_cast<std::size_t>(c)] = data.cv[entry[c]];
    });
    const CvCalibration plain{-1.0f, 0.0f, 1.0f};
    handCvPointsOver(entry, {plain, plain});
    float reading[3][2] = {};
    const float levels[3] = {-1.0f, 0.0f, 1.0f};
    for (int l = 0; l < 3; ++l) {
        // The engine's calibration periods take the levels (its CV outputs are its own: the
        // other modes write them without the lock); the capture armed next sees them.
        for (auto& level : engine_->service_.cvOutTestLevel_) level.store(levels[l]);
        sleepMs(15);
        captureInputs();
        if (interrupted()) {
            // No reading was taken: the inputs keep the points they had.
            handCvPointsOver(entry, before);
            if (pass == 1) cvPass1Failed_ = true;
            endInterrupted();
            return;
        }
        for (int c = 0; c < 2; ++c) {
            float sum = 0.0f;
            for (int row = 0; row < AUTO_CAL_VCF_DATA_SIZE; ++row)
                sum += inputBuffer_[static_cast<std::size_t>(row * CV_CAPTURE_COLUMNS + column[c])];
            reading[l][c] = sum / static_cast<float>(AUTO_CAL_VCF_DATA_SIZE);
        }
    }
    bool ok = true;
    for (int c = 0; c < 2; ++c) {
        ok = ok && reading[0][c] <= -0.5f && reading[0][c] != -1.0f;
        ok = ok && reading[1][c] >= -0.5f && reading[1][c] <= 0.5f;
        ok = ok && reading[2][c] * AUTO_CAL_VCF_DATA_SIZE >= 1600.9999f && reading[2][c] != 1.0f;
    }
    if (!ok) status_.store(CAL_FAILED);
    if (pass == 1) cvPass1Failed_ = !ok;
    std::array<CvCalibration, 2> measured;
    for (int c = 0; c < 2; ++c)
        measured[static_cast<std::size_t>(c)] =
            CvCalibration{reading[0][c], reading[1][c], reading[2][c]};
    handCvPointsOver(entry, measured);
    if (status_.load() != CAL_FAILED) status_.store(pass == 1 ? CAL_PASSED : CAL_SAVING);
    finish();
    if (pass == 2 && status_.load() == CAL_SAVING) {
        // Half a megabyte: never on the calibrator's 128 KiB stack.
        auto copy = std::make_unique<CalibrationData>();
        withLock([&](ServiceState&) { *copy = data; });
        // The pass's own points, whether or not the engine has written them in yet.
        for (std::size_t c = 0; c < 2; ++c) copy->cv[entry[c]] = measured[c];
        // A file the card refused is a failed pass, never reported as saved.
        status_.store(writeCalFile(*copy, panel_) ? CAL_PASSED : CAL_FAILED);
        if (completion_) completion_();
    }
}

}  // namespace calibration
