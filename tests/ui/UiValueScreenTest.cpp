// The value pop-up opened by real element changes: the name and texts per kind of parameter
// (plain, rate, division, semitones, frequency, clock division), the SAVED line only for what
// patches store, pictures of a few kinds, and the return to the home page after its time.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>

#include "platform/Clock.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenValue.h"
#include "ui/UiValueTexts.h"

namespace {

// Both ends of each table are pinned, together with the results for arguments that have no text.
TEST(UiValueTexts, DivisionsAndFrequencies) {
    struct Division {
        const char* (*text)(int, float);
        int syncType;
        float v;
        const char* expected;
    };
    // The two tables run in opposite directions. At sync type 0 the LFO goes from "64 D" at 0 to
    // "1/64 T" at 1, while the delay goes from "1/64 T" at 0 to "1 D" at 1.
    const Division divisions[] = {
        {ui::lfoDivisionText, 1, 1.0f, "1/64"},     {ui::lfoDivisionText, 0, 0.0f, "64 D"},
        {ui::lfoDivisionText, 0, 1.0f, "1/64 T"},   {ui::lfoDivisionText, 2, 0.5f, "1 T"},
        {ui::lfoDivisionText, 3, 0.0f, "64 D"},     {ui::delayDivisionText, 0, 1.0f, "1 D"},
        {ui::delayDivisionText, 0, 0.0f, "1/64 T"}, {ui::delayDivisionText, 1, 0.0f, "1/64"},
        {ui::delayDivisionText, 2, 1.0f, "2 T"},    {ui::delayDivisionText, 3, 0.0f, "1/64 D"},
    };
    for (const Division& d : divisions) {
        EXPECT_STREQ(d.text(d.syncType, d.v), d.expected) << d.syncType << " " << d.v;
    }
    // The result here is a null pointer and not "?", so a caller has to test it before using it as
    // a text.
    EXPECT_EQ(ui::lfoDivisionText(4, 0.5f), nullptr) << "another sync type leaves the text";
    EXPECT_STREQ(ui::clockDivisionText(0), "2D");
    EXPECT_STREQ(ui::clockDivisionText(23), "1/64T");
    // The valid indices run from 0 to 23; one step past either end gives "?" instead of reading
    // outside the table.
    EXPECT_STREQ(ui::clockDivisionText(24), "?");
    EXPECT_STREQ(ui::clockDivisionText(-1), "?");
    std::array<char, 32> text{};
    const std::pair<float, const char*> frequencies[] = {
        {20.0f, "20.00HZ"}, {999.0f, "999.00HZ"}, {1000.0f, "1.00KHZ"}, {20000.0f, "20.00KHZ"}};
    // The unit changes at exactly 1000: 999 still prints as "999.00HZ", 1000 is divided down to
    // "1.00KHZ". Two decimals are kept in both units.
    for (const auto& [hz, expected] : frequencies) {
        ui::formatFrequency(text.data(), text.size(), hz);
        EXPECT_STREQ(text.data(), expected) << hz;
    }
}

class UiValueScreenTest : public uitest::UiMainWithEngineTest {
  protected:
    // The base SetUp has to run first, as it provides panel_ and ui_. With showParamChanges at 0,
    // or from a page that onChangedElement does not accept, a change would open no pop-up, so both
    // are set before a test moves anything.
    void SetUp() override {
        UiMainWithEngineTest::SetUp();
        panel_->showParamChanges.state_ = 1;
        ui_->showScreen(26);
        value_ = ui_->valueScreen_;
    }
    // Moves an element as the panel does and lets the pump draw the pop-up.
    void change(BaseElement& e, float v) {
        e.setValue(v);
        ui_->pumpOnce();
    }
    std::string name() const { return lv_label_get_text(value_->nameLabel()); }

