/*
 * Simulates the board behind the driver's descriptor: four memory-file windows shared with the
 * engine, a period boundary that drives them, and the driver calls open, read, ioctl and close.
 * Setters stage codec, converter and clock inputs in stagedInput_, or write panel state and
 * oscillator counts straight into a window. boundaryLocked feeds the engine's finished outputs
 * back through the voice cards and loopbacks, flips the half phase, publishes the staged input and
 * wakes read, which returns the period counter. Boundaries come from releasePeriods when Stepped
 * and from a pacer thread when FreeRunning. mutex_ guards the phase, counters, staged input and
 * descriptor lists; methods ending in Locked expect it held once the board is shared.
 */
#include "platform/SimBoard.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include <cstring>

#include "platform/Handoff.h"
#include "platform/I2c.h"
#include "platform/SimVoiceCards.h"

namespace platform {
namespace {

// Guards gCurrent only. The most recently constructed board is the current one; the pointer owns
// nothing and goes back to null when that board is destroyed.
std::mutex gCurrentMutex;
SimBoard* gCurrent = nullptr;

// Copies bytes instead of casting the pointer, so any offset in a window works without alignment
// or aliasing trouble. Values are in the host's byte order.
template <class T>
T load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// T is deduced from the argument, so the argument's type decides how many bytes are written. That
// is why callers pass std::uint16_t{0} or std::uint32_t{1}: a plain 0 would write an int and spill
// into the next 16-bit word.
template <class T>
void store(std::uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

// A window whose memory file fails is reported and skipped, and the others are still set up; the
// accessors check for a null window before using it. New memory files read as zeros, so the panel
// version has to be written explicitly.
SimBoard::SimBoard(Pacing pacing) : pacing_(pacing) {
    for (int w = 0; w < 4; ++w) {
        char name[32];
        std::snprintf(name, sizeof name, "pylon-mapper%d", w);
        memfd_[w] = memfd_create(name, MFD_CLOEXEC);
        if (memfd_[w] < 0 ||
            ftruncate(memfd_[w], static_cast<off_t>(board::WINDOW_BYTES[w])) != 0) {
            std::perror("SimBoard: memfd");
            continue;
        }
        void* p =
            mmap(nullptr, board::WINDOW_BYTES[w], PROT_READ | PROT_WRITE, MAP_SHARED, memfd_[w], 0);
        if (p != MAP_FAILED) window_[w] = static_cast<std::uint8_t*>(p);
    }
    if (window_[board::PANEL_WINDOW])
        window_[board::PANEL_WINDOW][board::SCAN_VERSION] = board::DEFAULT_PANEL_VERSION;
    // Called without mutex_, which is fine here because no other thread can reach the board until
    // gCurrent is set below.
    putInputWordsLocked();
    std::lock_guard<std::mutex> lock(gCurrentMutex);
    gCurrent = this;
}

// The order matters: the pacer is joined first, so no boundary can touch a window after munmap.
// Then the board stops being current, and blocked reads are cancelled before the windows go.
SimBoard::~SimBoard() {
    stop();
    {
        std::lock_guard<std::mutex> lock(gCurrentMutex);
        // A board constructed later may have taken the place already; then it stays current.
        if (gCurrent == this) gCurrent = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : driverFds_) {
            // Marked as cancelled as well as closed, so a read blocked on the descriptor wakes and
            // returns ECANCELED instead of waiting for a boundary that will not come.
            cancelledFds_.push_back(fd);
            ::close(fd);
        }
        driverFds_.clear();
        cond_.notify_all();
    }
    for (int w = 0; w < 4; ++w) {
        if (window_[w]) munmap(window_[w], board::WINDOW_BYTES[w]);
        if (memfd_[w] >= 0) ::close(memfd_[w]);
    }
}

SimBoard* SimBoard::current() {
    std::lock_guard<std::mutex> lock(gCurrentMutex);
    return gCurrent;
}

// --- Pacing ---

void SimBoard::boundaryLocked() {
    // The feedback steps run before phase_ flips, while it still names the period that is ending.
    // Stepped, the engine has finished that period, so its own half is used; free running, it may
    // still be writing it, so the other half, one period older, is taken. Results land in
    // stagedInput_ and so reach the engine in the period that starts below.
    if (cards_) feedVoiceCardsLocked(pacing_ == Pacing::Stepped ? phase_ : phase_ ^ 1);
    if (clockLoopback_) loopClockLocked(pacing_ == Pacing::Stepped ? phase_ : phase_ ^ 1);
    if (cvPatch_ != CvPatch::Unplugged)
        loopCvLocked(pacing_ == Pacing::Stepped ? phase_ : phase_ ^ 1);
    // Normally counts up by one; setNextCounter replaces nextCounter_ to make the sequence jump,
    // after which counting goes on from the new value.
    counter_ = nextCounter_;
    nextCounter_ = counter_ + 1;
    if (resyncPending_) {
        // Restart the half phase so that it matches the choice the engine makes from s and w.
        bufferState_ = scriptedState_;
        stateWord_ = scriptedWord_;
        const bool keep =
            (bufferState_ == 1 && stateWord_ == 1) || (bufferState_ != 1 && stateWord_ == 0x21);
        // The next boundary flips this, so the first rendered period has phase 0 when kept.
        phase_ = keep ? 1 : 0;
        resyncPending_ = false;
        scriptedState_ = 1;
        scriptedWord_ = 1;
    } else {
        phase_ ^= 1;
    }
    // The input is complete in the half of the new phase before boundarySeq_ moves, since a reader
    // may start on it as soon as the lock is released.
    if (std::uint8_t* in = inputHalfForPhase(phase_))
        std::memcpy(in, stagedInput_.data(), stagedInput_.size());
    putInputWordsLocked();
    ++boundarySeq_;
    cond_.notify_all();
}

// The cards are borrowed, not owned: attach null before destroying them. A boundary holds mutex_
// while it uses them, so once this returns no boundary is still using the previous cards.
void SimBoard::attachVoiceCards(SimVoiceCards* cards) {
    std::lock_guard<std::mutex> lock(mutex_);
    cards_ = cards;
}

// Plays one finished output half through the cards and stages what they produce as the codec input
// of the next period. Each card gets one set of inputs per period, its switch bits, words and
// trims, with the words taken from the period's last frame.
void SimBoard::feedVoiceCardsLocked(int completedPhase) {
    const std::uint8_t* voices = window_[board::VOICE_WINDOW];
    const std::uint8_t* control = window_[board::CONTROL_WINDOW];
    if (!voices || !control) return;
    voices += board::HALF_BYTES[board::VOICE_WINDOW] * static_cast<std::size_t>(completedPhase);
    control += board::HALF_BYTES[board::CONTROL_WINDOW] * static_cast<std::size_t>(completedPhase);
    constexpr int SELECT_BYTE = 18;
    constexpr int LAST_FRAME = FRAMES_PER_PERIOD - 1;
    SimI2c& bus = simI2c();
    float temperature = 0.0f;
    std::array<bool, ENGINE_VOICES> heard{};
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        CardInputs in;
        // Each control byte holds one switch for the voices, one bit per voice: with byte 18 equal
        // to 0x08, only voice 3 has its select bit set.
        for (std::size_t b = 0; b < in.switchBits.size(); ++b)
            in.switchBits[b] = (control[board::CONTROL_BLOCK + b] >> v & 1) != 0;
        const std::uint8_t* frame =
            voices + (LAST_FRAME * ENGINE_VOICES + v) * board::VOICE_FRAME_BYTES;
        for (std::size_t w = 0; w < in.words.size(); ++w)
            in.words[w] = load<std::uint16_t>(frame + 2 * w);
        // Four voices share an I2C bus: voice 6 is on bus 1 at DAC_FIRST_ADDRESS + 2.
        for (int c = 0; c < TRIM_CHANNELS; ++c)
            in.trims[static_cast<std::size_t>(c)] =
                bus.dacChannel(v / 4, SimI2c::DAC_FIRST_ADDRESS + v % 4, c);
        cards_->takeInputs(v, in);
        // A voice reaches the codec input through its select bit and its open VCA words.
        heard[static_cast<std::size_t>(v)] =
            in.switchBits[SELECT_BYTE] && (in.words[24] != 0 || in.words[25] != 0);
        // Counters are grouped by oscillator, then by voice: oscillator 1 of voice 2 has index
        // ENGINE_VOICES + 2.
        for (int osc = 0; osc < 3; ++osc)
            setOscPeriodCount(osc * ENGINE_VOICES + v, cards_->oscPeriodCount(v, osc));
        temperature += cards_->temperature(v) / ENGINE_VOICES;
    }
    // Runs only after every card has taken its inputs, because each output frame mixes all the
    // voices.
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
        float x = 0.0f;
        for (int v = 0; v < ENGINE_VOICES; ++v) {
            const float sample = cards_->nextSample(v);  // every card's time runs on
            if (heard[static_cast<std::size_t>(v)]) x += sample;
        }
        // Clamped before the cast, since full scale 1.0 gives 32768, one more than a 16-bit sample
        // holds; it becomes 32767. The mono mix goes to both channels.
        const auto word = static_cast<std::int16_t>(std::clamp(x * 32768.0f, -32768.0f, 32767.0f));
        store(stagedInput_.data() + board::CODEC_IN + 4 * f, word);
        store(stagedInput_.data() + board::CODEC_IN + 4 * f + 2, word);
    }
    // The sensor reads 5 x raw - 0.4 volts at 19.5 mV per degree, on a 14-bit scale.
    const float volts = temperature / 51.28205f + 0.4f;
    // The mean over the voices is what is shown: 25 degrees gives about 0.8875 V, and 0.8875 / 5 x
    // 16383 is about 2907.
    setAnalog(board::TEMPERATURE_CHANNEL,
              static_cast<std::uint16_t>(std::clamp(volts / 5.0f * 16383.0f, 0.0f, 16383.0f)));
}

