// The simulated board behind the platform driver: its four windows, the period counter, the
// requests and the resynchronisation protocol, with two pacings and named test access.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "contracts/BoardLayout.h"

namespace platform {

class SimVoiceCards;

enum class Pacing {
    Stepped,      // a period passes only when a test releases it
    FreeRunning,  // a period every millisecond, from start() to stop()
};

struct DriverRequest {
    unsigned long request = 0;
    bool hasArgument = false;
    std::int32_t value = 0;  // the argument (0x51, 0x54) or the value returned (0x53)
};

// One board per process at a time: constructing one installs it behind the driver calls.
// Destroy it only after the threads that read from it have stopped.
//
// Threads: the engine thread calls drvRead/drvIoctl; the test thread (or the pacer of the
// free-running board) makes the periods and uses the test access. Panel setters write the panel
// window at once; input setters write a staged input half that each period boundary copies into
// the input half the engine reads in that period. Output accessors read the halves that the
// engine wrote in the last completed period; with stepped pacing they are stable until the next
// release, with free running they race with the hardware as on the board.
class SimBoard {
  public:
    explicit SimBoard(Pacing pacing = Pacing::Stepped);
    ~SimBoard();
    SimBoard(const SimBoard&) = delete;
    SimBoard& operator=(const SimBoard&) = delete;

    static SimBoard* current();

