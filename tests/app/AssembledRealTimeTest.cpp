// The assembled instrument's two real-time loops with the callbacks the program installs (user
// interface, MIDI side, engine), under panel, MIDI, program-change and screen traffic: no
// allocation and no blocking call beyond the driver read, the datagram ports and the hand-off
// lock. Under the thread sanitizer the same traffic, with the MIDI router and UI pump threads
// running, is the program's race check.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "elements/PanelState.h"
#include "tests/app/Instrument.h"
#include "tests/support/RealTimeScope.h"
#include "tests/support/Sanitizers.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenMenu.h"

namespace {

constexpr int PERIODS = testsupport::scaledCount(10000, 2000);

// Panel switches whose presses reach the user interface through the engine's callbacks.
constexpr int PROG_PATCH = 87;
constexpr int PROG_BANK = 85;
constexpr int SOFT0 = 86;
constexpr int PAGE_UP = 67;
constexpr int BACK = 80;
constexpr int CHORD_LEARN = 146;
constexpr int MENU = 78;
constexpr int MIDI_PAGE = 75;
constexpr int TUNING = 81;
constexpr int PAGE_DOWN = 66;

struct LoopReport {
    bool clean = false;
    std::string text;
};

// A real-time loop body run until it returns false on a thread of its own, watched there.
template <class Body>
std::thread watched(Body body, LoopReport& report) {
    return std::thread([body, &report] {
        testsupport::RealTimeScope scope;
        while (body()) {
        }
        report = {scope.clean(), scope.describe()};
    });
}

TEST(AssembledRealTime, TenThousandPeriodsWithTheProgramsCallbacksAllocateNothingAndNeverBlock) {
    testsupport::InstrumentOptions options;
    options.engineThreads = false;
    testsupport::Instrument instrument(options);
    app::System& system = instrument.system();
    PylonSoundengine& engine = system.engine;
    // What shows that the traffic went through the program's own paths.
    std::set<int> screens;
    unsigned sounding = 0;
    // A recall replaces the playable sound's attack of 0; the sound is set again after it.
    PerTimbreElement& attack = system.panelState.vcaEnvelopeAttack;
    bool recallAwaited = false;
    int recalls = 0;

    LoopReport period, modulation;
    // The loop bodies of the engine's two threads, each watched on its own thread.
    std::thread modThread = watched([&] { return engine.runOneModulationBlock(); }, modulation);
    std::thread engineThread = watched([&] { return engine.waitAndRunPeriod(); }, period);

    instrument.playableSound();
    const int switches[] = {PROG_PATCH, SOFT0, PAGE_UP,   PROG_BANK, CHORD_LEARN, BACK, MENU,
                            PAGE_DOWN,  BACK,  MIDI_PAGE, BACK,      TUNING,      BACK, PROG_PATCH};
    for (int i = 0; i < PERIODS; ++i) {
        const int phase = i % 400;
        if (phase == 0) {
            for (int k = 0; k < 6; ++k) instrument.key(30 + k + (i / 400) % 12, true, 90);
        } else if (phase == 120) {
            for (int k = 0; k < 6; ++k) instrument.key(30 + k + (i / 400) % 12, false, 40);
        } else if (phase == 40) {
            instrument.sendDin(testsupport::noteOnEvent(0, 60 + (i / 400) % 12, 100));
            instrument.sendDin(testsupport::controllerEvent(0, 74, (i / 7) % 128));
        } else if (phase == 200) {
            instrument.sendDin(testsupport::noteOffEvent(0, 60 + (i / 400) % 12));
        } else if (phase == 300 && !recallAwaited) {
            // The pump asks for the recall; the engine thread serves it in a later period.
            instrument.sendDin(testsupport::programChangeEvent(0, (i / 400) % 5));
            recallAwaited = true;
        } else if (phase == 60) {
            instrument.board().setSwitch(switches[(i / 400) % std::size(switches)], true);
        } else if (phase == 70) {
            instrument.board().setSwitch(switches[(i / 400) % std::size(switches)], false);
        }
        if (i % 16 == 0) instrument.board().setEncoder(static_cast<std::uint16_t>(i / 16));
        if (i % 24 == 0) instrument.sendDin(testsupport::realtimeEvent(SND_SEQ_EVENT_CLOCK));
        if (i % 50 == 0) instrument.pot(26, static_cast<std::uint16_t>((i / 50) % 2 ? 16000 : 300));
        if (!instrument.step()) {
            ADD_FAILURE() << "period " << i << " was not taken";
            break;
        }
        if (phase >= 10 && phase < 120) sounding |= instrument.soundingVoices();
        // Between periods the engine thread waits: its elements may be read and written here.
        if (recallAwaited && attack.getTimbreValue(0) != 0.0f) {
            ++recalls;
            recallAwaited = false;
            instrument.playableSound();
        }
        if (i % 10 == 0) screens.insert(system.ui.currentScreen());
    }
    // The router and the pump run on wall time: on a starved machine they may not have served
    // two program changes yet. Keep the periods going, with program changes only, for a while;
    // one that came while a late screen change left a page that takes none is sent again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; recalls < 2 && std::chrono::steady_clock::now() < deadline; ++i) {
        if (!recallAwaited || i % 1000 == 999) {
            instrument.sendDin(testsupport::programChangeEvent(0, i % 5));
            recallAwaited = true;
        }
        if (!instrument.step()) break;
        if (attack.getTimbreValue(0) != 0.0f) {
            ++recalls;
            recallAwaited = false;
            instrument.playableSound();
        }
    }
    engine.stopThreads();
    engineThread.join();
    modThread.join();
    EXPECT_TRUE(period.clean) << period.text;
    EXPECT_TRUE(modulation.clean) << modulation.text;
    EXPECT_NE(sounding, 0u);
    // The page buttons' callbacks reached the pump, which changed the screen.
    EXPECT_GE(screens.size(), 2u);
    // The program changes came in on the DIN port through the router and the pump and reached
    // the engine thread's recall. (The activity light is lit only while the router reads, too
    // briefly to be sampled between periods.)
    EXPECT_GE(recalls, 2);
}

