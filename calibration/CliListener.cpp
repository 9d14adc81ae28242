/*
 * Takes commands off the listener's socket on one thread and dispatches each through a table that
 * ties its code to an argument rule and a member function. openSocket() must come before start(),
 * because the thread polls the socket it made; stop() wakes the thread through an eventfd and
 * joins it. run() calls the handlers one after the other, so a selection made by command 0 or 1
 * holds for the commands that follow. A command that fits no rule is dropped and the loop goes on.
 */
#include "calibration/CliListener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>

#include "calibration/V9Tuner.h"
#include "contracts/PortTable.h"
#include "engine/PylonSoundengine.h"
#include "engine/RtChannels.h"
#include "platform/Threads.h"

namespace {

using L = CliListener;
using Kind = CliListener::ArgKind;
constexpr L::ArgRange ANY{};
constexpr L::ArgRange TIMBRE_CHOICES{0, 2};
// The mod-map handlers index their arrays with the stored selection without a check of their own,
// so this range is what keeps the index in bounds.
constexpr L::ArgRange SLOT_INDEXES{0, 15};
// selectIndex() masks the argument with 0xff; without this range 256 would wrap to 0 and select
// the first entry instead of being refused.
constexpr L::ArgRange INDEX_BYTE{0, 255};
constexpr L::ArgRange NOTE_NUMBERS{0, 127};

}  // namespace

// Every code the listener carries out, with what its arguments may be. Codes not here (4, 11,
// 23-25, above 49, negative) are ignored. 32 and 47 check their arguments themselves: out of
// range they still enter the test mode.
const CliListener::Rule CliListener::COMMANDS[] = {
    {0, Kind::Int, TIMBRE_CHOICES, ANY, &L::selectTimbre},
    {1, Kind::Int, SLOT_INDEXES, ANY, &L::selectElement},
    {2, Kind::Int, INDEX_BYTE, ANY, &L::setModMapSource},
    {3, Kind::Int, INDEX_BYTE, ANY, &L::setModMapController},
    {5, Kind::Int, INDEX_BYTE, ANY, &L::setModMapFunction},
    {6, Kind::Int, INDEX_BYTE, ANY, &L::setModMapFunctionDest},
    {7, Kind::Int, INDEX_BYTE, ANY, &L::setModMapDest},
    {8, Kind::Float, ANY, ANY, &L::setModMapFunctionDepth},
    {9, Kind::Float, ANY, ANY, &L::setModMapControllerAmount},
    {10, Kind::Float, ANY, ANY, &L::setModMapFunctionParameter},
    {12, Kind::Int, ANY, ANY, &L::setVoiceCountA},
    {13, Kind::Int, ANY, ANY, &L::setVoiceCountB},
    {14, Kind::Int, NOTE_NUMBERS, ANY, &L::setSplitPoint},
    {15, Kind::Float, ANY, ANY, &L::setVcaEnvelopeAmount},
    {16, Kind::Int, ANY, ANY, &L::setPanSpreadRandomize},
    {17, Kind::Int, ANY, ANY, &L::setPanSpreadFixedVoice},
    {18, Kind::Int, ANY, ANY, &L::setLfoPhaseSpread},
    {19, Kind::Int, ANY, ANY, &L::startTuning},
    {20, Kind::Int, ANY, ANY, &L::runTuningReport},
    {21, Kind::Int, ANY, ANY, &L::printAdcInputs},
    {22, Kind::Int, ANY, ANY, &L::startAutoCalibration},
    {26, Kind::Int, ANY, ANY, &L::capturePotMin},
    {27, Kind::Int, ANY, ANY, &L::capturePotMid},
    {28, Kind::Int, ANY, ANY, &L::capturePotMax},
    {29, Kind::Int, ANY, ANY, &L::saveCalFile},
    {30, Kind::Int, ANY, ANY, &L::clearPanelRunning},
    {31, Kind::Int, ANY, ANY, &L::setPanelRunning},
    {32, Kind::Int, ANY, ANY, &L::voiceSlotTest},
    {33, Kind::Int, ANY, ANY, &L::enterTestModeOnly},
    {34, Kind::Int, ANY, ANY, &L::codecTest},
    {35, Kind::Int, ANY, ANY, &L::cvInputTest},
    {36, Kind::Int, ANY, ANY, &L::midiLoopbackTest},
    {37, Kind::Int, ANY, ANY, &L::inputCheck},
    {38, Kind::Int, ANY, ANY, &L::clockLoopbackTest},
    {39, Kind::Int, ANY, ANY, &L::inputCheck},
    {40, Kind::Int, ANY, ANY, &L::inputCheck},
    {41, Kind::Int, ANY, ANY, &L::inputCheck},
    {42, Kind::Int, ANY, ANY, &L::inputCheck},
    {43, Kind::Int, ANY, ANY, &L::announceTest},
    {44, Kind::Int, ANY, ANY, &L::announceTest},
    {45, Kind::Int, ANY, ANY, &L::trimDacTest},
    {46, Kind::Int, ANY, ANY, &L::oscillatorTest},
    {47, Kind::Int, ANY, ANY, &L::voiceBankTest},
    {48, Kind::Int, ANY, ANY, &L::enterTestModeOnly},
    {49, Kind::Int, ANY, ANY, &L::exitTestMode},
};

