// The step page's multi-note edits on one lane: gate turns in the fine and coarse ranges,
// inversion, voice leading, ties and the initialisation of a step by sub-page.
#include <gtest/gtest.h>

#include "ui/StepNoteEdits.h"

namespace {

using ui::SeqLane;

// Builds an active note; a test that needs an inactive one clears Active afterwards.
SeqNote note(int pitch, float gate = 0.5f, bool tie = false) {
    SeqNote n;
    n.Pitch = pitch;
    n.GateLength = gate;
    n.IsTie = tie;
    n.Active = true;
    return n;
}

// The limits follow from the cases: 0.02 less five hundredths is held at 0.01, 15 plus 3 is held
// at the step count of 16, and 3 less 5 is held at 1. A gate of exactly 1.0 is the border, going
// down by a hundredth to 0.99 but up by a whole step to 2.0.
TEST(StepNoteEdits, GateTurnsMoveShortGatesByHundredthsAndLongOnesBySteps) {
    struct Case {
        const char* what;
        std::vector<std::pair<float, bool>> gates;  // gate, tie of slots 0..
        int d;
        std::vector<float> expected;
    } cases[] = {
        {"mixed selection moves only the short gate",
         {{0.5f, false}, {2.0f, false}},
         1,
         {0.51f, 2.0f}},
        {"a long gate alone moves by a step", {{2.0f, false}}, 1, {3.0f}},
        {"one step turned down is short", {{1.0f, false}}, -1, {0.99f}},
        {"one step turned up is long", {{1.0f, false}}, 1, {2.0f}},
        {"a tied short gate stays", {{0.5f, true}}, 1, {0.5f}},
        {"short gates stop at 1 %", {{0.02f, false}}, -5, {0.01f}},
        {"long gates stop at the step count", {{15.0f, false}}, 3, {16.0f}},
        {"long gates do not fall below a step", {{3.0f, false}}, -5, {1.0f}},
    };
    for (const Case& c : cases) {
        SeqLane lane{};
        for (std::size_t i = 0; i < c.gates.size(); ++i)
            lane[i] = note(60, c.gates[i].first, c.gates[i].second);
        // The mask 0xff selects all eight slots. The result counts the selected active notes,
        // including those whose gate stays put: the mixed selection gives 2 though one gate moves,
        // and the tied note gives 1.
        EXPECT_EQ(ui::turnGates(lane, 0xff, c.d, 16), static_cast<int>(c.gates.size())) << c.what;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(lane[i].GateLength, c.expected[i], 1e-5) << c.what;
    }
    SeqLane lane{};
    lane[0] = note(60, 0.5f);
    lane[1] = note(60, 0.5f);
    lane[2] = note(60, 0.5f);
    lane[2].Active = false;
    // Mask 0b101 selects slots 0 and 2. Slot 2 is inactive and slot 1 is not selected, which
    // leaves slot 0 as the one note counted.
    EXPECT_EQ(ui::turnGates(lane, 0b101, 1, 16), 1) << "unselected and inactive notes stay";
    EXPECT_NEAR(lane[1].GateLength, 0.5f, 1e-6);
    EXPECT_NEAR(lane[2].GateLength, 0.5f, 1e-6);
}

// Upwards the lowest note, 60, rises an octave to 72 and so passes 67; downwards the highest, 67,
// drops to 55 and so passes 60. The flag false means up, true means down.
TEST(StepNoteEdits, InversionMovesTheOuterNoteByOctavesPastTheOtherEnd) {
    SeqLane lane{};
    lane[0] = note(60);
    lane[1] = note(64);
    lane[2] = note(67);
    SeqLane up = lane;
    EXPECT_TRUE(ui::invertSelection(up, 0xff, false));
    EXPECT_EQ(up[0].Pitch, 72);
    SeqLane down = lane;
    EXPECT_TRUE(ui::invertSelection(down, 0xff, true));
    EXPECT_EQ(down[2].Pitch, 55);

    // Never out of 12..96; equal pitches change nothing.
    SeqLane top{};
    // An octave up would take 90 to 102, above the limit of 96, so the edit is refused and the
    // pitch stays as it was.
    top[0] = note(90);
    top[1] = note(95);
    EXPECT_FALSE(ui::invertSelection(top, 0xff, false));
    EXPECT_EQ(top[0].Pitch, 90);
    SeqLane same{};
    same[0] = note(60);
    same[1] = note(60);
    EXPECT_FALSE(ui::invertSelection(same, 0xff, false));
    // Far apart: several octaves in one press.
    SeqLane wide{};
    // 24 climbs through 36, 48 and 60 to 72, the first octave above 70.
    wide[0] = note(24);
    wide[1] = note(70);
    EXPECT_TRUE(ui::invertSelection(wide, 0xff, false));
    EXPECT_EQ(wide[0].Pitch, 72);
}

TEST(StepNoteEdits, VoiceLeadOrdersActiveNotesByPitchAndKeepsTheRestBehind) {
    SeqLane lane{};
    // The pitches 100 to 107 record each slot's starting place. Slots 0, 3, 5 and 6 are then
    // overwritten with active notes, so slots 1, 2, 4 and 7 should follow the sorted notes in that
    // order, as 101, 102, 104 and 107.
    for (int i = 0; i < 8; ++i) lane[i].Pitch = 100 + i;  // inactive markers
    lane[0] = note(67);
    lane[3] = note(60);
    lane[5] = note(64);
    lane[6] = note(60);
    lane[6].Velocity = 7;  // the second 60 keeps its place after the first
    ui::voiceLead(lane);
    EXPECT_EQ(lane[0].Pitch, 60);
    EXPECT_EQ(lane[1].Pitch, 60);
    EXPECT_EQ(lane[1].Velocity, 7);
    EXPECT_EQ(lane[2].Pitch, 64);
    EXPECT_EQ(lane[3].Pitch, 67);
    const int rest[] = {101, 102, 104, 107};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(lane[4 + i].Active);
        EXPECT_EQ(lane[4 + i].Pitch, rest[i]);
    }
}

