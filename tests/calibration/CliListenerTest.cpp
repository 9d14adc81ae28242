// The diagnostic listener's command table: every command with arguments outside its ranges is
// refused without a change, and the element, calibration and test commands do their work.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>

#include "calibration/CalFile.h"
#include "calibration/CliListener.h"
#include "calibration/PotCalibration.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "tests/engine/EngineFixture.h"

namespace {

// A command carries integers only, so a float travels as its bit pattern: 0.25f is sent as
// 0x3E800000, not as 0.
CliCommand floatCommand(std::int32_t code, float x) {
    return {code, std::bit_cast<std::int32_t>(x), 0};
}

// Adds a listener to the engine and panel of EngineTest. The tests call handle() directly, so a
// command has taken effect when the call returns and no port or thread is involved.
class CliListenerCommands : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        cli_ = std::make_unique<CliListener>(*engine_, *panel_);
    }
    // The listener was built on the engine and panel, so it goes before the base class takes them
    // down.
    void TearDown() override {
        cli_.reset();
        EngineTest::TearDown();
    }

    // What the commands may change, to see that a refused one changed nothing.
    struct Snapshot {
        int timbre, element;
        std::uint8_t sourceA, sourceB;
        float depthA, depthB, envA, envB;
        std::uint8_t panA, panB;
        VoiceModes mode;
        bool operator==(const Snapshot&) const = default;
    };
    // Reads both timbres, so a refused command that touched only the unselected one would be
    // noticed too.
    Snapshot snapshot() {
        PanelState& p = *panel_;
        return {cli_->selectedTimbre_,
                cli_->selectedElement_,
                p.modMapSource[0].indexA_,
                p.modMapSource[0].indexB_,
                p.modMapFunctionDepth[0].valueA_,
                p.modMapFunctionDepth[0].valueB_,
                p.vcaEnvelopeAmount.valueA_,
                p.vcaEnvelopeAmount.valueB_,
                p.vcaPanSpreadRandomize.stateA_,
                p.vcaPanSpreadRandomize.stateB_,
                engine_->voiceMode()};
    }

    std::unique_ptr<CliListener> cli_;
};

TEST_F(CliListenerCommands, ArgumentsOutsideTheirRangesAndUnknownCodesChangeNothing) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float INF = std::numeric_limits<float>::infinity();
    constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
    // The limits come from the panel itself, so the first index past the end and a depth just
    // above the maximum stay out of range if the tables change size.
    const int sources = panel_->modMapSource[0].count_;
    const float depthMax = panel_->modMapFunctionDepth[0].range_.max;
    // The argument 256 has a low byte of 0, a valid index, so the range must be checked before the
    // value is narrowed. NaN compares false with both limits, so a check that only looks for "too
    // small" or "too large" would let it through.
    const CliCommand refused[] = {
        {0, 3, 0},
        {0, -1, 0},
        {0, MIN, 0},
        {1, 16, 0},
        {1, -1, 0},
        {2, -1, 0},
        {2, sources, 0},
        {2, 256, 0},
        {3, 255, 0},
        {7, -8, 0},
        floatCommand(8, NaN),
        floatCommand(8, INF),
        floatCommand(8, depthMax + 1.0f),
        floatCommand(9, -INF),
        floatCommand(10, NaN),

        {14, 128, 0},
        {14, -1, 0},
        floatCommand(15, 1.5f),
        floatCommand(15, -0.1f),
        floatCommand(15, NaN),
        {4, 1, 0},
        {11, 1, 0},
        {22, 0, 0},  // this listener was given no calibrator
        {23, 0, 0},
        {24, 0, 0},
        {25, 0, 0},
        {50, 0, 0},
        {-1, 0, 0},
        {MIN, 0, 0},
    };
    const Snapshot before = snapshot();
    for (const CliCommand& c : refused) {
        EXPECT_FALSE(cli_->handle(c)) << c.code << " " << c.argument;
        // Compared after each command and not once at the end, so the failure names the command
        // that made the change.
        EXPECT_TRUE(snapshot() == before) << c.code << " " << c.argument;
    }
}

TEST_F(CliListenerCommands, EveryCodeOfTheTableIsKnownOnceAndUnknownOnesAreNot) {
    std::set<int> codes;
    for (const CliListener::Rule& r : CliListener::commandTable()) {
        // insert() reports false in .second for a code that is already in the set, which catches
        // two rules for one command.
        EXPECT_TRUE(codes.insert(r.code).second) << r.code;
        EXPECT_TRUE(r.code >= 0 && r.code <= 49) << r.code;
    }
    // These codes lie within 0..49 but have no rule, so handle() refuses them like an unknown
    // code.
    for (int ignored : {4, 11, 23, 24, 25}) EXPECT_EQ(codes.count(ignored), 0u) << ignored;
}

