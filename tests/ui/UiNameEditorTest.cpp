// The name editor: loading a name into the cells, the cursor and the data knob, confirm and
// cancel, random names, and init's delete and insert.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Random.h"
#include "storage/RandomPatchName.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/ProgramScreensFixture.h"
#include "ui/UiScreenEditName.h"

namespace {

// Drives the name editor, screen 62, through its soft buttons and reads back its cells, its cursor
// and the names it confirms. open() hands the editor a return screen and a callback, loads a name
// and shows the screen. Every confirmation appends to confirmed_, which open() does not empty, so
// a test that opens the editor again must clear the list or allow for what it already holds.
// TearDown drops scripted random bytes so that none reach a later test.
class UiNameEditorTest : public uitest::ProgramScreensTest {
  protected:
    void SetUp() override {
        ProgramScreensTest::SetUp();
        editor_ = ui_->editNameScreen_;
        // prepare() is handed this member's address, so the function has to outlive open().
        callback_ = [this](std::string name) { confirmed_.push_back(name); };
    }
    void TearDown() override {
        platform::clearRandomScript();
        ProgramScreensTest::TearDown();
    }
    void open(const std::string& name, int maxLength) {
        editor_->prepare(26, &callback_, ui::UiScreenEditName::SAVE_NAME_TEXT);
        editor_->loadName(name, maxLength, 0);
        ui_->showScreen(62);
        pump();
    }
    // Joins all 16 cells whatever the length limit, so an expected text is padded with blanks to
    // 16 characters.
    std::string cells() {
        std::string s;
        for (int i = 0; i < 16; ++i) s += editor_->cellText(i);
        return s;
    }
    void focusCell(int cell) { lv_group_focus_obj(editor_->cellLabel(cell)); }

    ui::UiScreenEditName* editor_ = nullptr;
    std::function<void(std::string)> callback_;
    std::vector<std::string> confirmed_;
};

TEST_F(UiNameEditorTest, LoadingFitsTheNameToTheCellsAndTheCharacterSet) {
    struct Case {
        const char* name;
        int maxLength;
        const char* cells;
        int focusable;
    };
    // The limit decides how many cells take the focus: with 9, "sixteen letters!" is cut after its
    // ninth character and the other seven cells stay blank. Capitals become small letters, and '.'
    // and '*' turn into blanks, while digits and brackets stay.
    const Case cases[] = {
        {"abcdefghijklmnopqrst", 16, "abcdefghijklmnop", 16},
        {"sixteen letters!", 9, "sixteen l       ", 9},
        {"A.B*c", 16, "a b c           ", 16},
        {"Pad 2 (soft)", 16, "pad 2 (soft)    ", 16},
        {"", 12, "                ", 12},
    };
    for (const Case& c : cases) {
        open(c.name, c.maxLength);
        EXPECT_EQ(cells(), c.cells) << c.name;
        EXPECT_EQ(static_cast<int>(lv_group_get_obj_count(editor_->group())), c.focusable);
        EXPECT_EQ(editor_->cursor_, 0);
        EXPECT_EQ(engine_->encoderTarget_.load(), &panel_->nameCharacter[0]);
    }
}

TEST_F(UiNameEditorTest, ConfirmPassesTheNameWithoutTrailingBlanks) {
    // Only trailing blanks go; leading and inner ones are part of the name. A name of nothing but
    // blanks still reaches the callback, as an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "abc"}, {" lead in", " lead in"}, {"a  b   ", "a  b"}, {"    ", ""}};
    for (const auto& [name, result] : cases) {
        confirmed_.clear();
        open(name, 16);
        softButton(2);
        ASSERT_EQ(confirmed_.size(), 1u) << name;
        EXPECT_EQ(confirmed_[0], result);
        EXPECT_EQ(ui_->currentScreen(), 62) << "confirming leaves the screen to the callback";
    }
    // Enter and the encoder push confirm too.
    press(ui_->requests_.enterPressed_);
    press(ui_->requests_.encoderPressed_);
    // One name is left from the loop's last round, and the two presses add one each.
    EXPECT_EQ(confirmed_.size(), 3u);
}

TEST_F(UiNameEditorTest, TheDataKnobEditsTheCellUnderTheCursor) {
    open("abc", 16);
    focusCell(2);
    EXPECT_EQ(editor_->cursor_, 2);
    ASSERT_EQ(engine_->encoderTarget_.load(), &panel_->nameCharacter[2]);
    // The element holds an index into the editor's character set, not a character code.
    panel_->nameCharacter[2].setIntValue(ui::nameCharIndex('z'));
    pump();
    EXPECT_EQ(cells().substr(0, 4), "abz ");
    softButton(2);
    EXPECT_EQ(confirmed_.back(), "abz");
}

TEST_F(UiNameEditorTest, CancelAndBackLeaveWithoutTheName) {
    // Page 25 becomes the mode's home while open() passes 26 as the return screen, so the two ways
    // out can be told apart.
    ui_->enterMode(25, 0, 0);
    open("abc", 16);
    softButton(3);
    EXPECT_EQ(ui_->currentScreen(), 26) << "cancel goes to the return screen";
    open("abc", 16);
    back();
    EXPECT_EQ(ui_->currentScreen(), 25) << "back goes to the mode's home page";
    EXPECT_TRUE(confirmed_.empty());
}

TEST_F(UiNameEditorTest, RandomNamesComeFromTheRandomSourceAndPutTheCursorFirst) {
    const std::vector<std::vector<std::uint8_t>> scripts = {{10, 200, 30, 0}, {250, 3, 99, 255}};
    open("abc", 16);
    for (const auto& script : scripts) {
        // The same bytes are scripted twice: this first set is used up working out the expected
        // name, the second by the button press.
        platform::scriptRandomBytes(script);
        std::string expected = makeRandomPatchName().substr(0, 16);
        // For a name of blanks only, npos + 1 wraps to 0 and the whole string is erased.
        expected.erase(expected.find_last_not_of(' ') + 1);
        // Moved off the first cell so that finding the cursor at 0 afterwards proves it was reset.
        focusCell(5);
        platform::scriptRandomBytes(script);
        softButton(1);
        EXPECT_EQ(editor_->cursor_, 0);
        softButton(2);
        EXPECT_EQ(confirmed_.back(), expected);
    }
    EXPECT_NE(confirmed_[0], confirmed_[1]);
}

TEST_F(UiNameEditorTest, InitDeletesAtTheCursorAndWithShiftInsertsABlank) {
    open("abcdefghi", 9);
    // Deleting 'c' pulls the rest left and leaves the ninth cell blank. The later insert at cell 1
    // therefore pushes out only that blank, and all eight letters survive.
    focusCell(2);
    init();
    EXPECT_EQ(cells(), "abdefghi        ");
    panel_->shiftButton.state_ = 1;
    focusCell(1);
    init();
    panel_->shiftButton.state_ = 0;
    EXPECT_EQ(cells(), "a bdefghi       ") << "what moves past the ninth cell is blanked";
    EXPECT_EQ(ui_->currentScreen(), 62);
}

TEST_F(UiNameEditorTest, EditorWithTheCursorOnTheThirdCellPixelForPixel) {
    open("Pylon Pad", 16);
    focusCell(2);
    pump();
    draw();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/edit_name"));
}

}  // namespace