// Writes the logic state and build words at fixed offsets from the window's start, whichever half
// is in use. A boundary calls it after copying the staged input, so the state word chosen by a
// resynchronisation is in place before the reader wakes.
void SimBoard::putInputWordsLocked() {
    if (std::uint8_t* in = window_[board::INPUT_WINDOW]) {
        store(in + board::LOGIC_STATE, stateWord_);
        store(in + board::LOGIC_BUILD, logicBuild_);
    }
}

std::uint8_t* SimBoard::inputHalfForPhase(int phase) {
    std::uint8_t* in = window_[board::INPUT_WINDOW];
    if (!in) return nullptr;
    // In phase 0 the engine reads the upper input half (the opposite of its output halves).
    return in + (phase == 0 ? board::HALF_BYTES[board::INPUT_WINDOW] : 0);
}

// Runs n periods in lock step with the thread that calls read, and returns false when FreeRunning
// or when a period does not finish in time. The timeout applies to each period, not to the whole
// call. A false return does not undo a boundary already released.
bool SimBoard::releasePeriods(int n, std::chrono::milliseconds timeout) {
    if (pacing_ != Pacing::Stepped) return false;
    for (int i = 0; i < n; ++i) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock<std::mutex> lock(mutex_);
        // The reader must be blocked in read with nothing unread; otherwise this boundary would
        // merge with one it has not seen yet.
        if (!cond_.wait_until(lock, deadline,
                              [this] { return readerWaiting_ && seenSeq_ == boundarySeq_; }))
            return false;
        boundaryLocked();
        // The boundary has just moved boundarySeq_ past seenSeq_, so this holds only after the
        // reader has taken the period, worked on it and come back to read again.
        if (!cond_.wait_until(lock, deadline,
                              [this] { return readerWaiting_ && seenSeq_ == boundarySeq_; }))
            return false;
        // Released first, so the threads being waited for can still call board methods that take
        // mutex_. The wait gets at least 1 ms even when the deadline has just passed.
        lock.unlock();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!Handoff::waitAllIdle(std::max(left, std::chrono::milliseconds(1)))) return false;
    }
    return true;
}

