// A name handed between threads: the reader always gets one whole text, never a mix of two
// writes, and a long text is cut to the capacity, terminated.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ui/PylonUiMain.h"

namespace {

TEST(SharedText, AReaderNeverSeesHalfOfAWrite) {
    ui::SharedText text;
    const std::string a(ui::SharedText::CAPACITY - 1, 'A');
    const std::string b(ui::SharedText::CAPACITY - 1, 'B');
    text.set(a.c_str());
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) text.set((i % 2 ? a : b).c_str());
    });
    char out[ui::SharedText::CAPACITY];
    for (int i = 0; i < 20000; ++i) {
        const std::string seen = text.get(out, sizeof out);
        ASSERT_TRUE(seen == a || seen == b) << seen;
    }
    stop = true;
    writer.join();
}

TEST(SharedText, LongTextsAndSmallBuffersAreCutAndTerminated) {
    ui::SharedText text;
    const std::string longer(100, 'x');
    text.set(longer.c_str());
    char out[64];
    EXPECT_EQ(std::string(text.get(out, sizeof out)).size(), ui::SharedText::CAPACITY - 1);
    char small[4];
    EXPECT_STREQ(text.get(small, sizeof small), "xxx");
    text.set(nullptr);
    EXPECT_STREQ(text.get(out, sizeof out), "");
}

}  // namespace