TEST(StepNoteEdits, TieGivesAShortNoteAWholeStepAndUntieKeepsIt) {
    SeqLane lane{};
    lane[0] = note(60, 0.3f);
    ui::toggleTies(lane, 0xff);
    EXPECT_TRUE(lane[0].IsTie);
    EXPECT_FLOAT_EQ(lane[0].GateLength, 1.0f);
    // The second toggle only clears the tie; the earlier gate of 0.3 is not brought back.
    ui::toggleTies(lane, 0xff);
    EXPECT_FALSE(lane[0].IsTie);
    EXPECT_FLOAT_EQ(lane[0].GateLength, 1.0f);
}

TEST(StepNoteEdits, InitClearsWhatTheShownSubPageHolds) {
    SeqStep step;
    // Timbres alternate between 0 and 1 in both lanes, so a filter on one timbre clears four notes
    // of a lane and leaves four.
    for (int i = 0; i < 8; ++i) {
        step.notes[i] = note(60);
        step.notes[i].Timbre = i % 2;
        step.coinTossNotes[i] = note(62);
        step.coinTossNotes[i].Timbre = i % 2;
    }
    step.NoteProbabilityA = 0.7f;
    step.ParamRecord[0] = 5;
    auto activeCount = [](const SeqLane& lane) {
        int n = 0;
        for (const SeqNote& x : lane) n += x.Active ? 1 : 0;
        return n;
    };
    // mainLeft and coinLeft are the active notes remaining in each lane, and chancesReset tells
    // whether the 0.7 probability went to zero. Sub-page 3 resets the chance and keeps the notes,
    // while 6 clears just the coin-toss lane.
    struct Case {
        int subPage;
        TimbreFilter filter;
        int mainLeft, coinLeft;
        bool chancesReset, changed;
    } cases[] = {
        {0, {}, 0, 0, true, true},
        {1, {true, 0}, 4, 4, true, true},  // live record mode, timbre
                                           // A edited
        {6, {}, 8, 0, false, true},
        {3, {}, 8, 8, true, true},
        {2, {}, 8, 8, false, false},
        {4, {}, 8, 8, false, false},
    };
    for (const Case& c : cases) {
        // Works on a copy, so each case starts from the full step.
        SeqStep s = step;
        EXPECT_EQ(ui::initStep(s, c.subPage, c.filter), c.changed) << c.subPage;
        EXPECT_EQ(activeCount(s.notes), c.mainLeft) << c.subPage;
        EXPECT_EQ(activeCount(s.coinTossNotes), c.coinLeft) << c.subPage;
        EXPECT_EQ(s.NoteProbabilityA == 0.0f, c.chancesReset) << c.subPage;
        EXPECT_EQ(s.ParamRecord[0], 5);
        // Even where the notes were cleared the pitch survives: initialising a note switches it
        // off without wiping it.
        EXPECT_EQ(s.notes[0].Pitch, 60);
    }
    // The coin-toss lane already empty: nothing counts as changed.
    SeqStep empty;
    // The same sub-page reported a change above, where the coin-toss lane held eight active notes.
    EXPECT_FALSE(ui::initStep(empty, 6, {}));
}

}  // namespace
