// The factory tests that set up the engine's test state: voice routings per slot or per bank,
// the codec and CV-input paths, the MIDI loopback and the clock loopback with its verdict.
#include <cstdio>
#include <cstring>

#include "calibration/CliListener.h"
#include "calibration/ClockLoopback.h"
#include "calibration/VoiceTestRouting.h"
#include "engine/PylonSoundengine.h"
#include "platform/Clock.h"

namespace {

// The output levels a test sets (output slews 2 to 7: dry, main gain and level, headphone gain
// and level, delay return), after the reset's silent ones.
constexpr TestLevels VOICE_TEST_LEVELS = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
// The codec tests hear the digital audio words through the return path on every output.
constexpr TestLevels CODEC_TEST_LEVELS = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

const char* HARD_SYNC_ROUTING = "mod-hardsync";
const char* HARD_SYNC_BANK_ROUTING = "mod-hardsync-vca2-v0";

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Tone A as a pulse driving the third gate bits, for the hard-sync routings.
void hardSyncGate(TestState& t) {
    t.toneWaveform_[0].store(Orvo::BaseLFO::PULSE);
    t.gateTest_.store(1);
}

}  // namespace

bool CliListener::voiceSlotTest(const CliCommand& c) {
    enterTestMode();
    const VoiceTestRouting* routing = vxTestRouting(c.argument2);
    if (c.argument < 0 || c.argument >= ENGINE_VOICES || routing == nullptr) return true;
    ServiceState& s = engine_.service_;
    s.testState_.setLevels(VOICE_TEST_LEVELS);
    s.testRoutings_[static_cast<std::size_t>(c.argument)].store(routing);
    if (std::strcmp(routing->name, HARD_SYNC_ROUTING) == 0) hardSyncGate(s.testState_);
    std::printf("Setting VX slot %d test to %s...\n", c.argument + 1, routing->name);
    std::fflush(stdout);
    return true;
}

bool CliListener::codecTest(const CliCommand& c) {
    enterTestMode();
    ServiceState& s = engine_.service_;
    s.testState_.setLevels(CODEC_TEST_LEVELS);
    if (c.argument != 0) {
        say("Setting up for codec output test...");
        s.testState_.outputSource_.store(TEST_OUTPUT_TONES);
    } else {
        say("Setting up for codec input test...");
        s.testRoutings_[0].store(&voiceTestRoutings[CODEC_TEST_ROUTING]);
        s.testState_.outputSource_.store(TEST_OUTPUT_INPUT_BOTH);
    }
    return true;
}

bool CliListener::cvInputTest(const CliCommand&) {
    enterTestMode();
    engine_.service_.testState_.outputSource_.store(TEST_OUTPUT_CV_INPUTS);
    return true;
}

bool CliListener::midiLoopbackTest(const CliCommand&) {
    enterTestMode();
    say("Setting up for MIDI loopback test...");
    ServiceState& s = engine_.service_;
    // Flag first: the reset that ends the test puts the subscriptions back when it sees it.
    s.testState_.midiLoopbackActive_.store(1);
    if (s.breakMidiLoopback_) s.breakMidiLoopback_();
    return true;
}

bool CliListener::clockLoopbackTest(const CliCommand&) {
    enterTestMode();
    say("Setting up for clock-loopback test...");
    engine_.startClockLoopback(calibration::CLOCK_LOOPBACK_HZ);
    platform::sleepFor(std::chrono::seconds(1));
    const bool pass =
        calibration::judgeClockLoopback(engine_.clockInPeriodCount(), engine_.clockDetectVolts()) ==
        calibration::ClockLoopback::Pass;
    std::printf("\nclock-loopback: %s\n", pass ? "pass" : "fail");
    std::fflush(stdout);
    return true;
}

bool CliListener::voiceBankTest(const CliCommand& c) {
    enterTestMode();
    ServiceState& s = engine_.service_;
    s.testState_.outputSource_.store(TEST_OUTPUT_INPUT_SECOND);
    const int bank = c.argument;
    if (bank < 0 || bank > 1 || vxMultiRouting(0, c.argument2) == nullptr) return true;
    s.testState_.setLevels(VOICE_TEST_LEVELS);
    for (int k = 0; k < VX_MULTI_SLOTS; ++k) {
        const VoiceTestRouting* routing = vxMultiRouting(k, c.argument2);
        if (routing == nullptr) continue;
        s.testRoutings_[static_cast<std::size_t>(VX_MULTI_SLOTS * bank + k)].store(routing);
        if (k == 0 && std::strcmp(routing->name, HARD_SYNC_BANK_ROUTING) == 0)
            hardSyncGate(s.testState_);
        std::printf("Setting vx-multi bank %d slot %d test to %s...\n", bank + 1, k, routing->name);
    }
    std::fflush(stdout);
    return true;
}
