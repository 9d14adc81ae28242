// Saving a sequence under a new name on the running instrument: the step page's SAVE, a
// destination chosen with the step buttons, a name made on the name editor, and the file
// found on the card with the destination made the current sequence.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "tests/app/UiSeqPlayerFixture.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenProgSaveSeq.h"

namespace {

constexpr int STEP_PAGE = 30;
constexpr int STEP_SECTION = 5;
constexpr int SAVE_SEQ = 35;
constexpr int EDIT_NAME = 62;

using UiSaveSeqPlayTest = testsupport::UiSeqPlayerTest;

TEST_F(UiSaveSeqPlayTest, ASequenceNamedOnTheEditorIsStoredInTheChosenSlot) {
    store(0, 0, "riff", 7);  // the live record of the sequence a fresh start plays
    requests().progStateButton_.set(STEP_SECTION);
    press(requests().progStateRequest_);
    ASSERT_TRUE(screenBecomes(STEP_PAGE));
    press(requests().savePressed_);
    ASSERT_TRUE(screenBecomes(SAVE_SEQ));
    EXPECT_EQ(ui().currentMode(), 14);

    // Sequence 7 of bank 3.
    progStep(6);
    soft(2);
    progStep(2);
    auto& save = at<ui::UiScreenProgSaveSeq>(SAVE_SEQ);
    EXPECT_EQ(onPump([&] { return save.destBank_; }), 2);
    EXPECT_EQ(onPump([&] { return save.destSequence_; }), 6);
    press(requests().enterPressed_);
    ASSERT_TRUE(screenBecomes(EDIT_NAME));
    ui::UiScreenEditName& editor = *ui().editNameScreen_;
    // The router may name the start-up's sequence before or after the store above: the name
    // shown is the one the sequencer holds now.
    const std::string shown = sequencer().currentName();
    EXPECT_EQ(onPump([&] { return editor.currentName(); }), shown)
        << "the shown sequence's name to start from";

    soft(1);  // RANDOM
    ASSERT_TRUE(untilOnPump([&] { return editor.currentName() != shown; }));
    const std::string name = onPump([&] { return editor.currentName(); });
    ASSERT_FALSE(name.empty());
    soft(2);  // SAVE SEQ
    ASSERT_TRUE(screenBecomes(SEQ_PAGE));
    EXPECT_EQ(ui().currentMode(), 4);
    EXPECT_TRUE(onCard(2, 6));
    EXPECT_EQ(library().itemNames_[2][6], name);
    EXPECT_TRUE(onCard(0, 0)) << "the source keeps its file";
    // The router takes the copy: the destination plays from now on, with the source's content.
    ASSERT_TRUE(instrument_.runUntil(
        [&] { return sequencer().currentBank() == 2 && sequencer().currentSeq() == 6; }, 3000));
    EXPECT_EQ(liveLoad(sequencer().currentSequence().Length), 7);
    EXPECT_EQ(sequencer().currentName(), name);
}

// A full card: the save in place fails. The sequence page comes back as always and says
// FAILURE, as a failed patch save does; the sequence stays marked edited.
TEST_F(UiSaveSeqPlayTest, ASaveTheCardRefusesShowsFailureOnTheSequencePage) {
    store(0, 0, "riff", 7);
    std::atomic_ref<bool>(sequencer().currentSequence().modified).store(true);  // an edit
    refuseFile(library().itemFile(0, 0));
    openSeqPage();
    EXPECT_TRUE(popupShows(SEQ_PAGE, ""));
    press(requests().savePressed_);
    ASSERT_TRUE(screenBecomes(SAVE_SEQ));
    press(requests().enterPressed_);
    ASSERT_TRUE(screenBecomes(EDIT_NAME));
    soft(2);  // SAVE SEQ under the name it has
    ASSERT_TRUE(screenBecomes(SEQ_PAGE));
    EXPECT_TRUE(popupShows(SEQ_PAGE, "FAILURE"));
    EXPECT_FALSE(std::filesystem::is_regular_file(host(library().itemFile(0, 0))));
    EXPECT_TRUE(std::atomic_ref<bool>(sequencer().currentSequence().modified).load())
        << "what the card did not take is still an edit";
}

}  // namespace
