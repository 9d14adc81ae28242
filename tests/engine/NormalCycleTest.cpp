// The normal-play cycle's messages and commands through the period thread: note messages and
// their replies, router and user-interface commands, the external clock report.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/Commands.h"
#include "tests/engine/EngineFixture.h"

namespace {

NoteMessage note(std::uint8_t type, std::uint8_t timbre, std::uint8_t n = 60) {
    NoteMessage m;
    m.note = n;
    m.velocity = 100;
    m.timbre = timbre;
    m.type = type;
    return m;
}

TEST_F(EngineTest, NoteMessagesAreAnsweredByType) {
    playableTimbres();
    engine_->setVoiceSplit(4, 4);
    start();
    struct Case {
        NoteMessage message;
        int replies;
        std::uint8_t code;
        bool started;
    };
    NoteMessage onVoices = note(1, 1, 64);
    onVoices.voiceMask = 0x20;
    onVoices.replyForm = 1;
    onVoices.cookie0 = 7;
    onVoices.cookie1 = 9;
    const Case cases[] = {
        {note(0, 3), 1, 0, false},     // an unknown timbre starts nothing
        {note(1, 2), 1, 3, false},     // a start on named voices needs timbre A or B
        {note(0, 0, 50), 1, 0, true},  // start on A
        {onVoices, 1, 2, true},        // start on B's voice 5, cookies echoed
        {note(2, 0, 50), 1, 1, true},  // release on A
        {note(3, 0), 0, 0, false},     // all off: no reply
        {note(4, 2), 0, 0, false},     // generator releases: no reply
        {note(7, 0), 0, 0, false},     // unknown type: dropped
    };
    for (const Case& c : cases) {
        send(notePipe_, c.message);
        period();
        const auto replies = take<NoteReply>(replyPipe_);
        ASSERT_EQ(static_cast<int>(replies.size()), c.replies) << int(c.message.type);
        if (c.replies == 0) continue;
        EXPECT_EQ(replies[0].code, c.code) << int(c.message.type);
        EXPECT_EQ(replies[0].result != 0, c.started) << int(c.message.type);
        if (c.message.type == 1 && c.message.replyForm != 0) {
            EXPECT_EQ(replies[0].result, 0x20);
            EXPECT_EQ(replies[0].timbre, 1);
            EXPECT_EQ(replies[0].cookie0, 7);
            EXPECT_EQ(replies[0].cookie1, 9);
        }
    }
    // The note start leaves its key, velocity and pulse for the modulation map's sources.
    EXPECT_EQ(engine_->noteRegister_[1], 64);
    EXPECT_EQ(engine_->velocityRegister_[1], 100);
}

TEST_F(EngineTest, RouterCommandsReleasePlayedNotesAndAreAcknowledgedInOrder) {
    playableTimbres();
    start();
    holdKeys(5, 2);
    EXPECT_NE(soundingVoices(), 0u);
    take<EngineRouterMessage>(routerPipe_);  // the settings the first apply pass told the router
    send(routerPipe_, RouterEngineCommand{1});
    send(routerPipe_, RouterEngineCommand{2});
    send(routerPipe_, RouterEngineCommand{9});  // ignored
    period();
    const auto acks = take<EngineRouterMessage>(routerPipe_);
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(acks[0].code, static_cast<std::uint8_t>(EngineRouterCode::ReleasedPlayedA));
    EXPECT_EQ(acks[1].code, static_cast<std::uint8_t>(EngineRouterCode::ReleasedPlayedB));
    EXPECT_TRUE(engine_->voices_.timbreA_.noteList_.empty());
}

TEST_F(EngineTest, SharedPotCommandsSwitchTheLayoutAndControllers) {
    start();
    send(uiPipe_, UiEngineCommand{0});
    period();
    EXPECT_EQ(engine_->sharedPotsGlobal_, 1);
    EXPECT_EQ(processor_->layout_, &panel_->panelLayouts_[1]);
    EXPECT_EQ(panel_->lfo1RatePot.midiController_, 0x80);
    EXPECT_EQ(panel_->ampEgReleasePot.midiController_, 0x80);
    EXPECT_EQ(panel_->assignMoreButton.ledMode_, 5);
    send(uiPipe_, UiEngineCommand{1});
    period();
    EXPECT_EQ(engine_->sharedPotsGlobal_, 0);
    EXPECT_EQ(processor_->layout_, &panel_->panelLayouts_[0]);
    EXPECT_EQ(panel_->lfo1RatePot.midiController_, 12);
    EXPECT_EQ(panel_->ampEgReleasePot.midiController_, 89);
    EXPECT_EQ(panel_->lfo1MoreButton.ledMode_, 2);
}

// The MIDI light's bit changes on the router thread, the panel-running bit on the factory
// listener's, while the engine thread copies the control block every period: each bit reaches
// the board and neither writer loses the other's. The light changes from before the first
// period until after the last, with nothing between the threads that orders the changes and
// the copies. The bits are kept apart from the block the engine thread copies as plain memory:
// in the block, a byte another thread changes would be read by that copy unsynchronised.
TEST_F(EngineTest, ControlBitsChangedBesideThePeriodsReachTheBoard) {
    engine_->output_.setControlBits(OutputStage::PANEL_RUNNING);
    start();
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    std::thread router([&] {
        for (bool on = true; !stop.load(std::memory_order_relaxed); on = !on) {
            engine_->onMidiActivity(on);
            changes.fetch_add(1, std::memory_order_relaxed);
        }
        engine_->onMidiActivity(true);
    });
    const auto changesPast = [&](int count) {
        while (changes.load(std::memory_order_relaxed) <= count) std::this_thread::yield();
    };
    changesPast(0);
    bool released = true;
    for (int p = 0; p < 50 && released; ++p) released = board_->releasePeriods(1);
    changesPast(changes.load(std::memory_order_relaxed) + 100);
    stop.store(true, std::memory_order_relaxed);
    router.join();
    ASSERT_TRUE(released);
    EXPECT_EQ(engine_->output_.hardwareControl_.switchBytes_[board::CONTROL_BYTE], 0)
        << "another thread's bits in the block the engine thread copies";
    ASSERT_TRUE(board_->releasePeriods(2));
    EXPECT_EQ(board_->controlByte() & (OutputStage::MIDI_ACTIVITY | OutputStage::PANEL_RUNNING),
              OutputStage::MIDI_ACTIVITY | OutputStage::PANEL_RUNNING);
    engine_->output_.clearControlBits(OutputStage::PANEL_RUNNING);
    engine_->onMidiActivity(false);
    ASSERT_TRUE(board_->releasePeriods(2));
    EXPECT_EQ(board_->controlByte() & (OutputStage::MIDI_ACTIVITY | OutputStage::PANEL_RUNNING), 0);
}

TEST_F(EngineTest, PanelFlashRunsOnAWorkerAndReportsItsResult) {
    // The worker is an ordinary thread: wait for its report in time, not in periods.
    const auto waitForFlash = [this](std::vector<EngineUiMessage>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (done.empty() && std::chrono::steady_clock::now() < deadline) {
            period();
            // Settings messages of the apply pass go by.
            for (const EngineUiMessage& m : take<EngineUiMessage>(uiPipe_))
                if (m.kind == static_cast<std::uint8_t>(EngineUiKind::PanelFirmwareWritten))
                    done.push_back(m);
            if (done.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    engine_->output_.setControlBits(OutputStage::PANEL_RUNNING);
    start();
    platform::commands().scriptStatus(platform::CommandKind::Flashrom, 0);
    send(uiPipe_, UiEngineCommand{2});
    std::vector<EngineUiMessage> done;
    waitForFlash(done);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].kind, static_cast<std::uint8_t>(EngineUiKind::PanelFirmwareWritten));
    EXPECT_EQ(done[0].intValue(), 0);  // the tool's own status
    EXPECT_EQ(board_->controlByte() & OutputStage::PANEL_RUNNING, 0);
    const auto log = platform::commands().log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, platform::CommandKind::Flashrom);

    // On the host the tool fails; the failure is what the user interface hears.
    send(uiPipe_, UiEngineCommand{2});
    done.clear();
    waitForFlash(done);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_NE(done[0].intValue(), 0);
}

TEST_F(EngineTest, ExternalClockReportsOnceARisingEdgeWhileTheCableIsIn) {
    start();
    board_->setAdcAllFrames(4, 30000);  // clock detect about 0.46
    period();
    const std::uint32_t statuses[] = {0, 1, 1, 0, 1};
    int reports = 0;
    float rate = -1.0f;
    board_->setExternalClock(0, 0);
    for (std::uint32_t s : statuses) {
        board_->setExternalClock(s, 98305000u / 100u);
        period();
        for (const auto& m : take<EngineRouterMessage>(routerPipe_)) {
            if (m.code == static_cast<std::uint8_t>(EngineRouterCode::ClockInRate)) {
                ++reports;
                rate = m.floatValue();
            }
        }
    }
    EXPECT_EQ(reports, 2);
    EXPECT_FLOAT_EQ(rate, 25.0f);  // 100 pulses a second at 4 per beat
}

TEST_F(EngineTest, PlayedKeysFillTheChordLearnRingWhileStaging) {
    playableTimbres();
    start();
    const auto play = [&](std::uint8_t type, std::uint8_t n, std::uint8_t source) {
        NoteMessage m = note(type, 0, n);
        m.source = source;
        send(notePipe_, m);
        period();
        send(notePipe_, note(2, 0, n));  // let go, so the voices never run out
        period();
    };
    play(0, 40, 0);  // before staging: not kept
    chords_.stagingOn_ = 1;
    play(0, 41, 33);  // an internal generator's note is never learned
    play(1, 42, 0);   // nor a start on named voices
    for (std::uint8_t n = 0; n < 9; ++n)
        play(0, static_cast<std::uint8_t>(60 + n), n == 4 ? 17 : 1);
    // Nine keys: the count stops at 8, the ninth overwrote the first and the index wrapped.
    EXPECT_EQ(chords_.stagedCount_.load(), 8);
    EXPECT_EQ(chords_.nextSlot_.load(), 1);
    const std::array<int32_t, 8> ring{68, 61, 62, 63, 64, 65, 66, 67};
    EXPECT_EQ(chords_.stagedKeys(), ring);
    chords_.stagingOn_ = 0;
    play(0, 70, 0);
    EXPECT_EQ(chords_.stagedKeys(), ring);
}

}  // namespace
