// The chord-learn screen and the clear-key-map confirmation over a real engine object (not
// started): note names, the staging columns, confirm with and without the chord-key function,
// the key request and its ways out, and which command elements reach the engine.
#include <gtest/gtest.h>

#include <string>

#include "platform/Framebuffer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenChordLearn.h"
#include "ui/UiScreenConfirmClearKeyMap.h"

namespace {

// One expected split of a MIDI note number into the three texts that chordNoteName returns. An
// empty octave string means that no octave is shown.
struct NameCase {
    int note;
    const char* letter;
    bool sharp;
    const char* octave;
};

// From note 12 up the expected octave is note / 12 - 1 in whole numbers: 60 gives 5 - 1 = 4 and
// 127 gives 10 - 1 = 9. Notes 0 to 11 would come out at -1, so an empty text is expected for them,
// and 12 is the first note with an octave.
TEST(ChordNoteName, LetterSharpAndOctaveOfEveryRange) {
    const NameCase cases[] = {
        {60, "C", false, "4"},
        {61, "C", true, "4"},
        {69, "A", false, "4"},
        {70, "A", true, "4"},
        {71, "B", false, "4"},
        {66, "F", true, "4"},
        {68, "G", true, "4"},
        {21, "A", false, "0"},
        {127, "G", false, "9"},
        // Below A0 the pitch class still comes from the table, not from outside it.
        {0, "C", false, ""},
        {1, "C", true, ""},
        {8, "G", true, ""},
        {9, "A", false, ""},
        {11, "B", false, ""},
        {12, "C", false, "0"},
    };
    for (const NameCase& c : cases) {
        const ui::ChordNoteName name = ui::chordNoteName(c.note);
        EXPECT_STREQ(name.letter, c.letter) << c.note;
        EXPECT_EQ(name.sharp, c.sharp) << c.note;
        EXPECT_STREQ(name.octave, c.octave) << c.note;
    }
}

class UiChordLearnTest : public uitest::UiMainWithEngineTest {
  protected:
    // The save function is replaced by a counter that reports success, so a test can tell when a
    // key map save is asked for. The flags are lowered last, so whatever the setup raised is not
    // mistaken for the result of a test's own step.
    void SetUp() override {
        UiMainWithEngineTest::SetUp();
        screen_ = ui_->chordLearnScreen_;
        ui_->saveKeyMap_ = [this] {
            ++keyMapSaves_;
            return true;
        };
        for (GlobalVirtualToggle* flag : flags()) flag->clearChanged();
    }
    std::array<GlobalVirtualToggle*, 6> flags() {
        PanelState& p = *panel_;
        return {&p.chordFlag1, &p.chordFlag2, &p.chordFlag3,
                &p.chordFlag4, &p.chordFlag5, &p.chordFlag6};
    }
    // What the engine's parameter pass does with the command flags, for the staged keys.
    void takeFlags() {
        PanelState& p = *panel_;
        // Only the first two flags have an effect here, because they are the ones that change the
        // staged keys. Flags 3 to 6 are just lowered, so a test has to check them before it calls
        // takeFlags.
        if (p.chordFlag1.isChanged()) chords_.setStagingOn(p.chordFlag1.state_ != 0);
        if (p.chordFlag2.isChanged()) chords_.clearStagedNotes();
        for (GlobalVirtualToggle* flag : flags()) flag->clearChanged();
    }
    // Joins the four parts of a column into one text: an unfilled column reads "-", and note 61
    // reads "C" + "#" + "4" = "C#4". Starting from a std::string makes each + join text.
    std::string column(int i) {
        const auto t = screen_->columnTexts(i);
        return std::string(t.empty) + t.letter + t.sharp + t.octave;
    }
    // A space follows each column, the last one included, so the expected strings end in a space.
    std::string columns() {
        std::string all;
        for (int i = 0; i < 8; ++i) all += column(i) + " ";
        return all;
    }

