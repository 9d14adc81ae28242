#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/sequencer/SequencerRig.h"
#include "tests/support/TempRoot.h"

namespace {

// Marks a sequence by its tempo and the pitch of step 0's first note.
void mark(Sequence& s, int id) {
    s.BPM = 100.0f + static_cast<float>(id);
    s.steps[0].notes[0] = note(id);
}

int idOf(const Sequence& s) {
    return static_cast<int>(s.BPM) - 100;
}

struct MailboxRig : SequencerRig {
    MailboxRig() {
        for (int b = 0; b < SEQ_BANK_COUNT; ++b)
            for (int i = 0; i < SEQ_PER_BANK; ++i) mark(seq->banks()[b].sequences[i], b * 16 + i);
        seq->takeCurrentAsSaved();
        seq->setSeqLoadedCallback([this] { ++loaded; });
        seq->setLoadPatchCallback(
            [this](int bank, int patch) { patches.emplace_back(bank, patch); });
    }
    void run(SeqCommand c, std::array<int, 4> args = {0, 0, 0, 0}) {
        seq->postCommand(c, args);
        step(tick + 1);
        EXPECT_EQ(seq->pendingCommand(), 0);
    }
    int at(int bank, int index) { return idOf(seq->banks()[bank].sequences[index]); }
    int loaded = 0;
    std::vector<std::pair<int, int>> patches;
};

TEST(Mailbox, LoadDropsUnsavedEditsOfTheSequenceLeft) {
    MailboxRig rig;
    rig.seq->currentSequence().BPM = 180.0f;  // an unsaved edit of (0, 0)
    Sequence& target = rig.seq->banks()[3].sequences[5];
    target.PatchLockBank = 2;
    target.PatchLockPatch = 9;
    rig.seq->selectSequence(3, 5, true);
    rig.step(1);
    EXPECT_EQ(rig.seq->currentBank(), 3);
    EXPECT_EQ(rig.seq->currentSeq(), 5);
    EXPECT_EQ(rig.at(0, 0), 0);
    EXPECT_EQ(idOf(rig.seq->savedCurrent()), 53);
    EXPECT_EQ(rig.loaded, 1);
    EXPECT_EQ(rig.patches, (std::vector<std::pair<int, int>>{{2, 9}}));

    // Without the patch lock nothing is recalled; out-of-range choices are refused.
    rig.seq->selectSequence(0, 1, false);
    rig.step(2);
    rig.seq->selectSequence(16, 1, false);
    rig.step(3);
    EXPECT_EQ(rig.seq->currentSeq(), 1);
    EXPECT_EQ(rig.patches.size(), 1u);
}

TEST(Mailbox, APatchLockOfNoneOrOutOfRangeRecallsNothing) {
    MailboxRig rig;
    const std::pair<int, int> locks[] = {{-1, -1}, {2, -1}, {-1, 9}, {16, 0}, {0, 16}};
    int i = 1;
    for (const auto& [bank, patch] : locks) {
        Sequence& target = rig.seq->banks()[1].sequences[i];
        target.PatchLockBank = bank;
        target.PatchLockPatch = patch;
        rig.seq->selectSequence(1, i, true);
        rig.step(i);
        EXPECT_EQ(rig.seq->currentSeq(), i) << bank << "," << patch;
        ++i;
    }
    EXPECT_TRUE(rig.patches.empty());
}

TEST(Mailbox, CopyOntoTheCurrentSequenceMarksItSaved) {
    MailboxRig rig;
    rig.seq->currentSequence().BPM = 180.0f;
    rig.run(SeqCommand::CopySequence, {0, 0, 0, 0});
    EXPECT_FLOAT_EQ(rig.seq->savedCurrent().BPM, 180.0f);
    EXPECT_EQ(rig.at(0, 1), 1);

    // To another slot: the destination gets the source and becomes current.
    rig.run(SeqCommand::CopySequence, {2, 3, 4, 5});
    EXPECT_EQ(rig.at(4, 5), 35);
    EXPECT_EQ(rig.seq->currentBank(), 4);
    EXPECT_EQ(rig.seq->currentSeq(), 5);
    EXPECT_EQ(rig.seq->namedBank(), 4);
    EXPECT_EQ(rig.seq->namedSeq(), 5);
    EXPECT_EQ(rig.seq->currentName(), rig.seq->seqManager().library_.itemNames_[4][5]);
    EXPECT_FLOAT_EQ(rig.seq->banks()[0].sequences[0].BPM, 180.0f);  // saved before it was left
}

TEST(Mailbox, LoadAndCopyIsAnUnsavedEditOfTheDestination) {
    MailboxRig rig;
    rig.run(SeqCommand::LoadAndCopy, {1, 1, 2, 2});
    EXPECT_EQ(rig.at(2, 2), 17);
    EXPECT_EQ(idOf(rig.seq->savedCurrent()), 34);
    EXPECT_TRUE(rig.seq->currentSequence().modified);
}

TEST(Mailbox, SwapWithTheCurrentSequenceLeavesItsEditsNowhere) {
    MailboxRig rig;
    rig.seq->currentSequence().steps[9].notes[0] = note(99);  // unsaved
    rig.run(SeqCommand::SwapSequences, {0, 0, 1, 7});
    EXPECT_EQ(rig.at(0, 0), 23);
    EXPECT_EQ(rig.at(1, 7), 0);
    EXPECT_FALSE(rig.seq->banks()[1].sequences[7].steps[9].notes[0].Active);
    EXPECT_EQ(idOf(rig.seq->savedCurrent()), 23);
    EXPECT_EQ(rig.seq->currentSeq(), 0);

    rig.run(SeqCommand::SwapSequences, {2, 2, 3, 3});
    EXPECT_EQ(rig.at(2, 2), 51);
    EXPECT_EQ(rig.at(3, 3), 34);
}

TEST(Mailbox, BankCopiesAndSwaps) {
    MailboxRig rig;
    rig.seq->banks()[5].settings.ChainOrder[0] = 4;
    rig.run(SeqCommand::SwapBanks, {5, 0, 5, 0});  // the same bank twice: unchanged
    for (int i = 0; i < SEQ_PER_BANK; ++i) EXPECT_EQ(rig.at(5, i), 80 + i);

    rig.seq->currentSequence().BPM = 190.0f;  // unsaved edit of (0, 0)
    rig.run(SeqCommand::CopyBank, {0, 0, 6, 0});
    EXPECT_EQ(rig.at(6, 0), 0);  // the saved version travels
    EXPECT_EQ(rig.at(6, 3), 3);

    rig.run(SeqCommand::CopyBank, {5, 0, 7, 0});
    EXPECT_EQ(rig.seq->banks()[7].settings.ChainOrder[0], 4);
    EXPECT_EQ(rig.at(7, 9), 89);

    rig.seq->currentSequence().BPM = 190.0f;
    rig.run(SeqCommand::SwapBanks, {0, 0, 2, 0});
    EXPECT_EQ(rig.at(0, 4), 36);
    EXPECT_EQ(rig.at(2, 0), 0);  // the old current sequence without its edit
    EXPECT_EQ(rig.at(2, 4), 4);
    EXPECT_EQ(idOf(rig.seq->savedCurrent()), 32);
}

TEST(Mailbox, PreparedSequencePastes) {
    MailboxRig rig;
    mark(rig.seq->preparedSequence(), 250 - 100);
    rig.run(SeqCommand::SelectAndPaste, {0, 0, 9, 9});
    EXPECT_EQ(rig.seq->currentBank(), 9);
    EXPECT_EQ(rig.at(9, 9), 150);
    EXPECT_EQ(idOf(rig.seq->savedCurrent()), 153);  // the stored content stays saved
    EXPECT_EQ(rig.loaded, 1);

    rig.run(SeqCommand::PasteAsSaved);
    EXPECT_EQ(idOf(rig.seq->savedCurrent()), 150);

    // An unknown command only clears the mailbox.
    rig.seq->postCommand(static_cast<SeqCommand>(42), {1, 1, 1, 1});
    rig.step(rig.tick + 1);
    EXPECT_EQ(rig.seq->pendingCommand(), 0);
    EXPECT_EQ(rig.seq->currentBank(), 9);
}

TEST(Mailbox, CommandsFromAnotherThreadWhilePlaying) {
    MailboxRig rig;
    for (int b = 0; b < 4; ++b)
        for (int i = 0; i < SEQ_PER_BANK; ++i) {
            Sequence& s = rig.seq->banks()[b].sequences[i];
            s.Length = 3;
            for (int k = 0; k < 4; ++k) s.steps[k].notes[1] = note(40 + k);
        }
    rig.seq->takeCurrentAsSaved();
    rig.seq->settings().seqChangeImmediate.store(true);
    rig.start(0);

    constexpr int POSTS = 100;
    std::atomic<bool> done{false};
    std::thread poster([&] {
        for (int n = 0; n < POSTS; ++n) {
            // A new command only once the router has taken the previous one.
            while (rig.seq->pendingCommand() != 0) std::this_thread::yield();
            const int bank = n % 4;
            const int index = (n * 7) % 16;
            if (n % 5 == 4) {
                rig.seq->postCommand(SeqCommand::SwapSequences, {bank, index, (bank + 1) % 4, 3});
            } else {
                rig.seq->selectSequence(bank, index, false);
            }
        }
        done.store(true);
    });
    std::uint32_t t = rig.tick;
    while (!done.load() || rig.seq->pendingCommand() != 0) rig.step(++t);
    poster.join();
    rig.runTo(t + 400);

    EXPECT_TRUE(rig.seq->isPlaying());
    EXPECT_EQ(rig.loaded, POSTS - POSTS / 5);
    EXPECT_EQ(rig.seq->currentBank(), (POSTS - 2) % 4);
    EXPECT_TRUE(rig.scheduler.verifyStructure());
    // Steps kept sounding one per period through all the changes.
    const auto ons = rig.ons();
    ASSERT_GT(ons.size(), 4u);
    for (std::size_t i = 1; i < ons.size(); ++i)
        EXPECT_LE(ons[i].first - ons[i - 1].first, 96u) << i;
}

// Two threads post at once, the router takes between them: every command taken is one whole
// post, never one writer's bank with the other's index.
TEST(Mailbox, PostsFromTwoThreadsAreTakenWhole) {
    MailboxRig rig;
    constexpr int LOADS = 4000;
    std::atomic<bool> stop{false};
    std::array<std::atomic<int>, 2> posts{};
    auto poster = [&](int first) {
        for (int n = 0; !stop.load(std::memory_order_relaxed); ++n) {
            const int target = first + (n % 2) * 2;  // diagonal slots only
            rig.seq->postCommand(SeqCommand::Load, {0, 0, target, target});
            posts[first - 1].store(n + 1, std::memory_order_relaxed);
        }
    };
    std::thread a(poster, 1);
    std::thread b(poster, 2);
    int torn = 0;
    std::uint32_t t = 0;
    // The router takes for as long as both threads keep posting.
    while (rig.loaded < LOADS || posts[0].load() < LOADS || posts[1].load() < LOADS) {
        rig.step(++t);
        if (rig.seq->currentBank() != rig.seq->currentSeq()) ++torn;
    }
    stop.store(true);
    a.join();
    b.join();
    rig.step(++t);
    EXPECT_EQ(torn, 0) << "a load paired one post's bank with another's index";
    EXPECT_EQ(rig.seq->currentBank(), rig.seq->currentSeq());
    EXPECT_GT(rig.loaded, 0);
}

// A sequence chosen on the screen with its patch lock and one chosen by program change without
// it, from two threads at once, while playing (each change waits for the sequence's end) and
// stopped (each loads at once): every load is one post's bank and index, and the lock goes
// with the choice that asked for it.
TEST(Mailbox, ChoicesFromTwoThreadsLoadWithTheirOwnBankAndPatchLock) {
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "changes at the end" : "changes at once");
        MailboxRig rig;
        for (int t = 1; t <= 4; ++t) {
            Sequence& s = rig.seq->banks()[t].sequences[t];
            s.Length = 0;  // one step: every step ends the sequence
            s.PatchLockBank = t;
            s.PatchLockPatch = t;
        }
        struct Load {
            int bank;
            int seq;
            bool recalled;
        };
        std::vector<Load> loads;
        std::atomic<int> loaded{0};
        rig.seq->setSeqLoadedCallback([&] {
            loads.push_back({rig.seq->currentBank(), rig.seq->currentSeq(), false});
            loaded.fetch_add(1, std::memory_order_release);
        });
        rig.seq->setLoadPatchCallback([&](int bank, int patch) {
            ASSERT_FALSE(loads.empty());
            loads.back().recalled = bank == rig.seq->currentBank() && patch == bank;
        });
        std::uint32_t t = 0;
        if (playing) {
            rig.start(1);
            t = rig.tick;
        }

