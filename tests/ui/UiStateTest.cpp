// The screens' state machine: the order of a switch, LED modes put back on leaving a state, and
// the start in state 0 without an enter.
#include "ui/UiState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/UiMainFixture.h"

namespace {

using uitest::UiMainTest;

enum class TestState { First, Second, Third };

// Shared log that states and screen append to. It sits at namespace scope, so the destructors of
// the states can still write to it while the screen that owns them is going away.
std::vector<std::string> journal;

class JournalScreen;

class JournalState : public ui::UiStateBase<JournalScreen> {
  public:
    JournalState(JournalScreen* screen, std::string name)
        : UiStateBase(screen), name_(std::move(name)) {}
    ~JournalState() override { journal.push_back("delete " + name_); }
    void enter() override { journal.push_back("enter " + name_); }
    void exit() override { journal.push_back("exit " + name_); }

  private:
    std::string name_;
};

class JournalScreen : public ui::UiScreenBase,
                      public ui::UiStateContext<JournalState, TestState, 3> {
  public:
    // Handing over three states logs nothing: First is current from the start, yet its enter() has
    // not run.
    explicit JournalScreen(const ui::ui_screen_construction_args_t& args) : UiScreenBase(args) {
        setState(TestState::First, std::make_unique<JournalState>(this, "first"));
        setState(TestState::Second, std::make_unique<JournalState>(this, "second"));
        setState(TestState::Third, std::make_unique<JournalState>(this, "third"));
    }
    void redraw() override { journal.push_back("redraw"); }
};

class UiStateTest : public UiMainTest {
  protected:
    // The journal is emptied after init() and before the screen is built, so anything construction
    // logged would show up in the tests.
    void SetUp() override {
        UiMainTest::SetUp();
        ui_->init();
        journal.clear();
        const ui::ui_screen_construction_args_t args{ui_.get(), &ui_->styleManager_, panel_.get(),
                                                     nullptr, &localizer_};
        screen_ = std::make_unique<JournalScreen>(args);
    }
    // The screen goes first because it was built from pointers into ui_ and panel_, which the base
    // fixture provides.
    void TearDown() override {
        screen_.reset();
        UiMainTest::TearDown();
    }
    std::unique_ptr<JournalScreen> screen_;
};

TEST_F(UiStateTest, SwitchRunsExitRestoreEnterRefreshInOrder) {
    EXPECT_EQ(screen_->currentIndex(), TestState::First);
    EXPECT_TRUE(journal.empty()) << "the first state is entered only by the first switch";

    auto& led = panel_->lfo1MoreButton;
    // The 2 has to be in place before setLedMode, which remembers the mode it finds and then
    // applies the 5.
    led.ledMode_ = 2;
    screen_->state(TestState::First)->setLedMode(led, 5);
    screen_->changeState(TestState::Second);
    EXPECT_EQ(journal, (std::vector<std::string>{"exit first", "enter second", "redraw"}));
    EXPECT_EQ(led.ledMode_, 2) << "the LED mode the state found is back";
    EXPECT_EQ(screen_->currentIndex(), TestState::Second);
}

// The restore goes back to the latest saved mode, not the earliest: the modes run 1, 3, 4, the
// single entry ends up holding 3, and the original 1 is lost.
TEST_F(UiStateTest, ASecondSaveOfOneElementRestoresTheModeSeenThen) {
    auto& led = panel_->lfo2MoreButton;
    JournalState* first = screen_->state(TestState::First);
    led.ledMode_ = 1;
    first->setLedMode(led, 3);
    first->setLedMode(led, 4);  // saves 3
    EXPECT_EQ(first->savedLedCount(), 1u);
    screen_->changeState(TestState::Third);
    EXPECT_EQ(led.ledMode_, 3);
    // Entries are never removed: leaving the state again restores once more.
    led.ledMode_ = 9;
    // This leaves Third, which saved nothing, so the 9 is still there until the next switch leaves
    // First.
    screen_->changeState(TestState::First);
    screen_->changeState(TestState::Second);
    EXPECT_EQ(led.ledMode_, 3);
}

// The journal holds three deletes and nothing else, so destroying the screen does not call exit()
// on the current state.
TEST_F(UiStateTest, StatesAreDeletedFromTheLastDown) {
    screen_.reset();
    EXPECT_EQ(journal, (std::vector<std::string>{"delete third", "delete second", "delete first"}));
}

}  // namespace
