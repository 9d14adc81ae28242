/*
 * Checks the simulated I2C buses from both sides: the tests act through the platform calls on a
 * descriptor, then look into the simulator for the register, the transfer log and the count of
 * open descriptors. The simulator is one shared object, so each test resets it before its first
 * open.
 */
#include "platform/I2c.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "tests/support/TempRoot.h"

namespace {

using platform::I2cOp;
using platform::simI2c;

TEST(SimI2c, CodecRegisterFileAndTransferLog) {
    testsupport::TempRoot root;
    simI2c().reset();
    const int fd = platform::i2cOpen("/dev/i2c-1", O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(platform::i2cSetSlave(fd, 0x10), 0);
    EXPECT_EQ(platform::i2cSmbusWriteByteData(fd, 0x01, 0xFC), 0);
    EXPECT_EQ(platform::i2cSmbusReadByteData(fd, 0x01), 0xFC);
    // A register not written since the reset reads as 0, not as an error.
    EXPECT_EQ(platform::i2cSmbusReadByteData(fd, 0x02), 0);
    platform::i2cClose(fd);
    EXPECT_EQ(simI2c().codecRegister(0x01), 0xFC);
    const auto log = simI2c().transfers();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].op, I2cOp::SmbusWrite);
    EXPECT_EQ(log[1].op, I2cOp::SmbusRead);
    EXPECT_EQ(log[1].bytes, (std::vector<std::uint8_t>{0x01, 0xFC}));
    EXPECT_EQ(simI2c().openDescriptors(1), 0);
}

TEST(SimI2c, AbsentDevicesAndBusesFail) {
    testsupport::TempRoot root;
    simI2c().reset();
    simI2c().setDevicePresent(1, 0x10, false);
    int fd = platform::i2cOpen("/dev/i2c-1", O_RDWR);
    EXPECT_EQ(platform::i2cSetSlave(fd, 0x10), 0);  // selecting asks no device
    EXPECT_EQ(platform::i2cSmbusWriteByteData(fd, 0, 0), -1);
    EXPECT_EQ(platform::i2cSetSlave(fd, 0x77), 0);
    EXPECT_EQ(platform::i2cSmbusReadByteData(fd, 0), -1);
    platform::i2cClose(fd);
    // Both refused transfers returned -1 and left no entry in the log.
    EXPECT_TRUE(simI2c().transfers().empty());
    EXPECT_EQ(platform::i2cOpen("/dev/i2c-2", O_RDWR), -1);
    // Characters after the bus number make the path invalid; it isn't read as bus 1.
    EXPECT_EQ(platform::i2cOpen("/dev/i2c-1x", O_RDWR), -1);
    simI2c().setBusPresent(0, false);
    EXPECT_EQ(platform::i2cOpen("/dev/i2c-0", O_RDWR), -1);
    simI2c().reset();
}

}  // namespace
