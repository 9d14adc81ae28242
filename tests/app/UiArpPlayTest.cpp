// The arpeggiator page on the running instrument: an arpeggio driven by MIDI clock on the DIN
// input, then every second step of the rest pattern turned off with the step buttons on the
// page, and the arpeggio heard on the MIDI out playing every second step only.
#include <gtest/gtest.h>

#include <vector>

#include "midi/Arpeggiator.h"
#include "tests/app/UiPlayerFixture.h"
#include "tests/support/FullLibrary.h"
#include "tests/support/Sanitizers.h"

namespace {

constexpr int ARP_SWITCH = 57;
constexpr int ARP_DIVISION_POT = 32;
constexpr int FIRST_STEP_SWITCH = 104;
constexpr int ARP_PAGE = 28;

class UiArpPlayTest : public testsupport::UiPlayerTest {
  protected:
    // The shipped initial patch plays every step of the arpeggiator's pattern.
    UiArpPlayTest()
        : UiPlayerTest({platform::Pacing::Stepped, [] { testsupport::writeInitialPatch(); }}) {}
    // Note-ons heard on the MIDI out over n clocks (and the notes they started ending). The
    // output is taken until it falls quiet (well within the second without clocks after which
    // the internal clock takes over again), so a loaded machine's late notes stay in their window.
    int noteOnsOver(int clocks) {
        // The clock input takes over from the internal clock first, which runs again after a
        // second without clocks (a loaded machine's page presses can take that long).
        instrument_.sendDinClocks(30);
        settle();
        instrument_.sendDinClocks(clocks);
        int n = 0;
        for (const snd_seq_event_t& ev : settle())
            if (ev.type == SND_SEQ_EVENT_NOTEON && ev.data.note.velocity > 0) ++n;
        return n;
    }
    std::vector<snd_seq_event_t> settle() { return instrument_.takeDinOutUntilQuiet(); }
};

TEST_F(UiArpPlayTest, RestStepsSetOnThePageSilenceTheirSteps) {
    instrument_.playableSound();
    instrument_.pot(ARP_DIVISION_POT,
                    static_cast<std::uint16_t>(testsupport::sixteenthPosition() * 16383.0f));
    instrument_.step(5);
    click(ARP_SWITCH);
    Arpeggiator& arp = instrument_.system().midi.arpeggiator;
    ASSERT_TRUE(instrument_.runUntil([&] { return arp.isOn(0); }, 2000));
    instrument_.key(36, true);
    instrument_.step(20);
    instrument_.key(43, true);
    instrument_.step(20);
    // A quarter note is four steps.
    EXPECT_EQ(noteOnsOver(24), 4);

    click(panel().progArpButton);
    ASSERT_TRUE(screenBecomes(ARP_PAGE));
    // Each press is served before the next: the pump takes one step button at a time.
    for (int b = 1; b < 16; b += 2) {
        click(FIRST_STEP_SWITCH + b);
        ASSERT_TRUE(instrument_.runUntil(
            [&] { return (panel().arpRestSteps.bits_.load() >> b & 1u) == 0; }, 3000))
            << b;
    }
    ArpSettings& settings = arp.settings();
    ASSERT_TRUE(instrument_.runUntil(
        [&] { return (settings.restSteps.load() & 0xffffu) == 0x5555u; }, 3000))
        << std::hex << settings.restSteps.load();
    EXPECT_NE(panel().stepButton[1].ledLevel_.load(), 127) << "a rest is not lit";
    EXPECT_EQ(noteOnsOver(24), 2) << "two of four steps rest";
    EXPECT_EQ(noteOnsOver(48), 4);
    instrument_.key(36, false, 0);
    instrument_.key(43, false, 0);
}

}  // namespace
