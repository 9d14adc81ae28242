// The bring-up's hardware steps, seen on the simulated board, buses and random source of the
// assembled system.
#include <gtest/gtest.h>

#include <vector>

#include "app/HardwareSteps.h"
#include "contracts/BoardLayout.h"
#include "engine/PylonSoundengine.h"
#include "platform/I2c.h"
#include "platform/Random.h"
#include "tests/app/Instrument.h"

namespace {

using testsupport::Instrument;

// Each test builds its own Instrument, whose construction runs the bring-up, and then reads what
// the simulated devices recorded.
class BringUpTest : public ::testing::Test {
  protected:
    // The simulated buses outlive a test, so their record is cleared before the test body
    // constructs its Instrument; the transfers seen are then that instrument's own.
    void SetUp() override { platform::simI2c().reset(); }
    // Runs even when an assertion ends the test early, so a scripted or failing random source does
    // not reach the next test.
    void TearDown() override { platform::clearRandomScript(); }
};

TEST_F(BringUpTest, DriverRequestsHoldTheOutputsOffUntilTheTrimsAreWritten) {
    Instrument instrument;
    std::vector<std::pair<unsigned long, int>> requests;
    for (const platform::DriverRequest& r : instrument.board().requests()) {
        // Other driver requests are left out, so only the order among these two kinds is compared.
        if (r.request == board::REQ_RUN_OUTPUTS || r.request == board::REQ_RUN_CODEC)
            requests.emplace_back(r.request, r.value);
    }
    const std::vector<std::pair<unsigned long, int>> expected = {
        {board::REQ_RUN_OUTPUTS, 0}, {board::REQ_RUN_CODEC, 1}, {board::REQ_RUN_OUTPUTS, 1}};
    EXPECT_EQ(requests, expected);
    // Every trim DAC was started and written before the outputs ran.
    for (int bus = 0; bus < 2; ++bus) {
        // Four DACs on each of two buses, at addresses 0x48 to 0x4B.
        for (int dac = 0; dac < 4; ++dac) {
            EXPECT_TRUE(platform::simI2c().dacStarted(bus, 0x48 + dac)) << bus << dac;
            EXPECT_NE(platform::simI2c().dacChannel(bus, 0x48 + dac, 7), -1) << bus << dac;
        }
    }
}

TEST_F(BringUpTest, CodecSeesItsTableAsWriteThenReadBack) {
    Instrument instrument;
    std::vector<platform::I2cTransfer> codec;
    for (const platform::I2cTransfer& t : platform::simI2c().transfers()) {
        if (t.bus == app::CODEC_BUS && t.address == app::CODEC_ADDRESS) codec.push_back(t);
    }
    // One opening write and then a write and a read for each table row: 21 = 1 + 2 * 10. It is an
    // ASSERT because the loop below indexes by this layout, up to entry 20 for row 9. A table of
    // another length needs another number here.
    ASSERT_EQ(codec.size(), 21u);
    EXPECT_EQ(codec[0].op, platform::I2cOp::SmbusWrite);
    // The opening write puts 0 into register 0 and has no read-back.
    EXPECT_EQ(codec[0].bytes, (std::vector<std::uint8_t>{0x00, 0x00}));
    for (std::size_t i = 0; i < app::CODEC_REGISTERS.size(); ++i) {
        const app::CodecWrite& row = app::CODEC_REGISTERS[i];
        EXPECT_EQ(codec[1 + 2 * i].op, platform::I2cOp::SmbusWrite) << i;
        EXPECT_EQ(codec[1 + 2 * i].bytes, (std::vector<std::uint8_t>{row.reg, row.value})) << i;
        EXPECT_EQ(codec[2 + 2 * i].op, platform::I2cOp::SmbusRead) << i;
        // Only the register number of the read is compared, not the value that came back.
        EXPECT_EQ(codec[2 + 2 * i].bytes.at(0), row.reg) << i;
    }
    // The opening write left 0 in this register, so 0x17 shows that a later write took effect.
    EXPECT_EQ(platform::simI2c().codecRegister(0x00), 0x17);
}

TEST_F(BringUpTest, MissingCodecBusIsPassedOver) {
    // Must come before the Instrument is constructed, since the bring-up runs there.
    platform::simI2c().setBusPresent(app::CODEC_BUS, false);
    Instrument instrument;
    for (const platform::I2cTransfer& t : platform::simI2c().transfers())
        EXPECT_NE(t.address, app::CODEC_ADDRESS);
    // Periods still run, so the absent bus did not stop the bring-up.
    EXPECT_TRUE(instrument.step(3));
}

TEST_F(BringUpTest, ControlByteHasEveryPowerStageAndThePanelBitOn) {
    Instrument instrument;
    // First the engine's own byte, before any period has run; then, after two periods, the byte
    // that arrived at the board. The mask 0x7F leaves bit 7 unjudged in both.
    const std::uint8_t control = instrument.system().engine.output_.controlByte();
    EXPECT_EQ(control & 0x7F, 0x7F);
    ASSERT_TRUE(instrument.step(2));
    EXPECT_EQ(instrument.board().controlByte() & 0x7F, 0x7F);
}

// Eight source bytes, the first four for timbre A and the last four for timbre B, each lowest byte
// first, with the states they must give.
struct SeedCase {
    std::vector<std::uint8_t> bytes;  // empty: the source fails
    std::uint32_t stateA;
    std::uint32_t stateB;
};

TEST_F(BringUpTest, VoiceGroupsAreSeededFromTheRandomSource) {
    const std::uint32_t constructed = 12345u;  // the voice groups' state before any seed
    Instrument instrument;
    PylonSoundengine& engine = instrument.system().engine;
    // No period has run yet: the states are the bring-up's seeds from the real source.
    EXPECT_NE(engine.voices_.timbreA_.randomState_, constructed);
    EXPECT_NE(engine.voices_.timbreB_.randomState_, constructed);

    // In the first case 0 is raised to 1 and 0xFFFFFFFF comes out as 2147483563. In the second, AA
    // FF FF 7F reads as 0x7FFFFFAA, which is 2147483562 and passes unchanged, as does 02 01 00 00,
    // which is 0x0102.
    const std::vector<SeedCase> cases = {
        {{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 1u, 2147483563u},
        {{0xAA, 0xFF, 0xFF, 0x7F, 0x02, 0x01, 0x00, 0x00}, 2147483562u, 0x0102u},
        {{}, 77u, 88u},
    };
    for (const SeedCase& c : cases) {
        // A source that fails leaves the states as they were.
        engine.voices_.timbreA_.randomState_ = 77u;
        // 77 and 88 differ from each other and from the seeded results, so the failing case cannot
        // pass by leaving a seed from an earlier case.
        engine.voices_.timbreB_.randomState_ = 88u;
        if (c.bytes.empty())
            platform::failRandomBytes();
        else
            platform::scriptRandomBytes(c.bytes);
        app::seedVoiceGroups(engine);
        EXPECT_EQ(engine.voices_.timbreA_.randomState_, c.stateA);
        EXPECT_EQ(engine.voices_.timbreB_.randomState_, c.stateB);
        // Cleared for each case, so no script or failure carries over to the next.
        platform::clearRandomScript();
    }
}

TEST_F(BringUpTest, FirstPushBringsEveryElementToTheEngine) {
    Instrument instrument;
    // Values the panel state starts with that differ from the engine's own start.
    const TimbreSettings& a = instrument.system().engine.voices_.timbreA_.settings_;
    // No period is stepped in this test, so the values must have been pushed by the time the
    // Instrument is constructed.
    const TimbreSettings& b = instrument.system().engine.voices_.timbreB_.settings_;
    EXPECT_EQ(a.vcaEnvelopeVelocityAmount_, 1.0f);
    EXPECT_EQ(b.vcaEnvelopeVelocityAmount_, 1.0f);
    EXPECT_EQ(a.vcaLfoPhaseSpread_, 1);
    EXPECT_EQ(b.vcaLfoPhaseSpread_, 1);
    // Without a calibration file the noise level keeps its constructed value.
    EXPECT_EQ(instrument.system().engine.output_.outputSlews_[0].target_,
              CalibrationData{}.noiseLevel);
    // The target is checked on the first slew alone, the step on every one.
    for (const auto& slew : instrument.system().engine.output_.outputSlews_)
        EXPECT_EQ(slew.step_, app::OUTPUT_SLEW_STEP);
}

}  // namespace
