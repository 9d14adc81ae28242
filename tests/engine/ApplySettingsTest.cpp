// Clock and MIDI settings through the real apply pass: the exact datagrams each sends to the
// user interface (port 5) and the MIDI router (port 2), in order, and the fields they set.
#include <cstring>
#include <vector>

#include "tests/engine/ApplyPassFixture.h"

namespace {

using applypass::Bytes;
using applypass::router;
using applypass::ui;

// The router's value field is 32 bits wide and carries the pulse figure as raw float bits, not as
// a rounded integer. For 24.0f the bits are 0x41C00000, sent low byte first as 00 00 C0 41.
// Copying with memcpy avoids the undefined behaviour of a pointer cast.
std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

class ApplySettingsTest : public ApplyPassTest {};

TEST_F(ApplySettingsTest, EachSettingSendsItsDatagramsByteForByte) {
    PanelState& p = *panel_;
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<Bytes> ui;
        std::vector<Bytes> router;
    };
    // The expected values are worked out while this table is built, before any change runs,
    // whereas the lambdas flip the toggles later. The figures for toggles therefore hold only
    // while no earlier row touches the same toggle. Settings are not put back between rows.
    const std::vector<Case> cases = {
        {"keyboard out channel", [&] { p.keyboardMidiOutChannel.setIndex(5); }, {ui(0, 5)}, {}},
        {"lhc out channel", [&] { p.lhcMidiOutChannel.setIndex(15); }, {ui(1, 15)}, {}},
        {"multi mode", [&] { p.midiMultiMode.setState(1); }, {ui(2, 1)}, {}},
        {"midi in channel", [&] { p.midiInChannel.setIndex(3); }, {ui(3, 3)}, {}},
        {"multi in b", [&] { p.multiInBChannel.setIndex(9); }, {ui(4, 9)}, {}},
        {"seq program channel", [&] { p.seqProgramChangeChannel.setIndex(2); }, {ui(5, 2)}, {}},
        {"local keyboard",
         [&] { p.localKeyboard.setState(!p.localKeyboard.state_); },
         {ui(6, p.localKeyboard.state_ ? 0u : 1u)},
         {}},
        {"send cc",
         [&] { p.sendCc.setState(!p.sendCc.state_); },
         {ui(8, p.sendCc.state_ ? 0u : 1u)},
         {}},
        {"receive program change",
         [&] { p.receiveProgramChange.setState(!p.receiveProgramChange.state_); },
         {ui(11, p.receiveProgramChange.state_ ? 0u : 1u)},
         {}},
        {"seq start/stop in", [&] { p.seqStartStopIn.setState(1); }, {ui(14, 1)}, {}},
        {"show param changes",
         [&] { p.showParamChanges.setState(!p.showParamChanges.state_); },
         {ui(15, p.showParamChanges.state_ ? 0u : 1u)},
         {}},
        {"knob mode", [&] { p.knobMode.setIndex(2); }, {ui(20, 2)}, {}},
        {"midi start/stop out", [&] { p.midiStartStopOut.setState(1); }, {ui(37, 1)}, {}},
        {"midi clock out", [&] { p.midiClockOut.setIndex(0); }, {ui(38, 0)}, {}},
        {"clock source", [&] { p.clockSource.setIndex(2); }, {ui(12, 2)}, {router(7, 2)}},
        {"arp start/stop in", [&] { p.arpStartStopIn.setState(1); }, {ui(13, 1)}, {}},
        {"clock in ppqn 24",
         [&] { p.clockInPpqn.setIndex(3); },
         {ui(36, 3)},
         {router(1, bits(24.0f))}},
        // The user interface hears of the mode first; of the output and division, second.
        {"clock in mode", [&] { p.clockInMode.setState(1); }, {ui(40, 1)}, {router(8, 1)}},
        {"clock out source", [&] { p.clockOutSource.setIndex(6); }, {ui(17, 6)}, {router(5, 6)}},
        {"int clock div", [&] { p.intClockDiv.setIndex(23); }, {ui(18, 23)}, {router(6, 23)}},
    };
    for (const Case& c : cases) {
        c.change();
        const Sent sent = pass();
        EXPECT_EQ(sent.ui, c.ui) << c.name;
        EXPECT_EQ(sent.router, c.router) << c.name;
        // A second pass with no new change must send nothing, which shows that the first one
        // cleared the flag.
        const Sent again = pass();
        EXPECT_TRUE(again.ui.empty() && again.router.empty()) << c.name << " sent twice";
    }
}