TEST_F(CliListenerCommands, SelectorCommandsSetTheIndexAndPositionOfTheSelectedTimbres) {
    // Timbre selection 2 addresses both A and B, and element 4 picks the row that the next command
    // changes.
    ASSERT_TRUE(cli_->handle({0, 2, 0}));
    ASSERT_TRUE(cli_->handle({1, 4, 0}));
    BaseIncDec& dest = panel_->modMapDest[4];
    // Index 3 exists only in a list of at least four entries; without them the command below would
    // be refused.
    ASSERT_GT(dest.count_, 3);
    EXPECT_TRUE(cli_->handle({7, 3, 0}));
    EXPECT_EQ(dest.indexA_, 3);
    EXPECT_EQ(dest.indexB_, 3);
    // The position runs from 0 for the first entry to 1 for the last, hence the division by count
    // - 1. In a list of seven, index 3 sits at 0.5.
    const float expected = 3.0f / static_cast<float>(dest.count_ - 1);
    EXPECT_FLOAT_EQ(dest.positionA_, expected);
    EXPECT_FLOAT_EQ(dest.positionB_, expected);
    // Only the low byte of the argument counts.
    ASSERT_TRUE(cli_->handle({0, 1, 0}));
    // 0x102 is 258, so it is refused and not cut down to index 2.
    EXPECT_FALSE(cli_->handle({7, 0x102, 0}));  // outside 0..255
    EXPECT_TRUE(cli_->handle({7, 1, 0}));
    // Selection 1 is timbre B alone, so A keeps the 3 it was given while both were selected.
    EXPECT_EQ(dest.indexA_, 3);
    EXPECT_EQ(dest.indexB_, 1);
}

TEST_F(CliListenerCommands, KnobAndToggleCommandsActOnTheSelectedTimbreOnly) {
    ASSERT_TRUE(cli_->handle({0, 1, 0}));
    ASSERT_TRUE(cli_->handle({1, 15, 0}));
    VirtualCoarseFineKnob& depth = panel_->modMapFunctionDepth[15];
    const float a = depth.valueA_;
    // The command takes the depth in the knob's own units, while the knob stores a normalised
    // value. The middle of the range is valid whatever the limits are, and toNormal() gives the
    // value to expect.
    const float units = 0.5f * (depth.range_.min + depth.range_.max);
    EXPECT_TRUE(cli_->handle(floatCommand(8, units)));
    EXPECT_EQ(depth.valueA_, a);
    EXPECT_FLOAT_EQ(depth.valueB_, depth.toNormal(units));

    EXPECT_TRUE(cli_->handle(floatCommand(15, 0.25f)));
    EXPECT_FLOAT_EQ(panel_->vcaEnvelopeAmount.valueB_, 0.25f);
    // Setting the value is not enough: the change mark of timbre B must be raised with it.
    EXPECT_EQ(panel_->vcaEnvelopeAmount.changedB_.load(), 1);

    ASSERT_TRUE(cli_->handle({0, 2, 0}));
    // Any argument other than zero should switch the toggle on, and the stored state is then 1,
    // not the 7 that was sent.
    EXPECT_TRUE(cli_->handle({17, 7, 0}));
    EXPECT_EQ(panel_->vcaPanSpreadFixedVoice.stateA_, 1);
    EXPECT_EQ(panel_->vcaPanSpreadFixedVoice.stateB_, 1);
    EXPECT_TRUE(cli_->handle({17, 0, 0}));
    EXPECT_EQ(panel_->vcaPanSpreadFixedVoice.stateA_, 0);
}

