// The diagnostic commands of the factory tests: test mode, the input checks with their
// verdicts, the trim DAC and oscillator checks and the ADC report, printed on standard output.
#include <chrono>
#include <cstdio>

#include "calibration/CliListener.h"
#include "calibration/OscFrequencies.h"
#include "engine/PylonSoundengine.h"
#include "engine/VoiceDac.h"
#include "platform/Clock.h"

namespace {

// The input checks: each passes when its input reads below (or above) a voltage.
struct InputCheck {
    std::int32_t code;
    const char* name;
    // A pointer to member, so one handler can read whichever input the row names.
    float HardwareInputFrame::*input;
    bool below;
    float volts;
};
// Both comparisons are strict. Codes 39 and 40 share 0.35 V, so a reading of 0.2 V passes only 40
// and exactly 0.35 V passes neither. Between 0.15 V and 0.85 V the expression input fails both 41
// and 42.
constexpr InputCheck INPUT_CHECKS[] = {
    {37, "clock-no-loopback", &HardwareInputFrame::clockDetect, true, 0.3f},
    {39, "sustain-open", &HardwareInputFrame::sustain, false, 0.35f},
    {40, "sustain-closed", &HardwareInputFrame::sustain, true, 0.35f},
    {41, "expr-low", &HardwareInputFrame::expression, true, 0.15f},
    {42, "expr-high", &HardwareInputFrame::expression, false, 0.85f},
};

struct FrequencyLimits {
    // Used as printf formats: this one must take two doubles, low then high, and lineFormat a
    // double followed by a string.
    const char* limitFormat;
    const char* lineFormat;
    float low;
    float high;
};
// OSC1, OSC2, mod oscillator with the test routing's notes.
constexpr FrequencyLimits OSC_LIMITS[] = {
    {"  %fHz  <  osc1  <  %fHz\n", "    osc1 = %fHz : %s \n", 200.0f, 600.0f},
    {"  %fHz  <  osc2  <  %fHz\n", "    osc2 = %fHz : %s \n", 400.0f, 1000.0f},
    {"   %fHz  <  mod   <  %fHz\n", "    mod  =  %fHz : %s \n", 40.0f, 150.0f},
};

// Blocks the listener thread, so queued commands, and a stop() that joins it, wait out the second.
void settleOneSecond() {
    platform::sleepFor(std::chrono::seconds(1));
}

const char* verdict(bool pass) {
    return pass ? "pass" : "fail";
}

}  // namespace

void CliListener::enterTestMode() {
    // The mode is requested only when the engine is not already in it, while the reset below runs
    // for every test.
    if (engine_.voiceMode() != VoiceModes::Test) engine_.setVoiceMode(VoiceModes::Test);
    // Each test starts from the reset state, so tests do not combine.
    engine_.resetTestState();
}

// The flush pushes the verdict out at once even when standard output is a pipe and therefore
// buffered.
void CliListener::printVerdict(const char* name, bool pass) {
    std::printf("Setting up for %s test...\n\n%s: %s\n", name, name, verdict(pass));
    std::fflush(stdout);
}

bool CliListener::enterTestModeOnly(const CliCommand&) {
    enterTestMode();
    return true;
}

bool CliListener::announceTest(const CliCommand& c) {
    enterTestMode();
    std::printf("Setting up for %s test...\n", c.code == 43 ? "boot-sw-low" : "boot-sw-high");
    std::fflush(stdout);
    return true;
}

// Serves five codes, told apart by their row in INPUT_CHECKS. True means the check was carried
// out, whatever its verdict: a failing voltage is reported only in the printed line.
bool CliListener::inputCheck(const CliCommand& c) {
    for (const InputCheck& check : INPUT_CHECKS) {
        if (check.code != c.code) continue;
        enterTestMode();
        const float volts = engine_.inputs_.publishedFrame().*check.input;
        printVerdict(check.name, check.below ? volts < check.volts : volts > check.volts);
        return true;
    }
    // Reached when a code is routed here in the command table without a row in INPUT_CHECKS; the
    // two tables have to be kept in step.
    return false;
}

// The verdict is the result of initialising each voice's DAC anew, 0 counting as a pass. A failing
// voice does not end the loop, so every voice gets its line.
bool CliListener::trimDacTest(const CliCommand&) {
    enterTestMode();
    std::printf("Setting up for vx-cal-dacs test...\n");
    std::fflush(stdout);
    settleOneSecond();
    std::printf("\n");
    for (int v = 0; v < ENGINE_VOICES; ++v)
        std::printf("vx%d calibration DAC: %s\n", v, verdict(initVoiceDac(v) == 0));
    std::fflush(stdout);
    return true;
}

bool CliListener::oscillatorTest(const CliCommand&) {
    enterTestMode();
    std::printf("Setting up for osc-sync test...\n");
    std::fflush(stdout);
    settleOneSecond();
    // Starts at zero, so an entry the reading leaves unwritten shows as 0 Hz and fails, as every
    // lower limit is above zero.
    calibration::OscFrequencies f{};
    calibration::readOscFrequencies(engine_, f);
    std::printf("\n***  Limits  ***\n");
    for (const FrequencyLimits& l : OSC_LIMITS)
        std::printf(l.limitFormat, static_cast<double>(l.low), static_cast<double>(l.high));
    std::printf("***\n\n");
    for (int v = 0; v < ENGINE_VOICES; ++v) {
        std::printf("**vx%d osc freqs**\n", v);
        // The same index picks the measured frequency and its limits, so OSC_LIMITS needs a row
        // for each tuned oscillator, in the same order.
        for (std::size_t k = 0; k < TUNED_OSCILLATORS; ++k) {
            const float hz = f[static_cast<std::size_t>(v)][k];
            const FrequencyLimits& l = OSC_LIMITS[k];
            // The limits themselves fail: osc1 passes at 440 Hz but not at exactly 200 or 600 Hz.
            // A NaN fails too, since both comparisons are then false.
            std::printf(l.lineFormat, static_cast<double>(hz), verdict(l.low < hz && hz < l.high));
        }
    }
    std::printf("****\n");
    std::fflush(stdout);
    return true;
}

bool CliListener::exitTestMode(const CliCommand&) {
    std::printf("Exiting test mode...\n");
    std::fflush(stdout);
    // The test state is cleared before normal play is requested, so no test set-up is carried into
    // it.
    engine_.resetTestState();
    engine_.setVoiceMode(VoiceModes::Normal);
    return true;
}

// Leaves the voice mode and test state alone, unlike the tests above. The values come from one
// local copy of the published frame, so the printed lines belong together.
bool CliListener::printAdcInputs(const CliCommand&) {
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
    return true;
}