    // Time stands still unless a test advances it. As a member it exists before SetUp runs, so the
    // whole UI start already sees this clock.
    platform::VirtualClock clock_{platform::VirtualClock::Mode::Manual};
    // Borrowed from ui_ in SetUp and not owned here.
    ui::UiScreenValue* value_ = nullptr;
};

TEST_F(UiValueScreenTest, EachKindOfParameterShowsItsNameAndTexts) {
    PanelState& p = *panel_;
    // The timbre on display decides which per-timbre values are read, so it has to match the 0
    // passed to setTimbreState and setIndex below.
    p.displayTimbre_ = 0;
    change(p.outputLowCut, 0.0f);
    ASSERT_EQ(ui_->currentScreen(), 1);
    EXPECT_EQ(name(), "LOW CUT FREQ");
    EXPECT_STREQ(value_->valueText(), "20.00HZ");
    change(p.outputLowCut, 1.0f);
    EXPECT_STREQ(value_->valueText(), "20.00KHZ");

    // Sync and its type are set before the rate moves, because they decide whether the rate reads
    // as a division and from which table: type 1 at 1.0 gives "1/64".
    p.lfo1Sync.setTimbreState(0, 1);
    p.lfo1SyncType.setIndex(0, 1);  // straight
    change(p.lfo1Rate, 1.0f);
    EXPECT_EQ(name(), "LFO 1 RATE");
    EXPECT_STREQ(value_->valueText(), "1/64");
    p.lfo1SyncType.setIndex(0, 0);  // combined
    change(p.lfo1Rate, 0.0f);
    EXPECT_STREQ(value_->valueText(), "64 D");

    p.delaySync.setState(1);
    p.delaySyncType.setIndex(0);
    change(p.delayTimeLeft, 1.0f);
    EXPECT_STREQ(value_->valueText(), "1 D");
    change(p.delayTimeLeft, 0.0f);
    EXPECT_STREQ(value_->valueText(), "1/64 T");

    // With oscillator sync on, the middle of the range reads as zero semitones. With it off, the
    // same 0.5 falls back to the element's own text.
    p.oscillatorsSync.setTimbreState(0, 1);
    change(p.oscillator2Pitch, 0.5f);
    EXPECT_STREQ(value_->valueText(), "+0.00");
    p.oscillatorsSync.setTimbreState(0, 0);
    change(p.oscillator2Pitch, 0.5f);
    EXPECT_STREQ(value_->valueText(), p.oscillator2Pitch.timbreValueText(0));

    // The pair holds the shown index, then the saved one. The first divider gives 13 and 16, so
    // "1/8" and "1/16"; the second gives 4 and 30, so "1" and, as 30 is past the last index 23,
    // "?". The 0.5 passed to change does not choose the text.
    ui_->dividerIndices_ = [](int which) {
        return which == 0 ? ui::UiDividerIndices{13, 16} : ui::UiDividerIndices{4, 30};
    };
    change(p.arpClockDiv, 0.5f);
    EXPECT_STREQ(value_->valueText(), "1/8");
    EXPECT_STREQ(value_->savedText(), "1/16");
    // The divider takes the division after the change: the shown text follows it.
    ui_->dividerIndices_ = [](int which) {
        return which == 0 ? ui::UiDividerIndices{14, 16} : ui::UiDividerIndices{4, 30};
    };
    // No element changes here: the pump alone has to read the indices again and turn 13 into 14.
    ui_->pumpOnce();
    EXPECT_STREQ(value_->valueText(), "1/8T");
    change(p.seqClockDiv, 0.5f);
    EXPECT_STREQ(value_->valueText(), "1");
    EXPECT_STREQ(value_->savedText(), "?");
    // Per-step mode takes precedence over the index, which would still give "1/8T".
    ui_->perStepMode_ = [] { return true; };
    change(p.arpClockDiv, 0.2f);
    EXPECT_STREQ(value_->valueText(), "PER-STEP");
}

TEST_F(UiValueScreenTest, SavedLineOnlyForStoredParametersAndTheSequencerDivision) {
    PanelState& p = *panel_;
    // The flag is cleared to show that this element does not depend on it, unlike outputLowCut
    // below.
    p.seqClockDiv.startupFlag_ = 0;
    change(p.seqClockDiv, 0.3f);
    EXPECT_TRUE(value_->savedShown()) << "SEQ CLK DIV always shows it";
    p.outputLowCut.startupFlag_ = 0;
    change(p.outputLowCut, 0.3f);
    EXPECT_FALSE(value_->savedShown());
    p.outputLowCut.startupFlag_ = 1;
    // The saved line formats compare_ in the same way as the live value, so 0.0 reads as the low
    // end, "20.00HZ".
    p.outputLowCut.compare_ = 0.0f;
    change(p.outputLowCut, 0.5f);
    EXPECT_TRUE(value_->savedShown());
    EXPECT_STREQ(value_->savedText(), "20.00HZ");
    // The framebuffer holds the new picture only after a refresh, so this comes before each
    // comparison.
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/value_low_cut"));

    p.lfo2Sync.setTimbreState(0, 1);
    p.lfo2SyncType.setIndex(0, 2);
    p.lfo2Rate.startupFlag_ = 1;
    change(p.lfo2Rate, 0.5f);
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/value_lfo_division"));

    BaseElement* plain = p.element("filter1Cutoff");
    // A wrong name must stop the test here, as the pointer is dereferenced next.
    ASSERT_NE(plain, nullptr);
    plain->startupFlag_ = 1;
    change(*plain, 0.25f);
    EXPECT_EQ(std::string(value_->valueText()), plain->valueText());
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/value_plain_knob"));
}

TEST_F(UiValueScreenTest, ReturnsHomeAfterTheChangeTimeAndNotBefore) {
    // Two seconds put the limit between the 1900 ms and 2100 ms that the test reaches after a
    // change.
    panel_->paramChangeTime.setUnitValue(2.0f);
    change(panel_->outputLowCut, 0.5f);
    ASSERT_EQ(ui_->currentScreen(), 1);
    clock_.advance(std::chrono::milliseconds(1900));
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 1);
    // A further change restarts the time.
    change(panel_->outputLowCut, 0.6f);
    // By now 3800 ms have passed since the first change but only 1900 since the second, so the
    // pop-up stays. The next 200 ms make 2100 and close it.
    clock_.advance(std::chrono::milliseconds(1900));
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 1);
    clock_.advance(std::chrono::milliseconds(200));
    ui_->pumpOnce();
    EXPECT_EQ(ui_->currentScreen(), 26);
}

}  // namespace
