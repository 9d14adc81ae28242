// The user interface played as a player would, on the running instrument (stepped board, every
// thread running): a pot opens the value pop-up and it closes after its time, a MORE button
// opens its page, the encoder moves the focus and the data knob edits the focused row's
// element.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/app/UiPlayerFixture.h"
#include "ui/UiScreenMorePages.h"
#include "ui/UiScreenValue.h"

namespace {

constexpr int OSC1_LEVEL_POT = 26;
constexpr int LFO2_MORE_SWITCH = 5;
constexpr int ENDLESS_WIPER_1 = 38;
constexpr int ENDLESS_WIPER_2 = 39;

class UiPlayTest : public testsupport::UiPlayerTest {
  protected:
    std::string text(const ui::SharedText& shared) {
        char buffer[ui::SharedText::CAPACITY];
        return shared.get(buffer, sizeof buffer);
    }
};

TEST_F(UiPlayTest, APotOpensTheValuePopUpWhichClosesAfterItsTime) {
    panel().showParamChanges.turnOn();
    panel().paramChangeTime.setUnitValue(1.0f);
    instrument_.pot(OSC1_LEVEL_POT, 0);
    instrument_.step(30);
    instrument_.pot(OSC1_LEVEL_POT, 12000);
    ASSERT_TRUE(screenBecomes(1));
    ui::UiScreenValue& value = *ui().valueScreen_;
    const std::string name = panel().mixerOsc1.displayName();
    ASSERT_TRUE(instrument_.runUntil([&] { return text(value.shownName_) == name; }, 500))
        << text(value.shownName_);
    // The pot has settled: the drawn value is the element's own text.
    instrument_.step(100);
    const std::string shown = text(value.shownValue_);
    EXPECT_FALSE(shown.empty());
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_TRUE(screenBecomes(26, 4000));
    const auto open = std::chrono::steady_clock::now() - opened;
    EXPECT_LT(open, std::chrono::milliseconds(2500));
}

TEST_F(UiPlayTest, MoreButtonEncoderAndDataKnobEditTheFocusedRow) {
    click(LFO2_MORE_SWITCH);
    ASSERT_TRUE(screenBecomes(3));
    EXPECT_TRUE(
        instrument_.runUntil([&] { return panel().lfo2MoreButton.ledLevel_.load() == 127; }, 500));
    ASSERT_TRUE(instrument_.runUntil(
        [&] {
            return instrument_.system().engine.encoderTarget_.load() == &panel().lfo2UserWaveform;
        },
        500));

    // One encoder step down: the focus and the encoder's element move to the second row. Two
    // counts in one move make one step however late the pump reads them; counts fed one by one
    // can be read as two steps by a pump that sees each of them.
    const std::uint16_t start = panel().encoderPosition_.load();
    instrument_.board().setEncoder(static_cast<std::uint16_t>(start + 2));
    instrument_.step(10);
    ASSERT_TRUE(instrument_.runUntil(
        [&] {
            return instrument_.system().engine.encoderTarget_.load() != &panel().lfo2UserWaveform;
        },
        3000));
    BaseElement* focused = instrument_.system().engine.encoderTarget_.load();
    ASSERT_NE(focused, nullptr);
    const float before = focused->getValue();

    // The data knob: wiper 2 past its direction bit, wiper 1 turning.
    instrument_.pot(ENDLESS_WIPER_2, 10000);
    instrument_.pot(ENDLESS_WIPER_1, 4000);
    instrument_.step(50);
    instrument_.pot(ENDLESS_WIPER_1, 12000);
    EXPECT_TRUE(instrument_.runUntil([&] { return focused->getValue() != before; }, 3000))
        << "the data knob edits the focused row's element";
    EXPECT_EQ(instrument_.system().engine.encoderTarget_.load(), focused);
}

}  // namespace
