#include "platform/DataRoot.h"

#include <gtest/gtest.h>

#include "tests/support/TempRoot.h"

TEST(DataRoot, SystemPathsResolveUnderTheRoot) {
    testsupport::TempRoot root;
    EXPECT_EQ(platform::hostPath("/mnt/sd/library"), root.path() + "/mnt/sd/library");
    EXPECT_EQ(platform::hostPath("/dev/rtp1"), root.path() + "/dev/rtp1");
    EXPECT_EQ(platform::hostPath("relative/x"), "relative/x");
}