// Does nothing on a Stepped board. The exchange lets only the first of repeated calls create the
// thread.
void SimBoard::start() {
    if (pacing_ != Pacing::FreeRunning || pacerRunning_.exchange(true)) return;
    pacer_ = std::thread([this] { pacerLoop(); });
}

// Returns after the pacer has woken and seen the flag, up to about one period later. Never call it
// with mutex_ held: the pacer may need the mutex for its last boundary, and the join would not
// return.
void SimBoard::stop() {
    if (!pacerRunning_.exchange(false)) return;
    if (pacer_.joinable()) pacer_.join();
}

void SimBoard::pacerLoop() {
    auto next = std::chrono::steady_clock::now();
    while (pacerRunning_.load()) {
        // Deadlines are added up from the start time rather than from each wake-up, so lateness
        // does not accumulate. After a long delay the missed boundaries follow one another without
        // sleeping until the schedule is caught up.
        next += std::chrono::nanoseconds(PERIOD_NS);
        std::this_thread::sleep_until(next);
        std::lock_guard<std::mutex> lock(mutex_);
        boundaryLocked();
    }
}

std::uint32_t SimBoard::counter() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counter_;
}

// Takes effect at the next boundary: after setNextCounter(100), the following periods read 100,
// 101 and so on. Used to show the reader a gap or a wrap in the count.
void SimBoard::setNextCounter(std::uint32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    nextCounter_ = value;
}

