/*
 * Pins the numbering that ties modulation sources and destinations to rows. One test fixes exact
 * rows for chosen sources, a sweep then proves that all combinations stay inside the block, and
 * the last test checks the tables indexed by those rows, including which knob a destination gives
 * back.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "contracts/ModulationRows.h"

namespace {

TEST(ModulationRows, SourceToRowRule) {
    struct Case {
        ModMapSource source;
        int slot;
        int timbre;
        bool global;
        int row;
    };
    // The row can depend on more than the source. Kb gives 41 for timbre 0 without the global flag
    // and 53 for timbre 1 with it, and None gives 0 even with a slot, timbre and flag set. The
    // random triggers reach from row 7 in slot 0 to row 38 in slot 15.
    const Case cases[] = {
        {ModMapSource::None, 5, 1, true, 0},
        {ModMapSource::PitchLfoBi, 0, 0, false, 6},
        {ModMapSource::RandomTrigUni, 0, 0, false, 7},
        {ModMapSource::RandomTrigBi, 15, 1, true, 38},
        {ModMapSource::FilterEnv, 2, 1, true, 39},
        {ModMapSource::Kb, 0, 0, false, 41},
        {ModMapSource::Kb, 0, 1, true, 53},
        {ModMapSource::Gate, 0, 0, false, 66},
        {ModMapSource::Gate, 0, 1, true, 69},
        {ModMapSource::Trig, 0, 0, true, 70},
        {ModMapSource::ModWheelBi, 0, 1, true, 65},
        {ModMapSource::GLfo1Uni, 3, 0, false, 73},
        {ModMapSource::GRTrig2Bi, 3, 1, true, 82},
        {ModMapSource::ExpPedal, 0, 1, true, 48},
        {ModMapSource::CvIn2, 0, 0, false, 51},
        {ModMapSource::Offset, 0, 1, true, 72},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modSourceRow(c.source, c.slot, c.timbre, c.global), c.row)
            << MOD_SOURCE_NAMES[static_cast<std::size_t>(c.source)] << " slot " << c.slot
            << " timbre " << c.timbre << (c.global ? " global" : "");
    }
}

// Sources without a case in the table above are still held to the range 0 to MOD_SOURCE_ROWS - 1,
// because a row outside it would index past the block.
TEST(ModulationRows, EverySourceFeedsARowOfTheBlockInEverySlotAndTimbre) {
    for (int s = 0; s < MOD_SOURCE_COUNT; ++s) {
        for (int slot = 0; slot < 16; ++slot) {
            for (int timbre = 0; timbre < 2; ++timbre) {
                for (bool global : {false, true}) {
                    const int row =
                        modSourceRow(static_cast<ModMapSource>(s), slot, timbre, global);
                    EXPECT_GE(row, 0);
                    EXPECT_LT(row, MOD_SOURCE_ROWS) << MOD_SOURCE_NAMES[s];
                }
            }
        }
    }
}

TEST(ModulationRows, BipolarRowsAndGlobalDestinations) {
    int bipolar = 0;
    for (bool b : MOD_SOURCE_ROW_BIPOLAR) bipolar += b ? 1 : 0;
    // 2, 4, 6, the sixteen random bipolar rows, 41, 45, 47-53, 60, 61, 64 and 65.
    EXPECT_EQ(bipolar, 3 + 16 + 1 + 1 + 7 + 4);
    // The total of 32 would not notice two rows trading places, so one row of each kind is also
    // checked by name.
    EXPECT_TRUE(MOD_SOURCE_ROW_BIPOLAR[static_cast<std::size_t>(ModMapSourceRow::Kb)]);
    EXPECT_FALSE(MOD_SOURCE_ROW_BIPOLAR[static_cast<std::size_t>(ModMapSourceRow::Velocity)]);

    // Inserting a destination ahead of the global ones shifts this number.
    EXPECT_EQ(static_cast<int>(FIRST_GLOBAL_MOD_DEST), 49);
    EXPECT_EQ(std::string_view(MOD_DEST_NAMES[MOD_DEST_ROWS - 1]), "delaySend");
    // A linked time or cutoff gives back the knob of the right time or second cutoff.
    EXPECT_EQ(MOD_DEST_KNOBS[static_cast<std::size_t>(ModMapDest::DelayTimeLinked)], nullptr);
    // Wrapping the names in string_view compares their text and not their addresses. A null
    // pointer must not be wrapped that way, so destinations without a knob are compared with
    // nullptr directly.
    EXPECT_EQ(std::string_view(modDestRestoreKnob(ModMapDest::DelayTimeLinked)), "delayTimeRight");
    EXPECT_EQ(std::string_view(modDestRestoreKnob(ModMapDest::FilterLinkedCutoff)),
              "filter2Cutoff");
    EXPECT_EQ(std::string_view(modDestRestoreKnob(ModMapDest::Lfo2Amp)), "lfo2Amount");
    EXPECT_EQ(modDestRestoreKnob(ModMapDest::Kb), nullptr);
}

}  // namespace
