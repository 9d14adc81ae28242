/*
 * Exercises the patch manager on top of the file format: storing and recalling slots, saving,
 * copying, swapping and renaming patches, and filling every slot at start-up. A library place is a
 * bank and a patch of 0 to 15 each, and its slot is bank * 16 + patch, while folder names count
 * from 1. The tests check that slot values, slot names and library files move together, and that
 * an operation whose file step fails leaves them as they were. Failures are produced by scripting
 * the result of the next rename command. The start-up tests put files in place first, then run
 * loadPatchLibrary and look at what each slot received.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "platform/Commands.h"
#include "storage/LibraryDocument.h"
#include "storage/PatchFile.h"
#include "storage/PatchLoader.h"
#include "tests/storage/StorageFixture.h"

namespace storagetest {
namespace {

using storage::PatchManager;

class PatchManagerTest : public PatchTest {
  protected:
    // Loads from a folder these tests put nothing in, so no library entries come from it. Saved
    // patches still land under /mnt/sd/library.
    void loadEmptyLibrary() { patches_->disk_.loadLibrary("/media/usb0/none"); }
    // On an empty library: "First" (glide 0.2) as bank 0 patch 0, "Second" (glide 0.7) as
    // bank 1 patch 1.
    bool saveTwoPatches() {
        loadEmptyLibrary();
        // Slot 17 is 17 / 16 = 1 and 17 % 16 = 1, the second patch of the second bank, so its file
        // goes to bank02/patch02.
        for (auto [slot, glide, name] : {std::tuple{0, 0.2f, "First"}, {17, 0.7f, "Second"}}) {
            panel_->glide.setTimbreValue(TIMBRE_BOTH, glide);
            patches_->disk_.itemNames_[slot / 16][slot % 16] = name;
            if (patches_->savePatch(slot, slot / 16, slot % 16, false) != 0) return false;
            // The slot's own name is kept apart from the library's entry and is set here by hand,
            // so that the swap test can follow it.
            patches_->patchNames_[slot] = name;
        }
        return true;
    }
};

// Recalls one stored slot twice, first for timbre A alone and then for both. Only the second
// recall may touch the global delay mix and move the two recall signals.
TEST_F(PatchManagerTest, RecallOfOneTimbreLeavesGlobalsAndSignals) {
    PanelState& p = *panel_;
    p.delayMix.setValue(0.5f);
    p.glide.setTimbreValue(TIMBRE_BOTH, 0.6f);
    patches_->storeCurrentToSlot(3);
    // The live values are moved away from the stored ones, so that a value left alone and a value
    // recalled can be told apart.
    p.delayMix.setValue(0.2f);
    p.glide.setTimbreValue(TIMBRE_BOTH, 0.1f);
    const auto s1 = p.recallSignal1.state_.load();
    const auto s2 = p.recallSignal2.state_.load();

    patches_->recallSlotToTimbre(3, TIMBRE_A);
    EXPECT_NEAR(p.glide.valueA_, 0.6f, 1e-6f);
    EXPECT_NEAR(p.glide.valueB_, 0.1f, 1e-6f);
    EXPECT_NEAR(p.delayMix.value_, 0.2f, 1e-6f);
    EXPECT_EQ(p.recallSignal1.state_, s1);

    patches_->recallSlotToTimbre(3, TIMBRE_BOTH);
    EXPECT_NEAR(p.delayMix.value_, 0.5f, 1e-6f);
    EXPECT_NE(p.recallSignal1.state_, s1);
    EXPECT_NE(p.recallSignal2.state_, s2);
}

// Storing copies the current view settings into two elements of their own, which is what the
// change callback counts. The second store finds them already equal and announces nothing.
TEST_F(PatchManagerTest, StoringKeepsTheViewStateAndAnnouncesOnlyItsChanges) {
    PanelState& p = *panel_;
    int announced = 0;
    p.changedElementCallback_ = [&](BaseElement*) { ++announced; };
    p.displayTimbre_ = 1;
    p.linkedEdit_ = true;
    patches_->storeCurrentToSlot(9);
    EXPECT_EQ(announced, 2) << "only the two view keys changed";
    EXPECT_EQ(p.savedDisplayTimbre.slotValues_[9], 1);
    EXPECT_EQ(p.savedLinkedEdit.slotValues_[9], 1);
    patches_->storeCurrentToSlot(10);
    EXPECT_EQ(announced, 2);
}

TEST_F(PatchManagerTest, SavingWritesTheFileAndStoresLiveValuesIntoTheTarget) {
    loadEmptyLibrary();
    PanelState& p = *panel_;
    p.glide.setTimbreValue(TIMBRE_BOTH, 0.6f);
    patches_->disk_.itemNames_[1][2] = "Glider";
    // With false as the last argument the live values are saved, whatever the first slot holds.
    // Bank 1 and patch 2 make the target 1 * 16 + 2 = 18, the slot checked next.
    ASSERT_EQ(patches_->savePatch(COMPARE_SLOT, 1, 2, false), 0);
    EXPECT_NEAR(p.glide.slotValues_[18][0], p.glide.timbreDisplayValue(TIMBRE_A), 1e-6f);
    libconfig::Config doc;
    ASSERT_TRUE(storage::readDocument(doc, "/mnt/sd/library/bank02/patch03/Glider.jvp"));
    EXPECT_TRUE(storage::loadPatch(keys(), doc, 100));

    // The next rename command is made to fail, and savePatch must pass that on as -1. The call
    // after it asks for bank 16, one past the last, and gets the same answer.
    platform::commands().scriptStatus(platform::CommandKind::Rename, 1);
    EXPECT_EQ(patches_->savePatch(18, 1, 2, true), -1) << "a failed write is reported";
    EXPECT_EQ(patches_->savePatch(18, 16, 0, true), -1);
}

TEST_F(PatchManagerTest, CopyingASlotCarriesItsName) {
    panel_->glide.setTimbreValue(TIMBRE_BOTH, 0.3f);
    patches_->storeCurrentToSlot(4);
    patches_->patchNames_[4] = "Source";
    // Given a different name on purpose: the copy must replace the working name as well as the
    // patch name.
    patches_->workingNames_[5] = "edited";
    patches_->copySlotValues(4, 5);
    EXPECT_EQ(patches_->patchNames_[5], "Source");
    EXPECT_EQ(patches_->workingNames_[5], "Source");
    EXPECT_NEAR(panel_->glide.slotValues_[5][1], panel_->glide.slotValues_[4][1], 1e-6f);
}

// The return value tells three outcomes apart: 0 for a swap that leaves the selected patch alone,
// 1 when the selected patch was one of the two, and -1 when the files could not be moved.
TEST_F(PatchManagerTest, SwappingPatchesMovesValuesNamesAndFiles) {
    ASSERT_TRUE(saveTwoPatches());
    PanelState& p = *panel_;
    const float first = p.glide.slotValues_[0][0];
    const float second = p.glide.slotValues_[17][0];
    // Selects a patch in a bank that takes no part in the swap, so no recall is due.
    patches_->currentBank_ = 3;
    EXPECT_EQ(patches_->swapPatches(0, 0, 1, 1), 0) << "neither is selected";
    EXPECT_FLOAT_EQ(p.glide.slotValues_[0][0], second);
    EXPECT_FLOAT_EQ(p.glide.slotValues_[17][0], first);
    EXPECT_EQ(patches_->patchNames_[0], "Second");
    EXPECT_TRUE(fileExists("/mnt/sd/library/bank01/patch01/Second.jvp"));
    EXPECT_TRUE(fileExists("/mnt/sd/library/bank02/patch02/First.jvp"));

    patches_->currentBank_ = 0;
    patches_->currentPatch_ = 0;
    // Moves the live glide off both stored values, so the recall after the swap is visible. The
    // second swap undoes the first, and slot 0 holds the "First" values again.
    p.glide.setTimbreValue(TIMBRE_BOTH, 0.0f);
    EXPECT_EQ(patches_->swapPatches(0, 0, 1, 1), 1);
    EXPECT_NEAR(p.glide.timbreDisplayValue(TIMBRE_A), first, 1e-5f) << "selected: recalled";
    EXPECT_EQ(p.glide.touched_, 0);

    // A failed file move changes nothing, in memory or on disk.
    const auto files = filesUnder("/mnt/sd/library");
    platform::commands().scriptStatus(platform::CommandKind::Rename, 1);
    EXPECT_EQ(patches_->swapPatches(0, 0, 1, 1), -1);
    EXPECT_FLOAT_EQ(p.glide.slotValues_[0][0], first);
    EXPECT_EQ(patches_->patchNames_[0], "First");
    EXPECT_EQ(filesUnder("/mnt/sd/library"), files);
}

// With a recall callback given to the manager, a swap must only ask for the recall and leave the
// live values to whoever answers. Without one, as in the test above, the manager recalls by
// itself.
TEST_F(PatchManagerTest, SwappingTheSelectedPatchHandsItsRecallToTheValuesOwner) {
    std::vector<std::pair<int, bool>> requests;
    // The manager is replaced before the two patches are saved, since their names and library
    // entries live in it. The panel stays the same.
    patches_ = std::make_unique<PatchManager>(
        *panel_, [&](int slot, bool clearTouched) { requests.emplace_back(slot, clearTouched); });
    ASSERT_TRUE(saveTwoPatches());
    PanelState& p = *panel_;
    p.glide.setTimbreValue(TIMBRE_BOTH, 0.0f);
    p.glide.touched_ = 1;

    patches_->currentBank_ = 3;
    EXPECT_EQ(patches_->swapPatches(0, 0, 1, 1), 0);
    EXPECT_TRUE(requests.empty()) << "neither is selected";

    // This time the second of the two places is the selected one. Its slot is 1 * 16 + 1 = 17,
    // which the request must name, with true for clearing the touched marks.
    patches_->currentBank_ = 1;
    patches_->currentPatch_ = 1;
    EXPECT_EQ(patches_->swapPatches(0, 0, 1, 1), 1);
    EXPECT_EQ(requests, (std::vector<std::pair<int, bool>>{{17, true}}));
    EXPECT_FLOAT_EQ(p.glide.valueA_, 0.0f) << "nothing recalled on the calling thread";
    EXPECT_EQ(p.glide.touched_, 1);
}

// The slot's two names follow the file: they change once the rename on disk has worked, and stay
// as they are when it is refused.
TEST_F(PatchManagerTest, RenamingFollowsTheLibrary) {
    loadEmptyLibrary();
    patches_->disk_.itemNames_[0][0] = "Old";
    ASSERT_EQ(patches_->savePatch(0, 0, 0, false), 0);
    EXPECT_EQ(patches_->renamePatch(0, 0, "New"), 0);
    EXPECT_EQ(patches_->patchNames_[0], "New");
    EXPECT_EQ(patches_->workingNames_[0], "New");
    EXPECT_TRUE(fileExists("/mnt/sd/library/bank01/patch01/New.jvp"));

    platform::commands().scriptStatus(platform::CommandKind::Rename, 1);
    EXPECT_EQ(patches_->renamePatch(0, 0, "Newer"), -1);
    EXPECT_EQ(patches_->patchNames_[0], "New") << "a refused rename leaves the slot's name";
}

// Writes a valid initial patch from the panel's starting values.
void writeInitialPatch(const PatchKeyTable& keys) {
    libconfig::Config doc;
    // Writing live values also stores them into the target slot, so the scratch slot is given and
    // none of the 256 library slots is disturbed.
    storage::writePatchDocument(keys, doc, SCRATCH_SLOT, SCRATCH_SLOT, false);
    putFile(storage::INITIAL_PATCH_FILE, documentText(doc));
}

// With only the initial patch on disk, its values and name go to all 256 slots. The library
// entries get the name in small letters, the slots in capitals.
TEST_F(PatchManagerTest, StartUpWithoutFilesGivesTheInitialPatchEverywhere) {
    writeInitialPatch(keys());
    EXPECT_EQ(storage::loadPatchLibrary(*patches_), 0);
    EXPECT_EQ(patches_->patchNames_[INITIAL_SLOT], "INITIAL PATCH");
    for (int slot = 0; slot < 256; ++slot) {
        ASSERT_EQ(patches_->patchNames_[slot], "INITIAL PATCH");
        ASSERT_EQ(patches_->workingNames_[slot], "INITIAL PATCH");
    }
    EXPECT_EQ(patches_->disk_.itemNames_[15][15], "initial patch");
    EXPECT_EQ(panel_->glide.startupFlag_, 1);
}

TEST_F(PatchManagerTest, StartUpFillsEverySlotFromItsFileOrTheInitialPatch) {
    writeInitialPatch(keys());
    PanelState& p = *panel_;
    // Library: every patch with its own glide; one of version 5 with a later filter order.
    for (int slot = 0; slot < 256; ++slot) {
        // Gives every slot a glide of its own, so a file loaded into the wrong slot is noticed:
        // slot 200 gets 200 / 512 = 0.390625.
        p.glide.setTimbreValue(TIMBRE_BOTH, static_cast<float>(slot) / 512.0f);
        libconfig::Config doc;
        storage::writePatchDocument(keys(), doc, SCRATCH_SLOT, SCRATCH_SLOT, false);
        // Bank and patch numbers are one higher than the index and padded to two digits: slot 200
        // becomes bank13/patch09/P200.jvp.
        putFile("/mnt/sd/library/bank" + std::string(slot / 16 < 9 ? "0" : "") +
                    std::to_string(slot / 16 + 1) + "/patch" + (slot % 16 < 9 ? "0" : "") +
                    std::to_string(slot % 16 + 1) + "/P" + std::to_string(slot) + ".jvp",
                documentText(doc));
    }
    const std::string old = "/mnt/sd/library/bank01/patch02/P1.jvp";
    {
        libconfig::Config doc;
        p.filtersOrder.setIndex(TIMBRE_A, 1);
        storage::writePatchDocument(keys(), doc, SCRATCH_SLOT, SCRATCH_SLOT, false);
        // Version 5 together with a filter order other than the first is refused by the reader.
        // This file replaces the good one of slot 1, which must then fall back to the initial
        // patch.
        doc.getRoot()["Version"] = 5;
        putFile(old, documentText(doc));
    }
    const std::string oldText = readFile(old);
    // A new panel and manager do the loading, so nothing left over from writing the files can pass
    // for a loaded value.
    PanelState fresh;
    fresh.changedElementCallback_ = [](BaseElement*) {};
    PatchManager loaded(fresh);
    storage::loadPatchLibrary(loaded);
    EXPECT_EQ(loaded.patchNames_[0], "P0");
    EXPECT_EQ(loaded.patchNames_[255], "P255");
    EXPECT_NEAR(fresh.glide.slotValues_[200][1], 200.0f / 512.0f, 1e-4f);
    EXPECT_EQ(loaded.patchNames_[1], "INITIAL PATCH");
    EXPECT_FLOAT_EQ(fresh.glide.slotValues_[1][0], fresh.glide.slotValues_[INITIAL_SLOT][0]);
    EXPECT_EQ(loaded.disk_.itemNames_[0][1], "P1") << "the library keeps its name";
    EXPECT_EQ(readFile(old), oldText) << "and its file";
}

// Without an initial patch the error name takes the place of its name wherever the fallback is
// used: in slot 0, whose file has a version but no keys, and in slot 37, which has no file.
TEST_F(PatchManagerTest, AMissingInitialPatchIsNamedAsAnError) {
    putFile("/mnt/sd/library/bank01//patch01/Broken.jvp", "Version = 14;");
    storage::loadPatchLibrary(*patches_);
    EXPECT_EQ(patches_->patchNames_[INITIAL_SLOT], "INIT PATCH ERR");
    EXPECT_EQ(patches_->patchNames_[0], "INIT PATCH ERR");
    EXPECT_EQ(patches_->workingNames_[37], "INIT PATCH ERR");
}

}  // namespace
}  // namespace storagetest

namespace storagetest {
namespace {

// A fresh root has neither the initial patch nor a library: every slot holds the values the
// elements were built with, so the start-up recall changes nothing and timbre A keeps its voices.
TEST_F(PatchTest, WithoutPatchFilesEverySlotHoldsTheBuiltValues) {
    PanelState& p = *panel_;
    // Taken before the library is loaded, as these built values are what each recall below has to
    // give back.
    const float cutoffB = p.filter1Cutoff.timbreDisplayValue(TIMBRE_B);
    const int order = p.filtersOrder.indexA_;
    const float delayMix = p.delayMix.displayValue();
    // A missing initial patch does not make the start-up fail: the result is still 0, and only the
    // slot's name tells of it.
    ASSERT_EQ(storage::loadPatchLibrary(*patches_), 0);
    EXPECT_EQ(patches_->patchNames_[INITIAL_SLOT], "INIT PATCH ERR");
    for (int slot : {0, 37, 255}) {
        // Cleared before each recall, so that a set mark afterwards can only come from the recall.
        // The first, a middle and the last library slot are tried.
        p.voiceControlTimbreACount.clearChanged();
        p.voiceControlTimbreBCount.clearChanged();
        ASSERT_TRUE(p.recallSlotToTimbre(slot, TIMBRE_BOTH));
        EXPECT_EQ(p.voiceControlTimbreACount.value_, 8) << slot;
        EXPECT_EQ(p.voiceControlTimbreBCount.value_, 0) << slot;
        EXPECT_FALSE(p.voiceControlTimbreACount.isChanged()) << slot;
        EXPECT_FLOAT_EQ(p.filter1Cutoff.timbreDisplayValue(TIMBRE_B), cutoffB) << slot;
        EXPECT_EQ(p.filtersOrder.indexA_, order) << slot;
        EXPECT_FLOAT_EQ(p.delayMix.displayValue(), delayMix) << slot;
    }
}

}  // namespace
}  // namespace storagetest