std::uint64_t SimBoard::periodsReleased() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boundarySeq_;
}

std::uint64_t SimBoard::readsCompleted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return readsCompleted_;
}

// --- Resynchronisation and requests ---

void SimBoard::scriptResync(std::int32_t bufferState, std::uint32_t stateWord) {
    std::lock_guard<std::mutex> lock(mutex_);
    scriptedState_ = bufferState;
    scriptedWord_ = stateWord;
}

void SimBoard::setLogicBuild(std::uint32_t build) {
    std::lock_guard<std::mutex> lock(mutex_);
    logicBuild_ = build;
    putInputWordsLocked();
}

// A ring of the last REQUEST_LOG requests. requestCount_ keeps growing past the ring's size, and
// its remainder picks the slot to overwrite.
void SimBoard::recordLocked(unsigned long request, bool hasArg, std::int32_t value) {
    requestLog_[requestCount_ % REQUEST_LOG] = DriverRequest{request, hasArg, value};
    ++requestCount_;
}

std::vector<DriverRequest> SimBoard::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<DriverRequest> out;
    // Oldest first. With REQUEST_LOG + 3 requests recorded, the first three are gone and the walk
    // starts at index 3, wrapping through slots 0 to 2 at the end.
    const std::uint64_t first = requestCount_ > REQUEST_LOG ? requestCount_ - REQUEST_LOG : 0;
    for (std::uint64_t i = first; i < requestCount_; ++i)
        out.push_back(requestLog_[i % REQUEST_LOG]);
    return out;
}

void SimBoard::clearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Resetting the count is enough: requests() never reads a slot at or beyond it.
    requestCount_ = 0;
}

int SimBoard::outputsRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outputsRunning_;
}

int SimBoard::codecRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return codecRunning_;
}

// Follows the system call's convention: 0, or -1 with errno. A null arg where one is needed breaks
// out of the switch to EFAULT, and an unknown request gives ENOTTY; neither is recorded.
int SimBoard::ioctl(unsigned long request, int* arg) {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (request) {
        case board::REQ_RESYNC:
            // Only marks the resynchronisation; bufferState_ and the phase change at the next
            // boundary. REQ_BUFFER_STATE therefore reports the previous state until a read has
            // returned.
            resyncPending_ = true;
            // A period the reader missed is dropped: its next read waits for the period that
            // carries the new buffer state, so the halves it chooses are the board's.
            seenSeq_ = boundarySeq_;
            recordLocked(request, false, 0);
            return 0;
        case board::REQ_RUN_OUTPUTS:
        case board::REQ_RUN_CODEC:
            if (!arg) break;
            (request == board::REQ_RUN_OUTPUTS ? outputsRunning_ : codecRunning_) = *arg;
            recordLocked(request, true, *arg);
            return 0;
        case board::REQ_BUFFER_STATE:
            if (!arg) break;
            *arg = bufferState_;
            recordLocked(request, true, bufferState_);
            return 0;
        default:
            errno = ENOTTY;
            return -1;
    }
    errno = EFAULT;
    return -1;
}

// --- Failures ---

void SimBoard::setDriverPresent(bool present) {
    std::lock_guard<std::mutex> lock(mutex_);
    driverPresent_ = present;
}

// Affects later openWindow calls only; descriptors and mappings already handed out keep working.
void SimBoard::setWindowPresent(int window, bool present) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (window >= 0 && window < 4) windowPresent_[window] = present;
}