TEST_F(CliListenerCommands, PotPointsAreCapturedAndSavedToTheCalibrationFile) {
    // Host paths now lead into a temporary tree, where the directory must exist before command 29
    // can save.
    testsupport::TempRoot root;
    std::filesystem::create_directories(platform::hostPath("/mnt/nv_data"));
    PanelKnob& pot = *panel_->timbrePotMap_.begin()->second;
    const int shift = pot.range_.potFilter.smoothingShift;
    // The filtered reading is kept scaled up by the smoothing shift, so a raw value has to be
    // shifted before it is stored. This one is a quarter of full scale.
    pot.rawFiltered_ = (pot.range_.fullScale / 4) << shift;
    EXPECT_TRUE(cli_->handle({26, 0, 0}));
    pot.rawFiltered_ = pot.range_.fullScale << shift;
    EXPECT_TRUE(cli_->handle({28, 0, 0}));
    // Repeats the integer division used above, because the quarter is rounded down and need not be
    // exactly 0.25.
    const float low =
        static_cast<float>(pot.range_.fullScale / 4) / static_cast<float>(pot.range_.fullScale);
    EXPECT_FLOAT_EQ(pot.calLow_, low);
    EXPECT_FLOAT_EQ(pot.calHigh_, 1.0f);
    EXPECT_TRUE(cli_->handle({29, 0, 0}));
    // A fresh panel reads the captured points back from the file.
    PanelState other;
    // The panel argument points at the calibration points of the new panel, so the read fills
    // those. The voice data goes into the engine's record, which this test does not look at.
    calibration::readCalFile(engine_->voices_.calibration_, calibration::panelCalibration(other));
    PanelKnob& read = *other.timbrePotMap_.begin()->second;
    EXPECT_FLOAT_EQ(read.calLow_, low);
    EXPECT_FLOAT_EQ(read.calHigh_, 1.0f);
}

TEST_F(CliListenerCommands, InputChecksPrintTheirVerdictsInTestMode) {
    start();
    struct Case {
        double volts;
        const char* verdict;
    };
    for (const Case& c :
         {Case{0.2, "clock-no-loopback: pass"}, Case{0.5, "clock-no-loopback: fail"}}) {
        // The level is scaled to converter counts: 0.2 becomes 13104 and 0.5 becomes 32760.
        // Without a cable the input should be low, so the higher level must fail.
        board_->setAdcAllFrames(4, static_cast<std::uint16_t>(c.volts * 65520.0));
        // The engine takes in the new level only while periods run, so some must pass before the
        // command looks at it.
        for (int i = 0; i < 4; ++i) period();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(cli_->handle({37, 0, 0}));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out,
                  std::string("Setting up for clock-no-loopback test...\n\n") + c.verdict + "\n");
        EXPECT_EQ(engine_->voiceMode(), VoiceModes::Test);
    }
    testing::internal::CaptureStdout();
    EXPECT_TRUE(cli_->handle({49, 0, 0}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Exiting test mode...\n");
    EXPECT_EQ(engine_->voiceMode(), VoiceModes::Normal);
    // A voice slot test with a slot outside 0..7 still enters test mode, silently.
    testing::internal::CaptureStdout();
    // Slot 8 is the first one past the end. The command still counts as handled, so true here does
    // not mean that a routing was set.
    EXPECT_TRUE(cli_->handle({32, 8, 0}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(engine_->voiceMode(), VoiceModes::Test);
}

TEST_F(CliListenerCommands, OscillatorCheckReadsThePeriodCounters) {
    // The check runs on virtual time that advances by itself, so the test does not depend on the
    // real clock.
    platform::VirtualClock clock(platform::VirtualClock::Mode::AutoAdvance);
    // Voice 2: OSC1 at 400 Hz (pass), OSC2 at 300 Hz (fail), mod at 100 Hz (pass); the
    // counters of the others read 0 (no oscillation).
    board_->setOscPeriodCount(2, 98305000 / 400);
    // The counters lie in groups of eight: OSC1 at 0..7, OSC2 at 8..15 and mod at 16..23, with the
    // voice added. The count is the 98305000 Hz clock divided by the frequency and rounded down,
    // so 300 Hz gives 327683 and reads back slightly above 300. That is why the text is matched
    // only up to the first decimal.
    board_->setOscPeriodCount(8 + 2, 98305000 / 300);
    board_->setOscPeriodCount(16 + 2, 98305000 / 100);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(cli_->handle({46, 0, 0}));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Setting up for osc-sync test...\n\n***  Limits  ***\n"
                       "  200.000000Hz  <  osc1  <  600.000000Hz\n"),
              std::string::npos)
        << out;
    // A counter of 0 must not be used as a divisor: it prints as 0 Hz and fails.
    EXPECT_NE(out.find("   40.000000Hz  <  mod   <  150.000000Hz\n***\n\n**vx0 osc freqs**\n"
                       "    osc1 = 0.000000Hz : fail \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("**vx2 osc freqs**\n    osc1 = 400.0"), std::string::npos) << out;
    // 300 Hz would be within the limits of osc1, so this failure shows that osc2 is held to limits
    // of its own.
    EXPECT_NE(out.find("Hz : pass \n    osc2 = 300.0"), std::string::npos) << out;
    EXPECT_NE(out.find("Hz : fail \n    mod  =  100.0"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 5), "****\n");
}

}  // namespace
