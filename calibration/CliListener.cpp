#include "calibration/CliListener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "contracts/PortTable.h"
#include "engine/PylonSoundengine.h"
#include "engine/RtChannels.h"
#include "platform/Threads.h"

namespace {
constexpr int VOICES = 8;
}  // namespace

// The commands carried out so far; every other code is ignored.
const CliListener::Entry CliListener::COMMANDS[] = {
    {0, &CliListener::selectTimbre},     {1, &CliListener::selectElement},
    {12, &CliListener::setVoiceCountA},  {13, &CliListener::setVoiceCountB},
    {21, &CliListener::printAdcInputs},  {30, &CliListener::clearPanelRunning},
    {31, &CliListener::setPanelRunning},
};

CliListener::CliListener(PylonSoundengine& engine, PanelState& panel)
    : engine_(engine), panel_(panel) {}

CliListener::~CliListener() {
    stop();
    if (socket_ >= 0) platform::rtClose(socket_);
}

void CliListener::openSocket() {
    socket_ = createXddpSocket(CLI_PORT, static_cast<int>(CLI_POOL_BYTES));
}

void CliListener::start() {
    if (started_) return;
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    thread_ = platform::startThread({"cli_listener", SCHED_OTHER, 0, 0}, &threadEntry, this);
    started_ = true;
}

void CliListener::stop() {
    if (!started_) return;
    const std::uint64_t one = 1;
    (void)!write(stopFd_, &one, sizeof one);
    pthread_join(thread_, nullptr);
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
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) return;
        CliCommand command;
        while (receiveRtMessage(socket_, command)) handle(command);
    }
}

void CliListener::handle(const CliCommand& command) {
    for (const Entry& entry : COMMANDS) {
        if (entry.code == command.code) {
            (this->*entry.handler)(command);
            return;
        }
    }
}

void CliListener::selectTimbre(const CliCommand& c) {
    selectedTimbre_ = c.argument;
}

void CliListener::selectElement(const CliCommand& c) {
    selectedElement_ = c.argument;
}

void CliListener::setVoiceCountA(const CliCommand& c) {
    const int a = std::clamp(c.argument, 0, VOICES);
    engine_.setVoiceSplit(a, std::min(engine_.publishedVoiceCounts().b, VOICES - a));
}

void CliListener::setVoiceCountB(const CliCommand& c) {
    const int b = std::clamp(c.argument, 0, VOICES);
    engine_.setVoiceSplit(std::min(engine_.publishedVoiceCounts().a, VOICES - b), b);
}

void CliListener::printAdcInputs(const CliCommand&) {
    const HardwareInputFrame f = engine_.inputs_.publishedFrame();
    std::printf(
        "********  External ADC Inputs  ********\n"
        "  * Sustain       = %.3fV\n"
        "  * Expression    = %.3fV\n"
        "  * Noise 1       = %.3fV\n"
        "  * CVin1         = %.3fV\n"
        "  * Clock Detect  = %.3fV\n"
        "  * CVin2         = %.3fV\n"
        "  * Noise 2       = %.3fV\n"
        "  * AfterPressure = %.3fV\n"
        "***************************************\n",
        static_cast<double>(f.sustain), static_cast<double>(f.expression),
        static_cast<double>(f.noise1), static_cast<double>(f.cvIn1),
        static_cast<double>(f.clockDetect), static_cast<double>(f.cvIn2),
        static_cast<double>(f.noise2), static_cast<double>(f.afterPressure));
    std::fflush(stdout);
}

void CliListener::clearPanelRunning(const CliCommand&) {
    engine_.output_.clearControlBits(OutputStage::PANEL_RUNNING);
}

void CliListener::setPanelRunning(const CliCommand&) {
    engine_.output_.setControlBits(OutputStage::PANEL_RUNNING);
}