// --- Driver side ---

int SimBoard::openDriver() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!driverPresent_) {
        errno = ENOENT;
        return -1;
    }
    // An eventfd reserves a real descriptor number for the driver.
    int fd = eventfd(0, EFD_CLOEXEC);
    // Nothing here signals through the eventfd: periods are delivered by read below, through
    // cond_.
    if (fd >= 0) driverFds_.push_back(fd);
    return fd;
}

int SimBoard::openWindow(int window, int flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (window < 0 || window >= 4 || !windowPresent_[window] || memfd_[window] < 0) {
        errno = ENOENT;
        return -1;
    }
    // A fresh open of the memory file with the caller's access mode, so a read-only open
    // cannot be mapped writable, as the kernel refuses it on the device.
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", memfd_[window]);
    // Only the access mode is kept from flags. The descriptor is the caller's to close and shares
    // its memory with window_, so both sides see each other's writes.
    return ::open(self, (flags & O_ACCMODE) | O_CLOEXEC);
}

bool SimBoard::isDriverFd(int fd) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return isDriverFdLocked(fd);
}

// For callers that already hold mutex_, such as read, which would deadlock on the public version.
bool SimBoard::isDriverFdLocked(int fd) const {
    return std::find(driverFds_.begin(), driverFds_.end(), fd) != driverFds_.end();
}

// Blocks until a boundary the reader has not seen, then copies the period counter. seenSeq_ and
// readerWaiting_ are shared by all descriptors, so the board serves one reading thread at a time.
ssize_t SimBoard::read(int fd, void* buf, std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto cancelled = [this, fd] {
        return std::find(cancelledFds_.begin(), cancelledFds_.end(), fd) != cancelledFds_.end();
    };
    // A cancelled descriptor is accepted here so that it reports ECANCELED below; one that
    // closeDriverFd has forgotten gets EBADF.
    if (!isDriverFdLocked(fd) && !cancelled()) {
        errno = EBADF;
        return -1;
    }
    // This is what releasePeriods waits for: a reader back in read has finished its previous
    // period.
    readerWaiting_ = true;
    cond_.notify_all();
    cond_.wait(lock, [&] { return boundarySeq_ != seenSeq_ || cancelled(); });
    readerWaiting_ = false;
    // Checked before the counter is delivered, so cancellation wins even when a new period is
    // waiting. It stays in force for later reads until closeDriverFd.
    if (cancelled()) {
        cond_.notify_all();
        errno = ECANCELED;
        return -1;
    }
    // A reader that missed periods gets the latest counter: the jump shows the miss.
    seenSeq_ = boundarySeq_;
    ++readsCompleted_;
    cond_.notify_all();
    // A buffer shorter than the counter gets only its first bytes, and the return value says how
    // many.
    const std::size_t len = std::min<std::size_t>(n, sizeof counter_);
    std::memcpy(buf, &counter_, len);
    return static_cast<ssize_t>(len);
}

void SimBoard::cancelReads(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelledFds_.push_back(fd);
    cond_.notify_all();
}

// Both lists forget the number before it is closed. The kernel reuses descriptor numbers, and a
// stale cancelled entry would make a newly opened driver fail its first read.
void SimBoard::closeDriverFd(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    driverFds_.erase(std::remove(driverFds_.begin(), driverFds_.end(), fd), driverFds_.end());
    cancelledFds_.erase(std::remove(cancelledFds_.begin(), cancelledFds_.end(), fd),
                        cancelledFds_.end());
    ::close(fd);
}

// --- Panel ---

void SimBoard::setAnalog(int channel, std::uint16_t value) {
    std::uint8_t* p = window_[board::PANEL_WINDOW];
    if (!p || channel < 0 || channel >= board::ANALOG_CHANNELS) return;
    store(p + board::SCAN_ANALOG + 2 * channel, value);
}

void SimBoard::setSwitch(int sw, bool down) {
    std::uint8_t* p = window_[board::PANEL_WINDOW];
    if (!p || sw < 0 || sw >= board::SWITCH_COUNT) return;
    std::uint8_t* word = p + board::SCAN_SWITCHES + 4 * (sw / board::SWITCHES_PER_WORD);
    const std::uint32_t bit = 1u << (sw % board::SWITCHES_PER_WORD);
    const auto v = load<std::uint32_t>(word);
    // Rewrites the whole word but changes one bit, so the other switches in it keep their state.
    store<std::uint32_t>(word, down ? (v | bit) : (v & ~bit));
}

