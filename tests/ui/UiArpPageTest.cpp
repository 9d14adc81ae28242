// The arpeggiator page over a real engine object (not started): the value texts, the rest
// pattern on the program/step buttons and its pages, the switches, RESET and init.
#include <gtest/gtest.h>

#include <string>

#include "platform/Framebuffer.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenProgArp.h"

namespace {

class UiArpPageTest : public uitest::UiMainWithEngineTest {
  protected:
    void SetUp() override {
        UiMainWithEngineTest::SetUp();
        panel_->resetArpPatternElements();  // a fresh panel holds no patch
        ui_->homePage()->showArpPage();
        page_ = static_cast<ui::UiScreenProgArp*>(ui_->screen(28));
        ui_->pumpOnce();
    }
    ArpSettings& arp() { return engine_->arpeggiator().settings(); }
    void setLength(int length) { arp().restStepLength = static_cast<std::uint8_t>(length); }
    std::string lights() {
        std::string out;
        for (auto& button : panel_->stepButton) {
            const int level = button.ledLevel_.load();
            out += level == 127 ? '#' : level == 60 ? '+' : '.';
        }
        return out;
    }
    void pressStep(int i) {
        ui_->requests_.progStepPressIndex_.set(i);
        page_->onProgStepPress();
    }
    std::string text(int column) { return lv_label_get_text(page_->valueLabel(column)); }

    ui::UiScreenProgArp* page_ = nullptr;
};

TEST_F(UiArpPageTest, ValuesAndTheirLook) {
    ASSERT_EQ(ui_->currentScreen(), 28);
    EXPECT_EQ(ui_->currentMode(), 3);
    EXPECT_EQ(text(0), "16");
    EXPECT_EQ(text(1), "50%");
    EXPECT_EQ(text(2), "100%");
    EXPECT_EQ(text(3), "16");
    EXPECT_EQ(engine_->encoderTarget_.load(), &panel_->arpRestStepLength);
    EXPECT_EQ(panel_->programmerPage.ledLevel_.load(), 127);
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/arp_page"));
}

TEST_F(UiArpPageTest, RestStepsOnTheButtonsInPagesOfSixteen) {
    setLength(16);
    ui_->pumpOnce();
    EXPECT_EQ(lights(), "################");
    page_->onPageIncPress();
    EXPECT_EQ(page_->page(), 0) << "no second page for 16 steps";

    pressStep(3);
    EXPECT_EQ(panel_->arpRestSteps.bits_ & (1u << 3), 0u);
    EXPECT_TRUE(panel_->arpRestSteps.isChanged());
    arp().restStep = 5;  // the arpeggiator's current step shows dim whatever its bit
    ui_->pumpOnce();
    EXPECT_EQ(lights(), "###.#+##########");

    setLength(17);
    page_->onPageIncPress();
    ASSERT_EQ(page_->page(), 1);
    pressStep(5);  // step 21: toggled, beyond the length, dark
    EXPECT_EQ(panel_->arpRestSteps.bits_ & (std::uint64_t{1} << 21), 0u);
    ui_->pumpOnce();
    EXPECT_EQ(lights(), "#...............");
    EXPECT_EQ(panel_->programmerPage.index_, 1);

    // A shorter pattern takes the page back one page per cycle.
    setLength(64);
    page_->onPageIncPress();
    page_->onPageIncPress();
    page_->onPageIncPress();
    EXPECT_EQ(page_->page(), 3);
    setLength(10);
    for (int expected : {2, 1, 0, 0}) {
        ui_->pumpOnce();
        EXPECT_EQ(page_->page(), expected);
    }
    ui_->pumpOnce();
    EXPECT_EQ(panel_->programmerPage.index_, 0);
    EXPECT_EQ(lights(), "###.#+####......");
    page_->onPageDecPress();
    EXPECT_EQ(page_->page(), 0);

    // A length of nothing (not yet taken up by the arpeggiator) leaves the first page.
    setLength(0);
    ui_->pumpOnce();
    ui_->pumpOnce();
    EXPECT_EQ(page_->page(), 0);
}

TEST_F(UiArpPageTest, SwitchesResetAndInit) {
    page_->onSoftButton1Press();
    EXPECT_EQ(panel_->arpRestStyle.state_, 1);
    EXPECT_TRUE(page_->softButtonPressed(1));
    page_->onSoftButton3Press();
    EXPECT_EQ(panel_->arpLock.state_, 1);
    page_->onSoftButton2Press();
    page_->onSoftButton2Press();
    EXPECT_EQ(panel_->arpProbRestStyle.state_, 0);
    EXPECT_FALSE(page_->softButtonPressed(2));

    page_->onSoftButton0Press();
    EXPECT_EQ(arp().resetHeld.load(), 1);
    page_->onSoftButton0Release();
    EXPECT_EQ(arp().resetHeld.load(), 0);

    panel_->arpRestStepLength.setIntValue(40);
    panel_->arpRestSteps.bits_ = 0x0f;
    // INIT used with another button resets nothing.
    page_->onInitPress();
    page_->onInitUsedElsewhere();
    page_->onInitRelease();
    EXPECT_EQ(panel_->arpRestStepLength.value_, 40);
    // Alone, everything returns to its default and the buttons let go.
    panel_->arpRestSteps.clearChanged();
    page_->onInitPress();
    page_->onInitRelease();
    EXPECT_EQ(panel_->arpRestStepLength.value_, 16);
    EXPECT_EQ(panel_->arpRestSteps.bits_, ~std::uint64_t{0});
    EXPECT_TRUE(panel_->arpRestSteps.isChanged()) << "the arpeggiator is told";
    EXPECT_EQ(panel_->arpRestStyle.state_ + panel_->arpLock.state_, 0);
    EXPECT_FALSE(page_->softButtonPressed(1));
    EXPECT_FALSE(page_->softButtonPressed(3));

    // A switch changed elsewhere shows on the next show.
    panel_->arpLock.setState(1);
    ui_->showScreen(26);
    ui_->showScreen(28);
    EXPECT_TRUE(page_->softButtonPressed(3));
}

}  // namespace
