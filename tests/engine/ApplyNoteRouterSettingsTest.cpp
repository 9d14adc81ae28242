// The MIDI input and key-transpose settings through the real apply pass into the real note
// router: each is echoed to the user interface and written to the router in the same pass.
#include <functional>
#include <vector>

#include "tests/engine/MidiSideRig.h"
#include "tests/support/RealTimeScope.h"

namespace {

using midiside::ui;

class ApplyNoteRouterSettingsTest : public MidiSideEngineTest {
  protected:
    struct Routing {
        int multi, a, b;
        bool operator==(const Routing&) const = default;
    };
    Routing routing() const {
        return {noteRouter_.multiMode_.load(), noteRouter_.inChannelA_.load(),
                noteRouter_.inChannelB_.load()};
    }
};

TEST_F(ApplyNoteRouterSettingsTest, MidiInputSettingsAreEchoedAndWrittenToTheNoteRouter) {
    PanelState& p = *panel_;
    struct Case {
        const char* name;
        std::function<void()> change;
        midiside::Bytes sent;
        Routing routing;
    };
    // The first pass took the panel's starting channels.
    const int b = p.multiInBChannel.index_;
    ASSERT_EQ(routing(), (Routing{0, p.midiInChannel.index_, b}));
    ASSERT_NE(b, 16);
    const std::vector<Case> cases = {
        {"midi in channel 7", [&] { p.midiInChannel.setIndex(6); }, ui(3, 6), {0, 6, b}},
        {"multi mode on", [&] { p.midiMultiMode.setState(1); }, ui(2, 1), {1, 6, b}},
        {"multi in b omni", [&] { p.multiInBChannel.setIndex(16); }, ui(4, 16), {1, 6, 16}},
        {"midi in omni", [&] { p.midiInChannel.setIndex(16); }, ui(3, 16), {1, 16, 16}},
        {"multi mode off", [&] { p.midiMultiMode.setState(0); }, ui(2, 0), {0, 16, 16}},
    };
    for (const Case& c : cases) {
        c.change();
        {
            // The engine thread writes the router's settings.
            testsupport::RealTimeScope scope;
            engine_->applyChangedParameters();
            EXPECT_TRUE(scope.clean()) << c.name << ": " << scope.describe();
        }
        EXPECT_EQ(drain(uiPipe_), std::vector<midiside::Bytes>{c.sent}) << c.name;
        EXPECT_EQ(routing(), c.routing) << c.name;
    }
}

TEST_F(ApplyNoteRouterSettingsTest, TheTransposeSwitchSetsTheKeyTransposeFlagOfEverySource) {
    PanelState& p = *panel_;
    for (unsigned on : {1u, 0u, 1u}) {
        p.seqTranspose.setState(on);
        EXPECT_EQ(pass().ui, std::vector<midiside::Bytes>{ui(26, on)});
        for (int kind = 0; kind < KEY_TRANSPOSE_KINDS; ++kind)
            EXPECT_EQ(noteRouter_.keyTranspose_[static_cast<std::size_t>(kind)].load(), on)
                << "kind " << kind;
        EXPECT_EQ(seq_->settings().transposeOn.load(), on != 0);
    }
}

}  // namespace