void SimBoard::setEncoder(std::uint16_t count) {
    if (std::uint8_t* p = window_[board::PANEL_WINDOW]) store(p + board::SCAN_ENCODER, count);
}

void SimBoard::setPanelStatus(std::uint8_t status) {
    if (std::uint8_t* p = window_[board::PANEL_WINDOW]) p[board::SCAN_STATUS] = status;
}

void SimBoard::setPanelVersion(std::uint8_t version) {
    if (std::uint8_t* p = window_[board::PANEL_WINDOW]) p[board::SCAN_VERSION] = version;
}

// The velocity is stored for releases as well as presses. Key 40 is bit 8 of the second key word.
void SimBoard::setKey(int key, bool down, std::uint8_t velocity) {
    std::uint8_t* p = window_[board::PANEL_WINDOW];
    if (!p || key < 0 || key >= board::KEY_COUNT) return;
    p[board::SCAN_VELOCITY + key] = velocity;
    std::uint8_t* word = p + board::SCAN_KEYS + 4 * (key / 32);
    const std::uint32_t bit = 1u << (key % 32);
    const auto v = load<std::uint32_t>(word);
    store<std::uint32_t>(word, down ? (v | bit) : (v & ~bit));
}

// A live view of the window, not a copy: later setters show through it, and it is valid only while
// the board exists.
std::span<const std::uint8_t> SimBoard::scanBlock() const {
    const std::uint8_t* p = window_[board::PANEL_WINDOW];
    if (!p) return {};
    return {p, board::SCAN_BLOCK_BYTES};
}

// --- Inputs ---

void SimBoard::setAdc(int frame, int channel, std::uint16_t value) {
    if (frame < 0 || frame >= FRAMES_PER_PERIOD || channel < 0 || channel >= board::ADC_CHANNELS)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    store(stagedInput_.data() + board::ADC_FRAMES + 16 * frame + 2 * channel, value);
}

void SimBoard::setAdcAllFrames(int channel, std::uint16_t value) {
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) setAdc(f, channel, value);
}

// Lasts only while no voice cards are attached, since they overwrite both channels of every frame
// at each boundary.
void SimBoard::setCodecInput(int frame, int channel, std::int16_t value) {
    if (frame < 0 || frame >= FRAMES_PER_PERIOD || channel < 0 || channel > 1) return;
    std::lock_guard<std::mutex> lock(mutex_);
    store(stagedInput_.data() + board::CODEC_IN + 4 * frame + 2 * channel, value);
}

void SimBoard::setExternalClock(std::uint32_t status, std::uint32_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    store(stagedInput_.data() + board::CLOCK_STATUS, status);
    store(stagedInput_.data() + board::CLOCK_COUNT, count);
}

void SimBoard::setClockLoopback(bool plugged) {
    // What the clock-detect input reads with and without a plug (about 0.5 and 0 V).
    constexpr std::uint16_t PLUGGED_LEVEL = 32760;
    constexpr int CLOCK_DETECT_CHANNEL = 4;
    // Done before taking mutex_, because setAdc locks it for each frame.
    setAdcAllFrames(CLOCK_DETECT_CHANNEL, plugged ? PLUGGED_LEVEL : 0);
    std::lock_guard<std::mutex> lock(mutex_);
    clockLoopback_ = plugged;
    // Forgets any earlier edge, so the first rising edge after plugging only starts a measurement
    // and stages no count.
    clockOutHigh_ = false;
    framesSinceEdge_ = 0;
    if (plugged) store(stagedInput_.data() + board::CLOCK_STATUS, std::uint32_t{1});
}

