// The diagnostic listener's voice-count commands in the running instrument: each keeps the
// other timbre's count the engine published, within eight voices in all. Under the thread
// sanitizer this is also the check that the listener reads no count the engine thread writes.
#include <gtest/gtest.h>

#include "tests/app/Instrument.h"

namespace {

using testsupport::Instrument;

TEST(ListenerVoiceCounts, CommandsTwelveAndThirteenKeepTheOtherCountWithinEightVoices) {
    struct Step {
        int code;
        int argument;
        int a;  // the counts once the engine took the command
        int b;
    };
    // From the split the table starts with, set through the engine.
    const Step steps[] = {
        {12, 3, 3, 5},   // B keeps what is left
        {13, 2, 3, 2},   // A keeps its 3
        {12, 8, 8, 0},   // B gives way
        {13, 9, 0, 8},   // beyond eight: eight
        {12, -1, 0, 8},  // below zero: none
        {12, 5, 5, 3},
    };
    Instrument instrument;
    PylonSoundengine& engine = instrument.system().engine;
    engine.setVoiceSplit(0, 8);
    ASSERT_TRUE(instrument.runUntil([&] {
        const auto c = engine.publishedVoiceCounts();
        return c.a == 0 && c.b == 8;
    }));
    for (const Step& s : steps) {
        ASSERT_TRUE(instrument.sendCommand({s.code, s.argument, 0}));
        const bool reached = instrument.runUntil([&] {
            const auto c = engine.publishedVoiceCounts();
            return c.a == s.a && c.b == s.b;
        });
        const auto c = engine.publishedVoiceCounts();
        EXPECT_TRUE(reached) << s.code << " " << s.argument << ": " << c.a << "/" << c.b;
    }
}

}  // namespace