        constexpr std::size_t LOADS = 3000;
        std::atomic<bool> stop{false};
        // Odd diagonal slots with the lock (the screen), even ones without (program change);
        // each thread chooses again once the previous change was made, both at once.
        auto poster = [&](int first, bool lock) {
            int seen = -1;
            for (int n = 0; !stop.load(std::memory_order_relaxed); ++n) {
                const int target = first + (n % 2) * 2;
                rig.seq->selectSequence(target, target, lock);
                while (loaded.load(std::memory_order_acquire) == seen &&
                       !stop.load(std::memory_order_relaxed))
                    std::this_thread::yield();
                seen = loaded.load(std::memory_order_acquire);
            }
        };
        std::thread screen(poster, 1, true);
        std::thread programChange(poster, 2, false);
        // The router ticks only while a choice waits, so posting threads a loaded machine holds
        // back do not use up the ticks.
        constexpr std::uint32_t TICK_LIMIT = 2'000'000;
        while (loads.size() < LOADS && t < TICK_LIMIT) {
            if (rig.seq->pendingCommand() == 0 && !rig.seq->changePending()) {
                std::this_thread::yield();
                continue;
            }
            rig.step(++t);
        }
        stop.store(true);
        screen.join();
        programChange.join();
        rig.step(++t);

