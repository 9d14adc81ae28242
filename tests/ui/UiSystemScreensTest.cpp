// The system menu's rows and version lines, the MIDI monitor's rings and filter, the display
// test's alternation and the panel-update page's two texts.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <string>

#include "contracts/EngineMessages.h"
#include "engine/RtChannels.h"
#include "platform/Clock.h"
#include "tests/support/ReferenceImage.h"
#include "tests/ui/UiMainFixture.h"
#include "ui/UiDisplay.h"
#include "ui/UiScreenClockTest.h"
#include "ui/UiScreenMenu.h"
#include "ui/UiScreenMidiMonitor.h"
#include "ui/UiScreenOledTest.h"
#include "ui/UiScreenProgPanelUpdate.h"

namespace {

using Monitor = ui::UiScreenMidiMonitor;

// The tests reach each screen by its number and cast it to its concrete type without a check, so a
// number and its type have to be changed together.
class UiSystemScreensTest : public uitest::UiMainWithEngineTest {
  protected:
    Monitor& monitor() { return *static_cast<Monitor*>(ui_->screen(58)); }
    // Runs update() first, because the row labels are compared as they stand after a redraw. Empty
    // rows are cut from the end only, so a gap between two filled rows would still show up in a
    // comparison.
    std::vector<std::string> rows() {
        monitor().update();
        std::vector<std::string> out;
        for (int i = 0; i < Monitor::RING_SIZE; ++i) out.emplace_back(monitor().rowText(i));
        while (!out.empty() && out.back().empty()) out.pop_back();
        return out;
    }
};

// The event is zeroed before its type is set, so fields a test does not fill in have a known
// value.
snd_seq_event_t event(snd_seq_event_type_t type) {
    snd_seq_event_t ev{};
    ev.type = type;
    return ev;
}

snd_seq_event_t note(snd_seq_event_type_t type, int number, int velocity = 0) {
    snd_seq_event_t ev = event(type);
    ev.data.note.note = static_cast<unsigned char>(number);
    ev.data.note.velocity = static_cast<unsigned char>(velocity);
    return ev;
}

// Controller, channel pressure and pitch bend events all carry their number in data.control, so
// one helper serves the three; param matters only for the controller.
snd_seq_event_t value(snd_seq_event_type_t type, unsigned param, int v) {
    snd_seq_event_t ev = event(type);
    ev.data.control.param = param;
    ev.data.control.value = v;
    return ev;
}

TEST_F(UiSystemScreensTest, MonitorShowsTheLastEightEventsNewestFirst) {
    // Nine notes go into eight places, with velocities 10 to 18. The newest is 68: 68 = 5 * 12 +
    // 8, the eighth semitone above C in octave 5 - 1 = 4, hence G#4 with velocity 18. The oldest
    // one left is 61 with velocity 11.
    for (int n = 60; n < 69; ++n) {
        const snd_seq_event_t ev = note(SND_SEQ_EVENT_NOTEON, n, n - 50);
        monitor().record(Monitor::RECEIVED, &ev);
    }
    const auto shown = rows();
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown.front(), "G#4 ON, VEL:18");
    EXPECT_EQ(shown.back(), "C#4 ON, VEL:11") << "note 60 fell out of the ring";

    // Note names and octaves at the ends; nulls and unshown types are dropped.
    const snd_seq_event_t low = note(SND_SEQ_EVENT_NOTEOFF, 0);
    const snd_seq_event_t a4 = note(SND_SEQ_EVENT_NOTEON, 69, 100);
    const snd_seq_event_t clock = event(SND_SEQ_EVENT_CLOCK);
    // The null and the clock event must not take up a row. If either did, the earlier G#4 would
    // stand lower than third after the two notes.
    monitor().record(Monitor::RECEIVED, nullptr);
    monitor().record(Monitor::RECEIVED, &low);
    monitor().record(Monitor::RECEIVED, &clock);
    monitor().record(Monitor::RECEIVED, &a4);
    EXPECT_EQ(rows()[0], "A4 ON, VEL:100");
    EXPECT_EQ(rows()[1], "C-1 OFF");
    EXPECT_EQ(rows()[2], "G#4 ON, VEL:18");
}

