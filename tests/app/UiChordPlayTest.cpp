// Chords taught and played as a player would on the running instrument (stepped board, every
// thread running): CHORD LEARN collects played keys on the chord-learn screen, ENTER makes them
// the chord the keys play, with CHORD KEY a key takes the chord into the key map file, and the
// clear-key-map confirmation empties that map.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "midi/ChordKeyMapFiles.h"
#include "tests/app/UiPlayerFixture.h"
#include "ui/UiScreenChordLearn.h"

namespace {

constexpr int CHORD_ON_SWITCH = 144;
constexpr int CHORD_KEY_SWITCH = 145;
constexpr int CHORD_LEARN_SWITCH = 146;
constexpr int ENTER_SWITCH = 101;

class UiChordPlayTest : public testsupport::UiPlayerTest {
  protected:
    void SetUp() override {
        UiPlayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        instrument_.playableSound();
        instrument_.step(5);
    }
    ChordManager& chords() { return instrument_.system().chords; }
    // Played on the DIN input and let go.
    void tap(int note) {
        instrument_.sendDin(testsupport::noteOnEvent(0, note, 100));
        instrument_.step(10);
        instrument_.sendDin(testsupport::noteOffEvent(0, note));
        instrument_.step(10);
    }
    // A column's note name (pump thread).
    std::string columnText(int i) {
        const auto t = ui().chordLearnScreen_->columnTexts(i);
        return std::string(t.letter) + t.sharp + t.octave;
    }
    std::string column(int i) {
        return onPump([&] { return columnText(i); });
    }
    // The voices one held note sounds, once they have settled.
    int voicesFor(int note) {
        EXPECT_TRUE(instrument_.runUntil([&] { return instrument_.soundingVoices() == 0; }, 3000));
        instrument_.sendDin(testsupport::noteOnEvent(0, note, 100));
        instrument_.runUntil([&] { return instrument_.soundingVoices() != 0; }, 2000);
        instrument_.step(20);
        const int count = std::popcount(instrument_.soundingVoices());
        instrument_.sendDin(testsupport::noteOffEvent(0, note));
        instrument_.step(5);
        return count;
    }
    void startLearning() {
        click(CHORD_LEARN_SWITCH);
        ASSERT_TRUE(screenBecomes(68));
        // The engine takes learning up in its next period; a player's first key comes later.
        ASSERT_TRUE(instrument_.runUntil([&] { return chords().stagingOn(); }, 3000));
        instrument_.step(5);
    }
    void learnCMajor() {
        startLearning();
        for (int note : {60, 64, 67}) tap(note);
        ASSERT_TRUE(instrument_.runUntil([&] { return chords().stagedCount() == 3; }, 3000));
        EXPECT_TRUE(untilOnPump([&] { return columnText(2) == "G4"; }, 3000));
        EXPECT_EQ(column(0), "C4");
        EXPECT_EQ(column(1), "E4");
    }
    void chordKeyOn() {
        click(CHORD_KEY_SWITCH);
        ASSERT_TRUE(instrument_.runUntil([&] { return panel().chordKeyButton.state_ != 0; }, 2000));
    }
    // ENTER on the staged keys, then the key that takes them with CHORD KEY on.
    void assignToKey(int key) {
        click(ENTER_SWITCH);
        ASSERT_TRUE(untilOnPump(
            [&] {
                return ui().chordLearnScreen_->currentIndex() == ui::ChordLearnState::AssignKey;
            },
            3000));
        instrument_.step(10);
        tap(key);
        ASSERT_TRUE(screenBecomes(26)) << "the key took the chord";
    }
};

TEST_F(UiChordPlayTest, ALearnedChordIsWhatEveryKeyPlays) {
    learnCMajor();
    click(ENTER_SWITCH);
    ASSERT_TRUE(screenBecomes(26));
    click(CHORD_ON_SWITCH);
    ASSERT_TRUE(instrument_.runUntil([&] { return panel().chordOn.state(0) != 0; }, 2000));
    EXPECT_EQ(voicesFor(48), 3);
    EXPECT_EQ(voicesFor(53), 3);
}

TEST_F(UiChordPlayTest, AKeyTakesTheChordIntoTheKeyMapWhichTheConfirmationClears) {
    chordKeyOn();
    learnCMajor();
    assignToKey(48);

    const std::string dir = chords().directory();
    ChordKeyMap stored;
    ASSERT_TRUE(instrument_.runUntil([&] { return loadChordKeyMap(dir, 0, stored); }, 3000));
    EXPECT_EQ(stored.entries_[48].count_, 3);
    EXPECT_EQ(stored.entries_[48].intervals_[1], 16);
    EXPECT_EQ(stored.entries_[50].count_, 1);

    click(CHORD_ON_SWITCH);
    ASSERT_TRUE(instrument_.runUntil([&] { return panel().chordOn.state(0) != 0; }, 2000));
    EXPECT_EQ(voicesFor(48), 3) << "the key plays its chord";
    EXPECT_EQ(voicesFor(50), 1) << "other keys play themselves";

    // The chord page's CLEAR CURRENT KEY MAP, confirmed with ENTER.
    ui().requests_.requestedScreen_.set(39);
    ui().requests_.screenRequest_.raise();
    ASSERT_TRUE(screenBecomes(39));
    click(ENTER_SWITCH);
    ASSERT_TRUE(screenBecomes(17));
    EXPECT_TRUE(instrument_.runUntil(
        [&] { return loadChordKeyMap(dir, 0, stored) && stored.entries_[48].count_ == 1; }, 3000));
    EXPECT_EQ(voicesFor(48), 1);
}

// A key map the card refuses: the key still takes the chord, and the mode's page says FAILURE,
// as a failed patch save does.
TEST_F(UiChordPlayTest, AKeyMapTheCardRefusesShowsFailure) {
    chordKeyOn();
    learnCMajor();
    refuseFile(chordKeyMapPath(chords().directory(), 0));
    EXPECT_TRUE(popupShows(26, ""));
    assignToKey(48);
    EXPECT_TRUE(popupShows(26, "FAILURE"));
    ChordKeyMap stored;
    EXPECT_FALSE(loadChordKeyMap(chords().directory(), 0, stored));
}

TEST_F(UiChordPlayTest, AKeyLearnsTenStagedKeysFromTheOldestKept) {
    chordKeyOn();
    startLearning();
    // Ten keys in an eight-key ring: the first two are overwritten, the third is the oldest.
    for (int note = 60; note < 70; ++note) tap(note);
    ASSERT_TRUE(untilOnPump([&] { return columnText(1) == "A4"; }, 3000));
    assignToKey(48);

    ChordKeyMap stored;
    ASSERT_TRUE(instrument_.runUntil(
        [&] { return loadChordKeyMap(chords().directory(), 0, stored); }, 3000));
    const ChordEntry& learned = stored.entries_[48];
    ASSERT_EQ(learned.count_, 8);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(learned.intervals_[k], 62 + k - 48) << k;
}

}  // namespace