    // --- Pacing ---
    // Stepped: releases n periods, one at a time; each returns once the reader has taken the
    // period, is back in its next read, and every hand-off is idle. False on time-out (no
    // reader, or one that does not come back).
    bool releasePeriods(int n, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Free running: starts and stops the 1 ms pacer thread.
    void start();
    void stop();
    // Counter of the last period; the next one is one more unless set here.
    std::uint32_t counter() const;
    void setNextCounter(std::uint32_t value);
    std::uint64_t periodsReleased() const;
    // Reads completed (each returns one period's counter).
    std::uint64_t readsCompleted() const;

    // --- Resynchronisation ---
    // What the next resynchronisation reports: buffer state s (request 0x53) and the logic
    // state word w (input window + 0x6e0). Default s = 1, w = 1. The board lines its halves
    // up with the choice the engine makes from them.
    void scriptResync(std::int32_t bufferState, std::uint32_t stateWord);
    void setLogicBuild(std::uint32_t build);
    // Requests issued so far, oldest first (the last 256 are kept).
    std::vector<DriverRequest> requests() const;
    void clearRequests();
    // Last value of request 0x51 / 0x54 (-1 before the first).
    int outputsRunning() const;
    int codecRunning() const;

    // --- Failures ---
    void setDriverPresent(bool present);
    void setWindowPresent(int window, bool present);

    // --- Panel scan block (written at once) ---
    void setAnalog(int channel, std::uint16_t value);
    void setPitchWheel(std::uint16_t value) { setAnalog(board::PITCH_WHEEL_CHANNEL, value); }
    void setModWheel(std::uint16_t value) { setAnalog(board::MOD_WHEEL_CHANNEL, value); }
    void setSwitch(int sw, bool down);
    void setEncoder(std::uint16_t count);
    void setPanelStatus(std::uint8_t status);
    void setPanelVersion(std::uint8_t version);
    // Key down or up with its strike or release velocity.
    void setKey(int key, bool down, std::uint8_t velocity);
    std::span<const std::uint8_t> scanBlock() const;

    // --- Inputs (staged, taken over at the next period boundary) ---
    void setAdc(int frame, int channel, std::uint16_t value);
    void setAdcAllFrames(int channel, std::uint16_t value);
    void setCodecInput(int frame, int channel, std::int16_t value);
    void setExternalClock(std::uint32_t status, std::uint32_t count);
    // A cable from the clock output to the clock input: the clock-detect input reads a plugged
    // level and, at every period boundary, each rising edge of the clock output's frame bits
    // after the first sets the clock input's period count to the frames since the one before
    // (in ticks of the 98.305 MHz counter). Unplugging leaves the last count and reads no level.
    void setClockLoopback(bool plugged);
    // Cables from CV outputs 1 and 2 (global frame words 7 and 8) to two ADC inputs: the CV
    // inputs 1 and 2, or the sustain and expression inputs. At every period boundary each
    // frame's output word of the period just completed becomes that frame's reading of the
    // patched input, through an input stage with a small gain and offset error of its own, so a
    // patched input never reads a rail exactly. Unplugging gives the inputs back their start
    // word (0).
    enum class CvPatch { Unplugged, CvInputs, PedalInputs };
    void setCvLoopback(CvPatch patch);
    // Written at once (outside the halves, see BoardLayout.h).
    void setOscPeriodCount(int index, std::uint32_t count);

    // --- Voice cards ---
    // Attaches simulated voice cards (nullptr detaches; they must outlive the attachment). At
    // every period boundary each card takes the engine's outputs of the period just completed
    // and its trim DAC codes from the simulated I2C bus; the sum of the samples of the voices
    // with bit v of control-block byte 18 set and a VCA word (24, 25) open becomes the next
    // period's codec input on both channels, and the oscillator period counters and the temperature
    // sensor follow the cards.
    void attachVoiceCards(SimVoiceCards* cards);

    // --- Outputs of the last completed period ---
    std::uint16_t voiceWord(int frame, int voice, int word) const;
    std::uint16_t globalWord(int frame, int word) const;
    std::uint32_t controlWord(int word) const;
    std::uint8_t controlByte() const;
    std::uint8_t ledLevel(int led) const;
    std::int16_t codecOutput(int bank, int frame, int channel) const;  // bank 0 = A, 1 = B
    std::uint32_t auxWord(int word) const;
    std::uint32_t clockOutWord() const;
    // Which half (0 or 1) of the output windows those accessors read.
    int outputHalf() const;

    // Raw window bytes, for layouts the named access does not cover.
    std::span<std::uint8_t> windowBytes(int window);

    // --- Used by the driver calls ---
    int openDriver();
    int openWindow(int window, int flags);  // flags: O_RDONLY, O_WRONLY or O_RDWR
    bool isDriverFd(int fd) const;          // takes the board's lock
    ssize_t read(int fd, void* buf, std::size_t n);
    int ioctl(unsigned long request, int* arg);
    void cancelReads(int fd);
    void closeDriverFd(int fd);

  private:
    void boundaryLocked();
    void pacerLoop();
    void recordLocked(unsigned long request, bool hasArg, std::int32_t value);
    std::uint8_t* inputHalfForPhase(int phase);
    const std::uint8_t* outHalf(int window) const;
    void putInputWordsLocked();
    void feedVoiceCardsLocked(int completedPhase);
    void loopClockLocked(int completedPhase);
    void loopCvLocked(int completedPhase);
    bool isDriverFdLocked(int fd) const;

    const Pacing pacing_;
    std::array<int, 4> memfd_{-1, -1, -1, -1};
    std::array<std::uint8_t*, 4> window_{};  // the board's own read-write mappings
    std::array<bool, 4> windowPresent_{true, true, true, true};
    std::array<std::uint8_t, 0x400> stagedInput_{};  // test thread, under mutex_

    mutable std::mutex mutex_;
    std::condition_variable cond_;
    bool driverPresent_ = true;
    std::vector<int> driverFds_;     // open driver descriptors
    std::vector<int> cancelledFds_;  // descriptors whose reads are cancelled
    std::uint64_t boundarySeq_ = 0;  // periods made so far
    std::uint64_t seenSeq_ = 0;      // the last period the reader took
    std::uint64_t readsCompleted_ = 0;
    bool readerWaiting_ = false;
    std::uint32_t counter_ = 0;
    std::uint32_t nextCounter_ = board::FIRST_COUNTER;
    int phase_ = 0;  // 0: the engine writes output half 0 and reads input half 1 this period
    bool resyncPending_ = false;
    std::int32_t scriptedState_ = 1;
    std::uint32_t scriptedWord_ = 1;
    std::int32_t bufferState_ = 1;
    std::uint32_t stateWord_ = 1;
    std::uint32_t logicBuild_ = 0x20240101;
    int outputsRunning_ = -1;
    int codecRunning_ = -1;
    static constexpr std::size_t REQUEST_LOG = 256;
    std::array<DriverRequest, REQUEST_LOG> requestLog_{};  // ring; the engine thread appends
    std::uint64_t requestCount_ = 0;

    SimVoiceCards* cards_ = nullptr;  // under mutex_
    // The clock loopback cable, under mutex_: frames since the last rising edge (0: none yet).
    bool clockLoopback_ = false;
    bool clockOutHigh_ = false;
    std::uint64_t framesSinceEdge_ = 0;
    CvPatch cvPatch_ = CvPatch::Unplugged;  // under mutex_

    std::atomic<bool> pacerRunning_{false};
    std::thread pacer_;
};

}  // namespace platform
