/*
 * Dirties several parts of the host layer, resets it and checks that no trace is left. The second
 * reset does the same for whichever test runs next.
 */
#include "platform/HostReset.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/Commands.h"
#include "platform/I2c.h"
#include "platform/MessageQueue.h"
#include "platform/RtPort.h"
#include "tests/support/TempRoot.h"

TEST(HostReset, LeavesNothingOfAnEarlierTestBehind) {
    testsupport::TempRoot root;
    const int s = platform::rtSocket();
    platform::rtSetMessageSizes(s, 3, 0);
    ASSERT_EQ(platform::rtBind(s, 0), 0);
    const platform::MqAttr attr{16, 3};
    ASSERT_GE(platform::mqOpen("/midi_router_ui_mqueue", O_WRONLY | O_CREAT, 0, &attr), 0);
    platform::simI2c().setBusPresent(0, false);
    platform::commands().sync();

    platform::resetHostLayer();
    EXPECT_EQ(platform::rtPipeOpen("/dev/rtp0", O_RDWR), -1);
    // Opened without O_CREAT, so a name that survived the reset would be found instead of being
    // made anew.
    EXPECT_EQ(platform::mqOpen("/midi_router_ui_mqueue", O_RDONLY), -1);
    EXPECT_TRUE(platform::commands().log().empty());
    const int fd = platform::i2cOpen("/dev/i2c-0", O_RDWR);
    EXPECT_GE(fd, 0);
    platform::i2cClose(fd);
    const int again = platform::rtSocket();
    platform::rtSetMessageSizes(again, 3, 0);
    // The first socket was never closed here, so this bind needs the reset to have freed number 0.
    EXPECT_EQ(platform::rtBind(again, 0), 0);
    platform::resetHostLayer();
}
