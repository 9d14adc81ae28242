// The diagnostic listener: factory-test commands read from port 1 on a thread of their own,
// checked against the command table and carried out one after the other; verdicts and reports
// go to standard output.
#pragma once

#include <pthread.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>
#include <span>

#include "contracts/EngineMessages.h"

class BaseIncDec;
class BaseKnob;
class BaseToggle;
class PanelState;
class PylonSoundengine;
class V9Tuner;
namespace calibration {
class Calibrator;
}

// Commands 8, 9, 10 and 15 carry a float in the argument's 32 bits.
inline float floatArgument(const CliCommand& c) {
    return std::bit_cast<float>(c.argument);
}

class CliListener {
  public:
    CliListener(PylonSoundengine& engine, PanelState& panel, V9Tuner* tuner = nullptr,
                calibration::Calibrator* calibrator = nullptr);
    virtual ~CliListener();
    CliListener(const CliListener&) = delete;
    CliListener& operator=(const CliListener&) = delete;

    // Creates the socket of port 1 with its 16 KiB pool; a failure ends the process. The port
    // keeps only 12-byte datagrams from the socket owner's user id (platform/RtPort.h).
    void openSocket();
    // Starts "cli-listener-sother" (ordinary, CPU 0).
    void start();
    // Ends the thread's wait and joins it; safe to call twice.
    void stop();

    // Carries out one command when its code is in the table and its arguments are within the
    // table's ranges; anything else changes nothing. True when it was carried out.
    bool handle(const CliCommand& command);

    // Written by commands 0 and 1, read by the commands that act on a timbre or mod-map slot.
    std::int32_t selectedTimbre_ = 0;
    std::int32_t selectedElement_ = 0;
    int socket_ = -1;
    pthread_t thread_{};

    using Handler = bool (CliListener::*)(const CliCommand&);
    // What a command's integer argument may be; a float argument must be a finite number.
    struct ArgRange {
        std::int32_t min = std::numeric_limits<std::int32_t>::min();
        std::int32_t max = std::numeric_limits<std::int32_t>::max();
        bool contains(std::int32_t v) const { return v >= min && v <= max; }
    };
    enum class ArgKind : std::uint8_t { Int, Float };
    struct Rule {
        std::int32_t code;
        ArgKind kind;
        ArgRange first;
        ArgRange second;
        Handler handler;
    };
    static std::span<const Rule> commandTable();

  private:
    static const Rule COMMANDS[];
    static void* threadEntry(void* self);
    void run();

    // Element and engine commands (CliElementCommands.cpp).
    bool selectTimbre(const CliCommand& c);
    bool selectElement(const CliCommand& c);
    bool setModMapSource(const CliCommand& c);
    bool setModMapController(const CliCommand& c);
    bool setModMapFunction(const CliCommand& c);
    bool setModMapFunctionDest(const CliCommand& c);
    bool setModMapDest(const CliCommand& c);
    bool setModMapFunctionDepth(const CliCommand& c);
    bool setModMapControllerAmount(const CliCommand& c);
    bool setModMapFunctionParameter(const CliCommand& c);
    bool setVoiceCountA(const CliCommand& c);
    bool setVoiceCountB(const CliCommand& c);
    bool setSplitPoint(const CliCommand& c);
    bool setVcaEnvelopeAmount(const CliCommand& c);
    bool setPanSpreadRandomize(const CliCommand& c);
    bool setPanSpreadFixedVoice(const CliCommand& c);
    bool setLfoPhaseSpread(const CliCommand& c);
    bool capturePotMin(const CliCommand& c);
    bool capturePotMid(const CliCommand& c);
    bool capturePotMax(const CliCommand& c);
    bool saveCalFile(const CliCommand& c);
    bool clearPanelRunning(const CliCommand& c);
    bool setPanelRunning(const CliCommand& c);
    bool selectIndex(BaseIncDec& element, std::int32_t argument);
    bool setUnits(BaseKnob& knob, float units);
    bool setToggle(BaseToggle& toggle, std::int32_t argument);

    // Tuning and calibration commands (CliTuningCommands.cpp).
    bool startTuning(const CliCommand& c);
    bool runTuningReport(const CliCommand& c);
    bool startAutoCalibration(const CliCommand& c);

    // Test-mode commands (CliTestCommands.cpp).
    bool printAdcInputs(const CliCommand& c);
    bool enterTestModeOnly(const CliCommand& c);
    // The boot-switch tests: test mode and their set-up line.
    bool announceTest(const CliCommand& c);
    // The pedal and clock-detect checks of the input table, with their verdicts.
    bool inputCheck(const CliCommand& c);
    bool trimDacTest(const CliCommand& c);
    bool oscillatorTest(const CliCommand& c);
    bool exitTestMode(const CliCommand& c);
    // The tests that set up the engine's test state (CliTestSetups.cpp).
    bool voiceSlotTest(const CliCommand& c);
    bool codecTest(const CliCommand& c);
    bool cvInputTest(const CliCommand& c);
    bool midiLoopbackTest(const CliCommand& c);
    bool clockLoopbackTest(const CliCommand& c);
    bool voiceBankTest(const CliCommand& c);
    // The engine in its test mode with its test state reset.
    void enterTestMode();
    void printVerdict(const char* name, bool pass);

    PylonSoundengine& engine_;
    PanelState& panel_;
    V9Tuner* tuner_;                       // null: the tuning commands are not available
    calibration::Calibrator* calibrator_;  // null: command 22 is not available
    int stopFd_ = -1;                      // eventfd written by stop(), polled beside the socket
    // Looked at between two commands: a stop waits for the running one only, not the backlog.
    std::atomic<bool> stopping_{false};
    bool started_ = false;
};
