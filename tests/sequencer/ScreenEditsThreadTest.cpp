// The screens edit the live records on their own thread while the router plays a chain over
// them and records into them: notes toggled, chances and chain entries changed, lanes read and
// the current sequence copied for a save. Under the thread sanitizer every access on either
// side has to be a whole-word atomic one for this to run clean.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "sequencer/LiveWords.h"
#include "tests/sequencer/SequencerRig.h"

namespace {

constexpr int KEYBOARD = 0;

TEST(ScreenEdits, FromAnotherThreadWhileTheRouterPlaysAChainAndRecords) {
    SequencerRig rig;
    Sequencer& seq = *rig.seq;
    for (int i = 0; i < 2; ++i) {
        Sequence& s = seq.banks()[0].sequences[i];
        s.Length = 3;
        for (int k = 0; k < 4; ++k) s.steps[k].notes[0] = note(48 + 12 * i + k);
    }
    seq.banks()[0].settings.ChainOrder = {0, 1, -1, -1, -1, -1, -1, -1};
    seq.settings().chainMode.store(true);
    seq.takeCurrentAsSaved();
    rig.setRecordMode(1);
    rig.start(0);

    constexpr int ROUNDS = 400;  // an even count of toggles for each step
    std::atomic<bool> done{false};
    std::thread screens([&] {
        auto saved = std::make_unique<Sequence>();
        Sequence& s = seq.currentSequence();
        for (int n = 0; n < ROUNDS; ++n) {
            seq.toggleNote(n % 4, 2, 1);
            liveStore(s.steps[static_cast<std::size_t>(n % 4)].GateProbabilityA, 1.0f);
            liveStore(seq.banks()[0].settings.ChainOrder[1], n % 2 == 0 ? 1 : 0);
            const auto lane = liveCopyOf(s.steps[static_cast<std::size_t>(n % 4)].notes);
            EXPECT_TRUE(lane[0].Active);
            liveCopy(*saved, s);
            std::this_thread::yield();
        }
        done.store(true);
    });
    std::uint32_t t = rig.tick;
    while (!done.load()) {
        rig.step(++t);
        if (t % 40 == 0) seq.recordNoteOn(70, 90, KEYBOARD, 0);
        if (t % 40 == 20) seq.recordNoteOff(70, KEYBOARD);
    }
    screens.join();
    rig.runTo(t + 200);

    // The coin-toss slots were toggled in pairs, so the screens left them off; the chain plays on.
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(seq.currentSequence().steps[k].coinTossNotes[2].Active) << k;
    EXPECT_TRUE(seq.isPlaying());
    EXPECT_FALSE(rig.ons().empty());
}

}  // namespace