TEST_F(UiSystemScreensTest, MonitorFilterAndRingsSeparateWhatIsShown) {
    // One event of each kind the monitor shows, recorded in this order and therefore listed in
    // reverse.
    const snd_seq_event_t events[] = {note(SND_SEQ_EVENT_NOTEON, 60, 90),
                                      value(SND_SEQ_EVENT_CONTROLLER, 74, 12),
                                      value(SND_SEQ_EVENT_CHANPRESS, 0, 33),
                                      value(SND_SEQ_EVENT_PITCHBEND, 0, -512),
                                      event(SND_SEQ_EVENT_START),
                                      event(SND_SEQ_EVENT_CONTINUE),
                                      event(SND_SEQ_EVENT_STOP)};
    for (const auto& ev : events) monitor().record(Monitor::RECEIVED, &ev);
    const snd_seq_event_t sent = note(SND_SEQ_EVENT_NOTEOFF, 61);
    // Sent events go to a ring of their own, so this note stays out of the lists below until the
    // sent ring is chosen.
    monitor().record(Monitor::SENT, &sent);

    using Rows = std::vector<std::string>;
    EXPECT_EQ(rows(), (Rows{"STOP", "CONT (START)", "START", "P.B. -512", "A.P. 33", "CC: 74, 12",
                            "C4 ON, VEL:90"}));
    // Each press moves the filter on, from all to notes to values and back to all. It only hides
    // events: the values reappear under CC although they were recorded before the filter changed.
    monitor().onSoftButton3Press();
    EXPECT_EQ(monitor().softButtonText(3), 557) << "NOTE";
    EXPECT_EQ(rows(), Rows{"C4 ON, VEL:90"});
    monitor().onSoftButton3Press();
    EXPECT_EQ(monitor().softButtonText(3), 396) << "CC";
    // The CC filter also lets pitch bend and channel pressure through, while start, continue and
    // stop appear only under ALL.
    EXPECT_EQ(rows(), (Rows{"P.B. -512", "A.P. 33", "CC: 74, 12"}));
    // Changing the ring keeps the filter, so the list stays empty until the next filter press.
    monitor().onSoftButton1Press();
    EXPECT_EQ(rows(), Rows{}) << "the sent note is no value message";
    monitor().onSoftButton3Press();
    EXPECT_EQ(monitor().softButtonText(3), 23) << "ALL";
    EXPECT_EQ(rows(), Rows{"C#4 OFF"});
    EXPECT_TRUE(monitor().softButtonPressed(1));
    EXPECT_FALSE(monitor().softButtonPressed(0));
}

TEST_F(UiSystemScreensTest, MonitorLightsTheMidiButtonWhileShownAndGoesBackToTheMidiPage) {
    ui_->showScreen(58);
    EXPECT_EQ(panel_->midiButton.ledLevel_.load(), 127);
    EXPECT_TRUE(monitor().softButtonPressed(0)) << "the received ring is shown";
    const snd_seq_event_t ev = value(SND_SEQ_EVENT_CONTROLLER, 1, 64);
    monitor().record(Monitor::RECEIVED, &ev);
    // The event has to be carried from the ring to the labels before the display is drawn, or the
    // framebuffer would miss it.
    monitor().update();
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/midi_monitor_cc"));
    ui_->showScreen(26);
    EXPECT_EQ(panel_->midiButton.ledLevel_.load(), 0);
    // The monitor is shown again so that going back starts from it and not from screen 26.
    ui_->showScreen(58);
    monitor().onBack();
    EXPECT_EQ(ui_->currentScreen(), 57);
}

TEST_F(UiSystemScreensTest, MenuShowsTheVersionsAfterItsRedraw) {
    auto& menu = *static_cast<ui::UiScreenMenu*>(ui_->screen(60));
    EXPECT_STREQ(menu.fpgaText(), "FPGA BUILD: unknown");
    EXPECT_STREQ(menu.panelText(), "PANEL VERSION: unknown");
    // Both values are set before the screen is shown, since showing it is what renews the two
    // texts. The FPGA build is printed as upper-case hex digits, so 0x2026ab17 reads 2026AB17.
    engine_->windows_.fpgaBuild_ = 0x2026ab17;
    processor_->panelVersion_ = 4;
    ui_->showScreen(60);
    EXPECT_STREQ(menu.fpgaText(), "FPGA BUILD: 2026AB17");
    EXPECT_STREQ(menu.panelText(), "PANEL VERSION: v4");
    EXPECT_STREQ(menu.versionText(), "VERSION: 1.4.0");
    const std::string build = menu.buildText();
    ASSERT_EQ(build.size(), std::string("SE BUILD: ").size() + 8);
    // The caption is 10 characters long, so the search starts at the first of the eight build
    // digits. They have to be lower-case hex; the value itself changes with the build and is not
    // compared.
    EXPECT_EQ(build.find_first_not_of("0123456789abcdef", 10), std::string::npos) << build;
    EXPECT_EQ(menu.list().rowCount(), 9);
    EXPECT_EQ(menu.list().elements().size(), 3u);
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/system_menu"));
}