    ui::UiScreenChordLearn* screen_ = nullptr;
    int keyMapSaves_ = 0;
};

TEST_F(UiChordLearnTest, StagingShowsThePlayedKeysInOrderAndANinthReplacesTheFirst) {
    chords_.stageNote(50);  // left from an earlier learning
    ui_->showScreen(68);
    EXPECT_TRUE(panel_->chordFlag2.isChanged()) << "showing empties the staged keys";
    EXPECT_EQ(panel_->chordFlag1.state_, 1) << "learning on";
    EXPECT_EQ(panel_->chordLearnButton.ledMode_.load(), 4);
    // The engine is not started, so the clear request raised by showing the screen takes effect
    // only here. Without this call note 50 would still be staged.
    takeFlags();
    ui_->pumpOnce();
    EXPECT_EQ(columns(), "- - - - - - - - ");

    for (int note : {60, 64, 67}) chords_.stageNote(static_cast<std::uint8_t>(note));
    ui_->pumpOnce();
    EXPECT_EQ(columns(), "C4 E4 G4 - - - - - ");
    // These five fill columns 3 to 7, so all eight are taken before the next key.
    for (int note : {61, 62, 63, 65, 66}) chords_.stageNote(static_cast<std::uint8_t>(note));
    ui_->pumpOnce();
    EXPECT_EQ(columns(), "C4 E4 G4 C#4 D4 D#4 F4 F#4 ");
    // With no free column left, the ninth key goes back to column 0: note 72 is 72 / 12 - 1 = 5,
    // so C5 stands where C4 was.
    chords_.stageNote(72);
    ui_->pumpOnce();
    EXPECT_EQ(column(0), "C5");
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/chord_learn_staged"));

    // The button only raises the flag; the columns empty once takeFlags has acted on it and the
    // pump has redrawn them.
    screen_->onSoftButton2Press();  // CLEAR
    EXPECT_TRUE(panel_->chordFlag2.isChanged());
    takeFlags();
    ui_->pumpOnce();
    EXPECT_EQ(columns(), "- - - - - - - - ");
}

TEST_F(UiChordLearnTest, ConfirmWithoutChordKeyStoresTheChordAndLeavesForTheModesPage) {
    // Kept from before the screen opens, since showing it changes the LED mode and leaving has to
    // put this value back.
    const auto ledMode = panel_->chordLearnButton.ledMode_.load();
    ui_->showScreen(68);
    takeFlags();
    screen_->onEnterPress();
    EXPECT_TRUE(panel_->chordFlag3.isChanged()) << "the staged keys become the chord";
    EXPECT_EQ(ui_->currentScreen(), 26);
    EXPECT_EQ(panel_->chordFlag1.state_, 0) << "leaving stops learning";
    EXPECT_EQ(panel_->chordLearnButton.ledMode_.load(), ledMode);

    ui_->showScreen(68);  // CANCEL leaves without storing
    // Also lowers flag 3, which the confirm above left raised; otherwise the check after CANCEL
    // would see the old request.
    takeFlags();
    screen_->onSoftButton3Press();
    EXPECT_FALSE(panel_->chordFlag3.isChanged());
    EXPECT_EQ(ui_->currentScreen(), 26);
}

TEST_F(UiChordLearnTest, WithChordKeyTheChordWaitsForAKeyAndTheKeyMapIsWritten) {
    // Has to be on before the confirm, because it decides whether the chord is stored at once
    // through flag 3 or waits for a key through flag 4.
    panel_->chordKeyButton.setState(1);
    ui_->showScreen(68);
    // Comes before the keys are staged: the pending clear from showing the screen would otherwise
    // wipe them.
    takeFlags();
    for (int note : {60, 64, 67}) chords_.stageNote(static_cast<std::uint8_t>(note));
    screen_->onSoftButton0Press();
    ASSERT_EQ(screen_->currentIndex(), ui::ChordLearnState::AssignKey);
    EXPECT_TRUE(panel_->chordFlag4.isChanged()) << "the next key takes the chord";
    EXPECT_FALSE(panel_->chordFlag3.isChanged());
    EXPECT_EQ(panel_->chordLearnButton.ledLevel_.load(), 127);
    EXPECT_EQ(panel_->chordLearnButton.ledMode_.load(), 2);
    EXPECT_TRUE(lv_obj_has_flag(screen_->softButton(0), LV_OBJ_FLAG_HIDDEN));
    EXPECT_STREQ(lv_label_get_text(screen_->messageLabel(0)), "PRESS A KEY TO ASSIGN");
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/chord_learn_assign"));

    // The chord key switched off: back to staging, the staged keys kept.
    takeFlags();
    // Called as the engine would report the chord key going off; the state is checked after a
    // pump.
    engine_->callbacks_.chordKeyPressCallback_(false);
    ui_->pumpOnce();
    EXPECT_EQ(screen_->currentIndex(), ui::ChordLearnState::StageNotes);
    EXPECT_TRUE(panel_->chordFlag5.isChanged()) << "assigning ends";
    EXPECT_FALSE(panel_->chordFlag2.isChanged());
    EXPECT_EQ(panel_->chordLearnButton.ledLevel_.load(), 0);
    ui_->pumpOnce();
    // Column 2 holds the third staged key, 67, which shows that the round trip through the key
    // request lost nothing.
    EXPECT_EQ(column(2), "G4");

    // Back in the key request returns to staging too.
    screen_->onEnterPress();
    ASSERT_EQ(screen_->currentIndex(), ui::ChordLearnState::AssignKey);
    // Back goes up one state only, so screen 68 stays open instead of being left.
    screen_->onBack();
    EXPECT_EQ(screen_->currentIndex(), ui::ChordLearnState::StageNotes);
    EXPECT_EQ(ui_->currentScreen(), 68);

    // A key takes the chord: the key map is written and the mode's page comes back.
    screen_->onEnterPress();
    // Accepting a key does not save by itself: the counter is still 0 until the next pump, which
    // writes the key map and changes the screen.
    ui_->onChordKeyAccepted();
    EXPECT_EQ(keyMapSaves_, 0);
    ui_->pumpOnce();
    EXPECT_EQ(keyMapSaves_, 1);
    EXPECT_EQ(ui_->currentScreen(), 26);
}

TEST_F(UiChordLearnTest, ClearKeyMapNamesTheSelectedMapAndClearsOnlyWhenConfirmed) {
    auto* confirm = static_cast<ui::UiScreenConfirmClearKeyMap*>(ui_->screen(39));
    struct MapCase {
        int index;
        const char* ending;
    };
    // The second map is named like every other, not by the current patch.
    for (const MapCase& c : {MapCase{0, "KEY MAP 01"}, MapCase{1, "KEY MAP 02"},
                             MapCase{2, "KEY MAP 03"}, MapCase{7, "KEY MAP 08"}}) {
        panel_->chordKeyMap.setIndex(c.index);
        confirm->redraw();
        const std::string message = confirm->messageText();
        // The ending is ten characters long, and the number is the index plus one in two digits,
        // so index 7 ends in "KEY MAP 08". A message shorter than ten characters would make substr
        // throw.
        EXPECT_EQ(message.substr(message.size() - 10), c.ending) << c.index;
        EXPECT_STREQ(lv_label_get_text(confirm->titleLabel()), "CLEAR CURRENT KEY MAP");
    }
    panel_->chordKeyMap.setIndex(2);
    ui_->showScreen(17);
    ui_->showScreen(39);
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/confirm_clear_key_map"));

    confirm->onSoftButton3Press();  // CANCEL
    EXPECT_EQ(ui_->currentScreen(), 17);
    ui_->showScreen(39);
    confirm->onBack();
    EXPECT_EQ(ui_->currentScreen(), 26);
    EXPECT_FALSE(panel_->chordFlag6.isChanged()) << "nothing cleared yet";

    using Press = void (ui::UiScreenConfirmClearKeyMap::*)();
    // Soft button 0, Enter and the encoder push all have to confirm in the same way.
    for (Press press : {&ui::UiScreenConfirmClearKeyMap::onSoftButton0Press,
                        &ui::UiScreenConfirmClearKeyMap::onEnterPress,
                        &ui::UiScreenConfirmClearKeyMap::onEncoderPress}) {
        ui_->showScreen(39);
        // Lowered before each press, so every way of confirming has to raise the flag itself.
        panel_->chordFlag6.clearChanged();
        (confirm->*press)();
        EXPECT_TRUE(panel_->chordFlag6.isChanged());
        // The first round comes from screen 26, where Back had led, so a confirm ends on 17 even
        // when 17 was not the screen shown before.
        EXPECT_EQ(ui_->currentScreen(), 17);
    }
}

}  // namespace