// While a calibration pass runs, the engine thread hands the soft buttons to the user interface
// through the program's callbacks: nothing allocated, nothing blocking.
TEST(AssembledRealTime, SoftButtonsDuringACalibrationPassAllocateNothingAndNeverBlock) {
    testsupport::InstrumentOptions options;
    options.engineThreads = false;
    testsupport::Instrument instrument(options);
    PylonSoundengine& engine = instrument.system().engine;
    PanelState& panel = instrument.system().panelState;
    const std::pair<int, GlobalPanelToggle*> soft[] = {{86, &panel.soft0Button},
                                                       {88, &panel.soft1Button},
                                                       {90, &panel.soft2Button},
                                                       {92, &panel.soft3Button}};
    engine.setVoiceMode(VoiceModes::AutoCal);
    LoopReport period;
    std::thread engineThread = watched([&] { return engine.waitAndRunPeriod(); }, period);
    int taken = 0;
    for (int i = 0; i < 400; ++i) {
        const auto& [sw, button] = soft[static_cast<std::size_t>(i / 20) % std::size(soft)];
        if (i % 20 == 5 || i % 20 == 10) instrument.board().setSwitch(sw, i % 20 == 5);
        if (!instrument.step()) {
            ADD_FAILURE() << "period " << i << " was not taken";
            break;
        }
        // Between periods the engine thread waits: the press it read is handed on already.
        if (i % 20 == 7 && button->state_ != 0 && !button->isChanged()) ++taken;
    }
    EXPECT_EQ(engine.voiceMode(), VoiceModes::AutoCal);
    engine.stopThreads();
    engineThread.join();
    EXPECT_TRUE(period.clean) << period.text;
    EXPECT_EQ(taken, 20);
}

// The menu shows the logic build that the engine thread takes at every resynchronisation (each
// mode switch asks for one); under the thread sanitizer the two threads meet here.
TEST(AssembledRealTime, TheMenuShowsTheLogicBuildWhileTheEngineResynchronises) {
    constexpr int SYSTEM_MENU = 60;
    testsupport::InstrumentOptions options;
    options.pacing = platform::Pacing::FreeRunning;
    testsupport::Instrument instrument(options);
    instrument.board().setLogicBuild(0x20261218);
    app::System& system = instrument.system();
    std::string shown;
    for (int i = 0; i < testsupport::scaledCount(100, 30); ++i) {
        system.engine.setVoiceMode(VoiceModes::Normal);
        instrument.runOnPump([&] {
            auto* menu = static_cast<ui::UiScreenMenu*>(system.ui.screen(SYSTEM_MENU));
            menu->redraw();
            shown = menu->fpgaText();
        });
    }
    EXPECT_EQ(shown, "FPGA BUILD: 20261218");
}

}  // namespace