// Measures the distance between rising edges of the clock output and stages it as the external
// clock's count. Bit f of the word is the level in frame f; the level and the distance carry over
// from period to period, so a clock slower than one period is measured too.
void SimBoard::loopClockLocked(int completedPhase) {
    constexpr double TICKS_PER_FRAME = 98305000.0 / SAMPLE_RATE;
    const std::uint8_t* control = window_[board::CONTROL_WINDOW];
    if (!control) return;
    const auto word = load<std::uint32_t>(control +
                                          board::HALF_BYTES[board::CONTROL_WINDOW] *
                                              static_cast<std::size_t>(completedPhase) +
                                          board::CLOCK_OUT);
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
        const bool high = (word >> f & 1u) != 0;
        // Zero means no edge seen yet; otherwise this is the frames since the last edge plus one.
        // An edge in frame 0 sets it to 1, and by frame 4 it is 5, so the distance is 5 - 1 = 4
        // frames.
        if (framesSinceEdge_ != 0) ++framesSinceEdge_;
        if (high && !clockOutHigh_) {
            if (framesSinceEdge_ != 0) {
                const auto count = static_cast<std::uint32_t>(
                    static_cast<double>(framesSinceEdge_ - 1) * TICKS_PER_FRAME + 0.5);
                store(stagedInput_.data() + board::CLOCK_COUNT, count);
            }
            framesSinceEdge_ = 1;
        }
        clockOutHigh_ = high;
    }
}

namespace {

// The ADC inputs that CV outputs 1 and 2 reach through each patch.
constexpr std::array<std::array<int, 2>, 3> CV_PATCH_INPUTS = {{{-1, -1}, {3, 5}, {0, 1}}};
constexpr std::array<int, 2> CV_OUT_WORDS = {7, 8};

}  // namespace

void SimBoard::setCvLoopback(CvPatch patch) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clears the inputs the old patch fed, which would otherwise repeat its last levels every
    // period. Setting the same patch again leaves them alone.
    if (cvPatch_ != CvPatch::Unplugged && patch != cvPatch_) {
        for (int channel : CV_PATCH_INPUTS[static_cast<std::size_t>(cvPatch_)])
            for (int f = 0; f < FRAMES_PER_PERIOD; ++f)
                store(stagedInput_.data() + board::ADC_FRAMES + 16 * f + 2 * channel,
                      std::uint16_t{0});
    }
    cvPatch_ = patch;
}

// Converts each output word to a level, applies the input stage and converts back to an input
// word, frame by frame. Word 0 is level +1, becomes 0.974 and is staged as 852; word 65535 is
// level -1, becomes -0.966 and is staged as 64406.
void SimBoard::loopCvLocked(int completedPhase) {
    // The output word runs from +1 (word 0) to -1 (word 65535); an input reads b as
    // 1 - word / 32760. The input stage passes 97 % of the level and adds 0.004.
    constexpr double OUT_HALF = 32767.5;
    constexpr double IN_HALF = 32760.0;
    constexpr double GAIN = 0.97;
    constexpr double OFFSET = 0.004;
    const std::uint8_t* control = window_[board::CONTROL_WINDOW];
    if (!control) return;
    const std::uint8_t* half = control + board::HALF_BYTES[board::CONTROL_WINDOW] *
                                             static_cast<std::size_t>(completedPhase);
    const auto& inputs = CV_PATCH_INPUTS[static_cast<std::size_t>(cvPatch_)];
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
        for (int c = 0; c < 2; ++c) {
            const auto out =
                load<std::uint16_t>(half + board::GLOBAL_FRAMES + board::GLOBAL_FRAME_BYTES * f +
                                    2 * CV_OUT_WORDS[static_cast<std::size_t>(c)]);
            const double level = 1.0 - static_cast<double>(out) / OUT_HALF;
            const double word = IN_HALF * (1.0 - (GAIN * level + OFFSET));
            store(stagedInput_.data() + board::ADC_FRAMES + 16 * f +
                      2 * inputs[static_cast<std::size_t>(c)],
                  static_cast<std::uint16_t>(std::clamp(word + 0.5, 0.0, 65535.0)));
        }
    }
}

// Written straight to the input window, so a new count shows at once instead of at the next
// boundary.
void SimBoard::setOscPeriodCount(int index, std::uint32_t count) {
    std::uint8_t* in = window_[board::INPUT_WINDOW];
    if (!in || index < 0 || index >= board::OSC_PERIOD_COUNT_COUNT) return;
    // The tuner reads the counters from another thread at any time: one aligned word each.
    auto* word = reinterpret_cast<std::uint32_t*>(in + board::OSC_PERIOD_COUNTS) + index;
    std::atomic_ref<std::uint32_t>(*word).store(count, std::memory_order_relaxed);
}

