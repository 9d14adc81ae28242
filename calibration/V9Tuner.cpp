/*
 * Runs one tuning job at a time against the live engine. A start claims the busy flag, switches
 * the engine to its tuning mode, keeps the ticket of that switch and launches a worker, which
 * waits on the ticket before it touches records the engine also reads. The report differs: it runs
 * to its end inside the call. finish() undoes the start in a fixed order and then tells the caller
 * through the callback.
 */
#include "calibration/V9Tuner.h"

#include <chrono>

#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "platform/Clock.h"
#include "platform/Threads.h"

V9Tuner::V9Tuner(PylonSoundengine& engine, TuningData& tuning) : engine_(engine), tuning_(tuning) {
    for (int v = 0; v < ENGINE_VOICES; ++v) voices_.push_back(v);
}

V9Tuner::~V9Tuner() {
    stopping_.store(true);
    join();
}

// workerStarted_ makes a second call harmless, since a thread may be joined only once. The lock is
// held during the wait, so a parallel join() or startWorker() blocks until the old thread is gone.
void V9Tuner::join() {
    std::lock_guard<std::mutex> lock(startMutex_);
    if (!workerStarted_) return;
    pthread_join(worker_, nullptr);
    workerStarted_ = false;
}

bool V9Tuner::claim(std::function<void()> callback) {
    if (stopping_.load()) return false;
    // Two runs at once would fight over the voices' control values.
    bool idle = false;
    if (!busy_.compare_exchange_strong(idle, true)) return false;
    // busy_ falls before the previous worker has returned, because finish() still runs the
    // callback after it. Collecting that thread here lets startWorker() overwrite worker_ without
    // losing an unjoined handle.
    join();
    completionCallback_ = std::move(callback);
    return true;
}

void V9Tuner::startWorker(const char* name, void* (*entry)(void*)) {
    std::lock_guard<std::mutex> lock(startMutex_);
    worker_ = platform::startThread({name, SCHED_FIFO, 30, 1}, entry, this);
    workerStarted_ = true;
}

bool V9Tuner::startTuning(std::function<void()> callback) {
    if (!claim(std::move(callback))) return false;
    modeTicket_ = engine_.setVoiceMode(VoiceModes::Tuning);
    startWorker("tuner", &tunerEntry);
    return true;
}

bool V9Tuner::startQuickTune(std::function<void()> callback) {
    if (!claim(std::move(callback))) return false;
    modeTicket_ = engine_.setVoiceMode(VoiceModes::Tuning);
    startWorker("tuner", &quickTuneEntry);
    return true;
}

// Blocks the caller until the report thread ends. The handle stays local, so worker_ and
// workerStarted_ are untouched, and the mode and the busy flag are restored here.
bool V9Tuner::runReport() {
    if (!claim({})) return false;
    engine_.setVoiceMode(VoiceModes::Tuning);
    pthread_t report =
        platform::startThread({"tuner-report", SCHED_OTHER, 0, 1}, &reportEntry, this);
    pthread_join(report, nullptr);
    engine_.setVoiceMode(VoiceModes::Normal);
    busy_.store(false);
    return true;
}

void* V9Tuner::tunerEntry(void* self) {
    platform::nameThisThread("tuner-periodic");
    static_cast<V9Tuner*>(self)->runTuning();
    return nullptr;
}

void* V9Tuner::quickTuneEntry(void* self) {
    platform::nameThisThread("quicktune-periodic");
    static_cast<V9Tuner*>(self)->runQuickTune();
    return nullptr;
}

void* V9Tuner::reportEntry(void* self) {
    platform::nameThisThread("tuner-report-sother");
    static_cast<V9Tuner*>(self)->runReportThread();
    return nullptr;
}

void V9Tuner::takeTuningRecords() {
    // The engine reads the table and the compensation in normal play; in the tuning mode it
    // leaves them to the tuner until finish() asks for normal play again.
    engine_.awaitMode(modeTicket_);
}

void V9Tuner::finish(std::int32_t status) {
    // The status is stored before busy_ falls, so a poller that sees the tuner idle already reads
    // the final result.
    status_.store(status);
    engine_.setVoiceMode(VoiceModes::Normal);
    // Local copy, because once busy_ is false the member belongs to the next claim().
    std::function<void()> callback = completionCallback_;
    busy_.store(false);
    if (callback) callback();
}

float V9Tuner::voiceTemperature() const {
    return engine_.panelState_.temperature.reading();
}

void V9Tuner::setControl(int voice, int oscillator, float value) {
    float& control = engine_.voices_.voices_[static_cast<std::size_t>(voice)]
                         .tunerDac_[static_cast<std::size_t>(oscillator)];
    // The field is a plain float, so atomic_ref is what keeps a concurrent atomic access from
    // being a data race. Relaxed order is enough for single values that publish no other data.
    std::atomic_ref<float>(control).store(value, std::memory_order_relaxed);
}

void V9Tuner::setAllControls(float value) {
    for (int v = 0; v < ENGINE_VOICES; ++v)
        for (int k = 0; k < static_cast<int>(TUNED_OSCILLATORS); ++k) setControl(v, k, value);
}

void V9Tuner::measure(calibration::OscFrequencies& out) {
    calibration::readOscFrequencies(engine_, out);
    engine_.tuningCompensation_.currentFrequencies = out;
}

void V9Tuner::measureVoicePeriods(QuickTunePoint& point) {
    constexpr float QUICK_TUNE_CONTROL = 0.2f;
    constexpr int READINGS = 8;
    // The readings are added up in place, so the sums must start at zero. Slot 0 holds the
    // temperature and each voice has three slots after it: voice 2, oscillator 1 goes to 1 + 3 * 2
    // + 1 = 8.
    point.fill(0.0f);
    point[0] = voiceTemperature();
    setAllControls(QUICK_TUNE_CONTROL);
    platform::sleepFor(std::chrono::seconds(1));
    calibration::OscFrequencies f{};
    for (int r = 0; r < READINGS; ++r) {
        measure(f);
        for (std::size_t v = 0; v < ENGINE_VOICES; ++v)
            for (std::size_t k = 0; k < TUNED_OSCILLATORS; ++k) point[1 + 3 * v + k] += f[v][k];
        platform::sleepFor(std::chrono::milliseconds(30));
    }
    // Starts at 1 so that the temperature, read only once, is not divided by the number of
    // readings.
    for (std::size_t i = 1; i < point.size(); ++i) point[i] *= 1.0f / READINGS;
}