        ASSERT_GE(loads.size(), LOADS) << "the changes kept being made";
        int torn = 0;
        int wrongLock = 0;
        for (const Load& l : loads) {
            if (l.bank != l.seq) ++torn;
            if (l.recalled != (l.seq % 2 == 1)) ++wrongLock;
        }
        EXPECT_EQ(torn, 0) << "a load paired one choice's bank with another's sequence";
        EXPECT_EQ(wrongLock, 0) << "a lock went to the other choice's load, or was lost";
        EXPECT_EQ(rig.seq->isPlaying(), playing);
    }
}

}  // namespace

namespace {

TEST(SequenceNames, RenamingTheShownSequenceRenamesItsName) {
    testsupport::TempRoot root;
    SequencerRig rig;
    SeqLoadJob job{&rig.seq->seqManager(), rig.seq.get()};
    loadSeqsWorker(&job);
    rig.seq->renameSequence(2, 3, "Bassline");
    rig.seq->selectSequence(2, 3, false);
    rig.step(1);
    EXPECT_EQ(rig.seq->currentName(), "Bassline");
    rig.seq->renameSequence(2, 4, "Other");
    EXPECT_EQ(rig.seq->currentName(), "Bassline");
    rig.seq->renameSequence(2, 3, "Lead");
    EXPECT_EQ(rig.seq->currentName(), "Lead");
    rig.seq->renameSequence(2, 3, "");  // what the name editor hands over for a blank name
    EXPECT_EQ(rig.seq->currentName(), "Lead") << "a blank name is refused by the library";
    EXPECT_EQ(rig.seq->namedBank(), 2);
    EXPECT_EQ(rig.seq->namedSeq(), 3);
}

}  // namespace
