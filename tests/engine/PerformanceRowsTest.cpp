// The aftertouch and expression source rows of a normal period: MIDI channel pressure reaches
// only the timbres it was received for, the local keyboard's pressure only while it plays the
// engine, and an expression value received over MIDI stands in for the pedal's input.
#include <array>
#include <cstddef>

#include "engine/ModMapRows.h"
#include "tests/engine/EngineFixture.h"

namespace {

using R = ModMapSourceRow;

// Voices 0-2 belong to timbre A, the others to B.
int ownerOf(int voice) {
    return voice < 3 ? 0 : 1;
}

// The keyboard's pressure in frame f.
float pressureAt(int f) {
    return 0.01f * static_cast<float>(f);
}

TEST_F(EngineTest, AftertouchRowsCarryEachTimbresMidiPressureAndTheLocalKeyboardsOwn) {
    struct Case {
        const char* name;
        float midiA;
        float midiB;
        bool localKeyboard;
    };
    const Case cases[] = {
        {"pressure on B only", 0.0f, 0.5f, false},
        {"both timbres, each its own", 0.25f, 0.75f, false},
        {"the local keyboard adds its pressure to both", 0.25f, 0.0f, true},
    };
    PylonSoundengine& e = *engine_;
    for (int v = 0; v < ENGINE_VOICES; ++v)
        e.voices_.voices_[static_cast<std::size_t>(v)].owner_ =
            static_cast<std::int8_t>(ownerOf(v));
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f)
        e.inputs_.hardwareInputs_[static_cast<std::size_t>(f)].afterPressure = pressureAt(f);
    // The pressure sensor's own knob shows and sends the keyboard's pressure; it is no second
    // aftertouch input.
    panel_->aftertouchOut.value_ = 0.9f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel_->midiAftertouch_[0].store(c.midiA);
        panel_->midiAftertouch_[1].store(c.midiB);
        panel_->localKeyboard.state_ = c.localKeyboard ? 1 : 0;
        e.renderModulationAndOutput();

        ModBlock& block = e.modulation_.current();
        const std::array<float, 2> midi = {c.midiA, c.midiB};
        for (int f = 0; f < FRAMES_PER_PERIOD; ++f) {
            const auto fi = static_cast<std::size_t>(f);
            const float local = c.localKeyboard ? pressureAt(f) : 0.0f;
            for (int t = 0; t < 2; ++t)
                EXPECT_FLOAT_EQ(block.sourceRow(0, modIndex(R::AfterPressureA) + t)[fi],
                                midi[static_cast<std::size_t>(t)] + local)
                    << "timbre " << t << " frame " << f;
            for (int v = 0; v < ENGINE_VOICES; ++v)
                EXPECT_FLOAT_EQ(block.sourceRow(v, modIndex(R::AfterPressure))[fi],
                                midi[static_cast<std::size_t>(ownerOf(v))] + local)
                    << "voice " << v << " frame " << f;
        }
    }
}

TEST_F(EngineTest, AnExpressionValueFromMidiStandsInForThePedalUntilThePedalMoves) {
    PylonSoundengine& e = *engine_;
    for (int f = 0; f < FRAMES_PER_PERIOD; ++f)
        e.inputs_.hardwareInputs_[static_cast<std::size_t>(f)].expression =
            -0.5f + 0.02f * static_cast<float>(f);
    GlobalPanelKnob& pedal = panel_->expressionPedal;
    pedal.value_ = 0.5f;
    pedal.offset_ = 0.125f;

    const auto expectRow = [&](const char* why, auto want) {
        SCOPED_TRACE(why);
        e.renderModulationAndOutput();
        ModBlock& block = e.modulation_.current();
        for (int v = 0; v < ENGINE_VOICES; ++v)
            for (int f = 0; f < FRAMES_PER_PERIOD; ++f)
                EXPECT_FLOAT_EQ(
                    block.sourceRow(v, modIndex(R::ExpPedal))[static_cast<std::size_t>(f)], want(f))
                    << "voice " << v << " frame " << f;
    };
    pedal.changeOrigin_ = ORIGIN_MIDI;
    expectRow("set over MIDI: the element's value plus offset", [](int) { return 0.625f; });
    pedal.changeOrigin_ = ORIGIN_PANEL;
    expectRow("moved at the pedal: its input frame by frame",
              [](int f) { return -0.5f + 0.02f * static_cast<float>(f); });
}

}  // namespace