TEST_F(UiSystemScreensTest, DisplayTestAlternatesWhiteAndBlackFromBlack) {
    auto& oled = *static_cast<ui::UiScreenOledTest*>(ui_->screen(73));
    EXPECT_EQ(oled.shownLevel(), 255) << "white until the first tick";
    // LVGL hands its callback only the timer, so user_data is the way back to the screen.
    EXPECT_EQ(oled.timer()->user_data, &oled);
    oled.tick();
    EXPECT_EQ(oled.shownLevel(), 0);
    oled.tick();
    EXPECT_EQ(oled.shownLevel(), 255);
    oled.tick();
    EXPECT_EQ(oled.shownLevel(), 0);
    ui_->showScreen(73);
    // The timer runs only while the page is shown; otherwise the ticks would go on behind other
    // screens.
    EXPECT_FALSE(oled.timer()->paused);
    ui_->showScreen(26);
    EXPECT_TRUE(oled.timer()->paused);
}

TEST_F(UiSystemScreensTest, ClockTestWithNothingPluggedInSaysSoAndLeavesTheTestMode) {
    platform::VirtualClock clock(platform::VirtualClock::Mode::AutoAdvance);
    auto& test = *static_cast<ui::UiScreenClockTest*>(ui_->screen(72));
    testing::internal::CaptureStdout();
    // The output is collected and the result read straight after this call, so the whole run,
    // including leaving the test mode, has to be over when showScreen() returns.
    ui_->showScreen(72);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "Setting up for clock-loopback test...\n\nclock-loopback: fail\nExiting test mode...\n");
    EXPECT_EQ(test.result(), ui::UiScreenClockTest::NOT_PLUGGED_IN);
    EXPECT_STREQ(test.titleText(), "CLOCK TEST");
    EXPECT_STREQ(test.resultText(), "FAILURE");
    EXPECT_STREQ(test.detailText(), "NOT PLUGGED IN");
    EXPECT_TRUE(test.detailShown());
    // A failed run also has to put the voice mode and the clock output back, or the engine would
    // stay in its test setting.
    EXPECT_EQ(engine_->voiceMode(), VoiceModes::Normal);
    EXPECT_EQ(engine_->service_.testState_.clockOutTest_.load(), 0);
    test.onBack();
    EXPECT_EQ(ui_->currentScreen(), 26);
}

TEST_F(UiSystemScreensTest, PanelUpdatePageSaysWhenTheEngineReportsTheEnd) {
    auto& page = *static_cast<ui::UiScreenProgPanelUpdate*>(ui_->screen(38));
    ui_->panelUpdateRunning_ = true;
    ui_->showScreen(38);
    EXPECT_STREQ(page.bodyText(), "UPDATE IN PROGRESS");
    // The rest of the message stays zero, which the page takes as success; the failure test below
    // sends a 1 instead.
    EngineUiMessage done{};
    done.kind = static_cast<std::uint8_t>(EngineUiKind::PanelFirmwareWritten);
    ASSERT_TRUE(sendRtMessage(engineEnd_, done));
    // A single pump has to take the message from the channel, clear the running flag and change
    // the text of the page already on show.
    ui_->pumpOnce();
    EXPECT_FALSE(ui_->panelUpdateRunning_);
    EXPECT_STREQ(page.bodyText(), "UPDATE COMPLETE\n\nPLEASE POWER-CYCLE");
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/panel_update_complete"));
}

TEST_F(UiSystemScreensTest, PanelUpdatePageShowsAFailedFlashAsAFailure) {
    auto& page = *static_cast<ui::UiScreenProgPanelUpdate*>(ui_->screen(38));
    ui_->panelUpdateRunning_ = true;
    ui_->showScreen(38);
    ASSERT_TRUE(sendRtMessage(engineEnd_, EngineUiMessage::panelFirmwareWritten(1)));
    ui_->pumpOnce();
    // The flag is cleared after a failure too, so it tells only that the update has ended, not
    // how.
    EXPECT_FALSE(ui_->panelUpdateRunning_);
    EXPECT_STREQ(page.bodyText(), "UPDATE FAILED\n\nPLEASE POWER-CYCLE YOUR INSTRUMENT");
    ui::refreshDisplayNow();
    EXPECT_TRUE(testsupport::matchesReference(platform::framebuffer(), "ui/panel_update_failed"));
}

}  // namespace
