#include "engine/VoiceDac.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/I2c.h"
#include "tests/support/RealTimeScope.h"
#include "tests/support/TempRoot.h"

namespace {

using platform::I2cOp;
using platform::simI2c;

class VoiceDacTest : public ::testing::Test {
  protected:
    void SetUp() override {
        closeVoiceDacs();
        simI2c().reset();
    }
    void TearDown() override {
        closeVoiceDacs();
        simI2c().reset();
    }
    testsupport::TempRoot root_;
};

TEST_F(VoiceDacTest, VoicesMapToBusAndAddress) {
    const int bus[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const int address[8] = {0x48, 0x49, 0x4A, 0x4B, 0x48, 0x49, 0x4A, 0x4B};
    for (int v = 0; v < 8; ++v) {
        EXPECT_EQ(initVoiceDac(v), 0) << v;
        const auto log = simI2c().transfers();
        ASSERT_EQ(log.size(), static_cast<std::size_t>(v + 1));
        EXPECT_EQ(log.back().bus, bus[v]);
        EXPECT_EQ(log.back().address, address[v]);
        EXPECT_EQ(log.back().bytes, (std::vector<std::uint8_t>{0x01, 0x00, 0x00}));
        EXPECT_TRUE(simI2c().dacStarted(bus[v], address[v]));
    }
    EXPECT_EQ(simI2c().openDescriptors(0), 4);
    EXPECT_EQ(simI2c().openDescriptors(1), 4);
    closeVoiceDacs();
    EXPECT_EQ(simI2c().openDescriptors(0) + simI2c().openDescriptors(1), 0);
}

TEST_F(VoiceDacTest, ChannelWriteBytes) {
    struct Case {
        int reg;
        int code;
        std::vector<std::uint8_t> bytes;
        int stored;  // the 12-bit code the DAC keeps
    };
    const Case cases[] = {
        {0x0A, 0xAB, {0x0A, 0x0A, 0xB0}, 0xAB},
        {0x08, 0x1234, {0x08, 0x23, 0x40}, 0x234},
        {0x0F, 255, {0x0F, 0x0F, 0xF0}, 255},
        {0x0C, 0, {0x0C, 0x00, 0x00}, 0},
    };
    for (const Case& c : cases) {
        closeVoiceDacs();
        simI2c().reset();
        writeVoiceDac(5, c.reg, c.code);
        const auto log = simI2c().transfers();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].op, I2cOp::Write);
        EXPECT_EQ(log[0].bus, 1);
        EXPECT_EQ(log[0].address, 0x49);
        EXPECT_EQ(log[0].bytes, c.bytes);
        EXPECT_EQ(simI2c().dacChannel(1, 0x49, c.reg - 8), c.stored);
    }
}

// The calibration mode writes trims from the engine thread: after the first call a write is one
// bus message, with no open or address selection.
TEST_F(VoiceDacTest, EachDacIsOpenedOnceAndKept) {
    ASSERT_EQ(initVoiceDac(2), 0);
    {
        testsupport::RealTimeScope scope;
        for (int i = 0; i < 20; ++i) ASSERT_EQ(writeVoiceDac(2, 0x08 + i % 8, 80 + i), 0);
        EXPECT_EQ(scope.describe().find("i2c open"), std::string::npos) << scope.describe();
    }
    writeVoiceDac(3, 0x08, 1);
    EXPECT_EQ(simI2c().opens(0), 2);
    EXPECT_EQ(simI2c().openDescriptors(0), 2);
    EXPECT_EQ(simI2c().dacChannel(0, 0x4A, 3), 99);  // the last of channel 3
    EXPECT_EQ(simI2c().dacChannel(0, 0x4B, 0), 1);
    closeVoiceDacs();
    EXPECT_EQ(simI2c().openDescriptors(0), 0);
    EXPECT_EQ(writeVoiceDac(2, 0x08, 5), 0);  // opened again after a close
    EXPECT_EQ(simI2c().opens(0), 3);
}

TEST_F(VoiceDacTest, VoiceOutsideTheRangeTouchesNoBus) {
    EXPECT_EQ(initVoiceDac(8), -1);
    EXPECT_EQ(initVoiceDac(-1), -1);
    EXPECT_EQ(writeVoiceDac(8, 0x08, 1), -1);
    EXPECT_EQ(simI2c().opens(0) + simI2c().opens(1), 0);
}

TEST_F(VoiceDacTest, MissingDeviceFailsAndLeavesTheBusUntouched) {
    simI2c().setDevicePresent(0, 0x4B, false);
    EXPECT_EQ(initVoiceDac(3), -1);
    EXPECT_EQ(writeVoiceDac(3, 0x08, 100), -1);
    EXPECT_EQ(writeVoiceDac(2, 0x08, 100), 0);
    ASSERT_EQ(simI2c().transfers().size(), 1u);  // only the neighbour's write
    EXPECT_EQ(simI2c().dacChannel(0, 0x4B, 0), -1);
    EXPECT_EQ(initVoiceDac(2), 0);  // its neighbour still answers
    simI2c().setDevicePresent(0, 0x4B, true);
    EXPECT_EQ(writeVoiceDac(3, 0x08, 100), 0);  // a device that answers again is written
}

TEST_F(VoiceDacTest, MissingBusFails) {
    simI2c().setBusPresent(1, false);
    EXPECT_EQ(initVoiceDac(4), -1);
    EXPECT_EQ(initVoiceDac(0), 0);
}

TEST_F(VoiceDacTest, DeviceFileUnderTheDataRootIsUsedAsARealBus) {
    // A plain file is no i2c-dev device: selecting the address fails and nothing is simulated.
    std::filesystem::create_directories(root_.path() + "/dev");
    std::fclose(std::fopen((root_.path() + "/dev/i2c-0").c_str(), "w"));
    EXPECT_EQ(initVoiceDac(0), -1);
    EXPECT_EQ(simI2c().opens(0), 0);
    EXPECT_EQ(initVoiceDac(4), 0);
}

// A FIFO planted where a bus device would be: the DAC write fails at once instead of waiting for
// a reader (in a child, so a hang fails the test rather than stalling the run).
TEST_F(VoiceDacTest, PlantedFifoFailsTheWriteAtOnce) {
    std::filesystem::create_directories(root_.path() + "/dev");
    ASSERT_EQ(mkfifo((root_.path() + "/dev/i2c-0").c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            alarm(5);
            _exit(writeVoiceDac(0, VOICE_DAC_FIRST_REGISTER, 0x123) == -1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(writeVoiceDac(4, VOICE_DAC_FIRST_REGISTER, 0x123), 0);
}

}  // namespace