namespace {

// A float argument has to be finite and its integer range is not looked at: bits 0x7f800000 are
// infinity and are refused. Integer bounds are inclusive, so command 0 takes 2 and refuses 3.
bool argumentsFit(const L::Rule& rule, const CliCommand& c) {
    if (rule.kind == Kind::Float && !std::isfinite(floatArgument(c))) return false;
    if (rule.kind == Kind::Int && !rule.first.contains(c.argument)) return false;
    return rule.second.contains(c.argument2);
}

}  // namespace

std::span<const CliListener::Rule> CliListener::commandTable() {
    return COMMANDS;
}

CliListener::CliListener(PylonSoundengine& engine, PanelState& panel, V9Tuner* tuner,
                         calibration::Calibrator* calibrator)
    : engine_(engine), panel_(panel), tuner_(tuner), calibrator_(calibrator) {}

CliListener::~CliListener() {
    // The thread has to be gone before the socket it polls is closed.
    stop();
    if (socket_ >= 0) platform::rtClose(socket_);
}

void CliListener::openSocket() {
    socket_ = createXddpSocket(CLI_PORT, static_cast<int>(CLI_POOL_BYTES));
}

void CliListener::start() {
    if (started_) return;
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    // Cleared before the thread exists, so a listener started again after a stop does not quit at
    // once.
    stopping_.store(false);
    thread_ = platform::startThread({"cli_listener", SCHED_OTHER, 0, 0}, &threadEntry, this);
    started_ = true;
}

void CliListener::stop() {
    if (!started_) return;
    // A report the listener waits for would hold the shutdown for its whole length.
    if (tuner_ != nullptr) tuner_->requestStop();
    // Set before the wake-up, so a thread busy with queued commands leaves after the current one.
    // Nothing reads the eventfd, so it stays readable and a poll that begins after the write still
    // returns.
    stopping_.store(true);
    const std::uint64_t one = 1;
    (void)!write(stopFd_, &one, sizeof one);
    pthread_join(thread_, nullptr);
    // Closed only after the join, since the thread may be polling it until then.
    close(stopFd_);
    stopFd_ = -1;
    started_ = false;
}

void* CliListener::threadEntry(void* self) {
    platform::nameThisThread("cli-listener-sother");
    static_cast<CliListener*>(self)->run();
    return nullptr;
}

void CliListener::run() {
    // Waits on the port and on the stop request together, so the shutdown never hangs here.
    pollfd fds[2] = {{socket_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        // An interrupted poll leaves nothing usable in revents, so the wait simply starts again.
        if (poll(fds, 2, -1) < 0) continue;
        // The stop is looked at before the port: with both ready, no further command is taken.
        if (fds[1].revents != 0) return;
        CliCommand command;
        while (!stopping_.load() && receiveRtMessage(socket_, command)) handle(command);
        if (stopping_.load()) return;
    }
}

// False covers an unknown code, an argument out of range and a handler that refused; run() ignores
// the difference.
bool CliListener::handle(const CliCommand& command) {
    for (const Rule& rule : COMMANDS) {
        if (rule.code != command.code) continue;
        return argumentsFit(rule, command) && (this->*rule.handler)(command);
    }
    return false;
}