TEST_F(ApplySettingsTest, ClockInPpqnSetsThePulsesAndKeepsThemForAnUnknownIndex) {
    const std::array<float, 5> ppqn = {4.0f, 8.0f, 16.0f, 24.0f, 48.0f};
    // Counting down ends on index 0, so the engine holds 4 pulses when the bad index is tried
    // below.
    for (int i = 4; i >= 0; --i) {
        panel_->clockInPpqn.setIndex(i);
        pass();
        EXPECT_EQ(engine_->clockInPpqn_, ppqn[static_cast<std::size_t>(i)]);
    }
    // An index past the table (a corrupt settings record) keeps the last pulses, never 0.
    panel_->clockInPpqn.index_ = 9;
    // Writing index_ directly skips setIndex(), so the flag has to be raised by hand or the pass
    // would not look at the setting. The router is still sent a figure, the 4.0 that was kept.
    panel_->clockInPpqn.changed_.store(1);
    const Sent sent = pass();
    EXPECT_EQ(engine_->clockInPpqn_, 4.0f);
    EXPECT_EQ(sent.router, std::vector<Bytes>{router(1, bits(4.0f))});
}

TEST_F(ApplySettingsTest, HoldTellsTheRouterPerTimbreAOnFirst) {
    int anyButton = 0;
    engine_->callbacks_.anyButtonCallback_ = [&](BaseElement*) { ++anyButton; };
    // Timbre 1 is set before timbre 0, yet the datagrams must come out in timbre order: code 13
    // for timbre 0, then 14 for timbre 1. Both changes fall in one pass and count as a single
    // button event.
    panel_->hold.setTimbreState(1, 1);
    panel_->hold.setTimbreState(0, 1);
    EXPECT_EQ(pass().router, (std::vector<Bytes>{router(13, 1), router(14, 1)}));
    EXPECT_EQ(anyButton, 1);
    panel_->hold.setTimbreState(1, 0);
    EXPECT_EQ(pass().router, (std::vector<Bytes>{router(14, 0)}));
}

TEST_F(ApplySettingsTest, SustainPolarityFollowsThePedalUnlessMidiSetItLast) {
    PanelState& p = *panel_;
    GlobalVirtualToggle& pedal = p.sustainPedal;
    // Narrowed to a byte here because the braced byte lists below would not accept an int variable
    // without a cast.
    const auto controller = static_cast<std::uint8_t>(pedal.midiController_);
    struct Case {
        const char* name;
        std::uint8_t raw;
        std::uint8_t pedalBefore;
        int origin;
        int polarity;
        std::uint8_t pedalAfter;
        std::vector<Bytes> panel;
    };
    // The raw input is 1 in the first two rows: polarity 1 passes it on as 1, polarity 0 turns it
    // into 0. Polarity 2 forces the pedal off whatever it was. The panel gets a message only in
    // the rows where the pedal's state changes, with 127 for down and 0 for up.
    const std::vector<Case> cases = {
        {"normal follows raw", 1, 0, ORIGIN_PANEL, 1, 1, {{10, controller, 127}}},
        {"inverted", 1, 1, ORIGIN_PANEL, 0, 0, {{10, controller, 0}}},
        {"ignored turns a held pedal off", 0, 1, ORIGIN_PANEL, 2, 0, {{10, controller, 0}}},
        {"ignored with the pedal off", 0, 0, ORIGIN_PANEL, 2, 0, {}},
        {"midi set it last", 1, 0, ORIGIN_MIDI, 1, 0, {}},
    };
    for (const Case& c : cases) {
        engine_->inputs_.sustainPedalRaw_ = c.raw;
        pedal.state_ = c.pedalBefore;
        pedal.changeOrigin_ = c.origin;
        pedal.clearChanged();
        // Move away first so the case's index is a change.
        p.sustainInPolarity.setIndex(c.polarity == 0 ? 1 : 0);
        pass();
        // The preparatory pass uses another polarity and may itself move the pedal and send a
        // message, which must not be counted for the case.
        drain(panelPipe_);
        // The pedal is set up again because the first pass may have changed it. In the row
        // "ignored with the pedal off", that pass runs inverted with raw 0 and would leave the
        // pedal at 1, while the case must start from 0.
        pedal.state_ = c.pedalBefore;
        pedal.changeOrigin_ = c.origin;
        pedal.clearChanged();
        p.sustainInPolarity.setIndex(c.polarity);
        const Sent sent = pass();
        EXPECT_EQ(engine_->inputs_.sustainInPolarity_, c.polarity) << c.name;
        EXPECT_EQ(pedal.state_, c.pedalAfter) << c.name;
        EXPECT_EQ(drain(panelPipe_), c.panel) << c.name;
        // The setting itself is echoed in every row, even where MIDI set the pedal last and the
        // pedal is left alone.
        EXPECT_EQ(sent.ui, std::vector<Bytes>{ui(16, static_cast<std::uint32_t>(c.polarity))})
            << c.name;
    }
}

}  // namespace
