#include "platform/DataRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/support/TempRoot.h"

TEST(DataRoot, SystemPathsResolveUnderTheRoot) {
    testsupport::TempRoot root;
    EXPECT_EQ(platform::hostPath("/mnt/sd/library"), root.path() + "/mnt/sd/library");
    EXPECT_EQ(platform::hostPath("/dev/rtp1"), root.path() + "/dev/rtp1");
    EXPECT_EQ(platform::hostPath("relative/x"), "relative/x");
    // A name that climbs never leaves the root.
    EXPECT_EQ(platform::hostPath("/mnt/sd/library/../../../../etc/passwd"),
              root.path() + "/etc/passwd");
    EXPECT_EQ(platform::hostPath("/mnt/sd/./library"), root.path() + "/mnt/sd/library");
    EXPECT_EQ(platform::dataRoot(), root.path());
}

// A root replaced from another thread while paths are resolved: every path is whole under one
// of the roots, never a mix or freed memory (the sanitizer build shows the latter).
TEST(DataRoot, ReplacingTheRootWhileResolvingIsSafe) {
    testsupport::TempRoot keep;
    // Longer than any short-string buffer, so each replacement frees the old characters.
    const std::string a = keep.path() + "/first-root-with-a-long-enough-name";
    const std::string b = keep.path() + "/second-root-with-an-even-longer-name-here";
    platform::setDataRoot(a);
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (int i = 0; i < 20000; ++i) platform::setDataRoot(i % 2 ? a : b);
        done = true;
    });
    int bad = 0;
    while (!done) {
        const std::string p = platform::hostPath("/mnt/sd");
        if (p != a + "/mnt/sd" && p != b + "/mnt/sd") ++bad;
    }
    setter.join();
    EXPECT_EQ(bad, 0);
    platform::setDataRoot(keep.path());
}