// --- Outputs ---

int SimBoard::outputHalf() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stepped: the engine has just finished the current period. Free running: it is working
    // on the current period, so the completed one is the other half.
    return pacing_ == Pacing::Stepped ? phase_ : phase_ ^ 1;
}

const std::uint8_t* SimBoard::outHalf(int window) const {
    const std::uint8_t* base = window_[window];
    if (!base) return nullptr;
    return base + board::HALF_BYTES[window] * static_cast<std::size_t>(outputHalf());
}

// Like the accessors below, reads the last completed half and returns 0 for an index out of range
// or a missing window, which looks the same as a stored 0. Voices are interleaved within each
// frame.
std::uint16_t SimBoard::voiceWord(int frame, int voice, int word) const {
    const std::uint8_t* h = outHalf(board::VOICE_WINDOW);
    if (!h || frame < 0 || frame >= FRAMES_PER_PERIOD || voice < 0 || voice >= ENGINE_VOICES ||
        word < 0 || word >= board::VOICE_FRAME_WORDS)
        return 0;
    return load<std::uint16_t>(h + (frame * ENGINE_VOICES + voice) * board::VOICE_FRAME_BYTES +
                               2 * word);
}

std::uint16_t SimBoard::globalWord(int frame, int word) const {
    const std::uint8_t* h = outHalf(board::CONTROL_WINDOW);
    if (!h || frame < 0 || frame >= FRAMES_PER_PERIOD || word < 0 ||
        word >= board::GLOBAL_FRAME_WORDS)
        return 0;
    return load<std::uint16_t>(h + board::GLOBAL_FRAMES + board::GLOBAL_FRAME_BYTES * frame +
                               2 * word);
}

std::uint32_t SimBoard::controlWord(int word) const {
    const std::uint8_t* h = outHalf(board::CONTROL_WINDOW);
    if (!h || word < 0 || word >= board::CONTROL_BLOCK_WORDS) return 0;
    return load<std::uint32_t>(h + board::CONTROL_BLOCK + 4 * word);
}

std::uint8_t SimBoard::controlByte() const {
    const std::uint8_t* h = outHalf(board::CONTROL_WINDOW);
    return h ? h[board::CONTROL_BLOCK + board::CONTROL_BYTE] : 0;
}

std::uint8_t SimBoard::ledLevel(int led) const {
    const std::uint8_t* h = outHalf(board::CONTROL_WINDOW);
    if (!h || led < 0 || led >= board::LED_COUNT) return 0;
    return h[board::LED_LEVELS + led];
}

// Samples are 2 bytes with the two channels side by side: frame 2, channel 1 is 10 bytes into its
// bank.
std::int16_t SimBoard::codecOutput(int bank, int frame, int channel) const {
    const std::uint8_t* h = outHalf(board::CONTROL_WINDOW);
    if (!h || bank < 0 || bank > 1 || frame < 0 || frame >= FRAMES_PER_PERIOD || channel < 0 ||
        channel > 1)
        return 0;
    const std::size_t base = bank == 0 ? board::CODEC_OUT_A : board::CODEC_OUT_B;
    return load<std::int16_t>(h + base + 4 * frame + 2 * channel);
}

std::uint32_t SimBoard::auxWord(int word) const {
    const std::uint8_t* h = outHalf(board::CONTROL_WINDOW);
    if (!h || word < 0 || word >= board::AUX_WORD_COUNT) return 0;
    return load<std::uint32_t>(h + board::AUX_WORDS + 4 * word);
}

std::uint32_t SimBoard::clockOutWord() const {
    const std::uint8_t* h = outHalf(board::CONTROL_WINDOW);
    return h ? load<std::uint32_t>(h + board::CLOCK_OUT) : 0;
}

// The whole window with both halves, writable and live; access through it takes no lock. Empty for
// a bad index or a window that failed to map.
std::span<std::uint8_t> SimBoard::windowBytes(int window) {
    if (window < 0 || window >= 4 || !window_[window]) return {};
    return {window_[window], board::WINDOW_BYTES[window]};
}

}  // namespace platform
