// The engine object on the stepped simulated board, with the pipe ends of its ports, so tests
// can drive it through its real period thread (or step it synchronously) and play the MIDI
// router's and the user interface's part.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "contracts/BoardLayout.h"
#include "dsp/CurveTables.h"
#include "dsp/LookupTables.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "engine/RtChannels.h"
#include "midi/ChordManager.h"
#include "platform/HostReset.h"
#include "platform/RtPort.h"
#include "platform/SimBoard.h"
#include "tests/support/TempRoot.h"

class EngineTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static const bool built = [] {
            buildCurveTables();
            buildLookupTables();
            return true;
        }();
        (void)built;
    }

    void SetUp() override {
        platform::resetHostLayer();
        board_ = std::make_unique<platform::SimBoard>(platform::Pacing::Stepped);
        for (int c = 0; c < 64; ++c) board_->setAnalog(c, 8192);
        panel_ = std::make_unique<PanelState>();
        processor_ = std::make_unique<PanelProcessor>(panel_.get(), rates_.get());
        processor_->attach(createXddpSocket);
        buildDefaultTuningTable(*tuning_);
        engine_ = std::make_unique<PylonSoundengine>(
            EngineNeighbours{*panel_, *processor_, *rates_, chords_, *tuning_, *offsets_});
        engine_->openHardware();
        panelPipe_ = platform::rtPipeOpen("/dev/rtp0", O_RDWR | O_NONBLOCK);
        routerPipe_ = platform::rtPipeOpen("/dev/rtp2", O_RDWR | O_NONBLOCK);
        notePipe_ = platform::rtPipeOpen("/dev/rtp3", O_RDWR | O_NONBLOCK);
        replyPipe_ = platform::rtPipeOpen("/dev/rtp4", O_RDWR | O_NONBLOCK);
        uiPipe_ = platform::rtPipeOpen("/dev/rtp5", O_RDWR | O_NONBLOCK);
    }

    void TearDown() override {
        engine_->stopThreads();
        for (int fd : {panelPipe_, routerPipe_, notePipe_, replyPipe_, uiPipe_})
            platform::rtPipeClose(fd);
        engine_.reset();
        processor_.reset();
        board_.reset();
        platform::resetHostLayer();
    }

    void start() {
        engine_->startThreads();
        // The first period resynchronises with the driver, which takes a second period.
        ASSERT_TRUE(board_->releasePeriods(2));
        startResyncs_ = resyncRequests();
    }

    // Releases one period and then routes the panel's note messages to the engine, as the
    // MIDI router does; returns the panel messages of the period.
    std::vector<PanelMidiMessage> period() {
        EXPECT_TRUE(board_->releasePeriods(1));
        std::vector<PanelMidiMessage> out = take<PanelMidiMessage>(panelPipe_);
        for (const PanelMidiMessage& m : out) {
            if (m.kind == static_cast<std::uint8_t>(PanelMidiKind::NoteOn) ||
                m.kind == static_cast<std::uint8_t>(PanelMidiKind::NoteOff)) {
                NoteMessage n;
                n.note = m.data1;
                n.velocity = m.data2;
                n.type = m.kind == static_cast<std::uint8_t>(PanelMidiKind::NoteOn) ? 0 : 2;
                send(notePipe_, n);
            }
        }
        return out;
    }

    template <class M>
    static void send(int pipe, const M& m) {
        ASSERT_EQ(platform::rtPipeWrite(pipe, &m, sizeof m), static_cast<ssize_t>(sizeof m));
    }
    template <class M>
    static std::vector<M> take(int pipe) {
        std::vector<M> out;
        M m;
        while (platform::rtPipeRead(pipe, &m, sizeof m) == static_cast<ssize_t>(sizeof m))
            out.push_back(m);
        return out;
    }

    // Resynchronisation requests the engine issued since the last call.
    int resyncRequests() {
        int n = 0;
        for (const auto& r : board_->requests()) n += r.request == board::REQ_RESYNC ? 1 : 0;
        board_->clearRequests();
        return n;
    }

    // Presses keys (and routes them) until every voice of the given count sounds.
    void holdKeys(int first, int count) {
        for (int k = 0; k < count; ++k) board_->setKey(first + k, true, 100);
        // The engine takes one note message a period.
        for (int i = 0; i < count + 4; ++i) period();
    }

    // Voices whose VCA words in the last voice frame are open.
    unsigned soundingVoices() const {
        unsigned mask = 0;
        for (int v = 0; v < 8; ++v) {
            if (board_->voiceWord(23, v, VoiceWord::VCA_PAN_P) +
                    board_->voiceWord(23, v, VoiceWord::VCA_PAN_1_MINUS_P) >
                0)
                mask |= 1u << v;
        }
        return mask;
    }

    // Both timbres play a steady sound, as the apply pass leaves them after a patch recall.
    void playableTimbres() {
        for (int t = 0; t < 2; ++t) {
            TimbreSettings& s = engine_->voices_.group(t).settings_;
            s.vcaEnvelopeAttack_ = 0.001f;
            s.vcaEnvelopeDecay_ = 0.01f;
            s.vcaEnvelopeSustain_ = 1.0f;
            s.vcaEnvelopeRelease_ = 0.001f;
            s.timbreVolume_ = 1.0f;
            s.mixerOsc1_ = 1.0f;
            s.mixerClipping_ = 1.0f;
            s.vcaEnvelopeAmount_ = 1.0f;
        }
    }

    testsupport::TempRoot root_;
    std::unique_ptr<platform::SimBoard> board_;
    std::unique_ptr<SharedRates> rates_ = std::make_unique<SharedRates>();
    std::unique_ptr<TuningData> tuning_ = std::make_unique<TuningData>();
    std::unique_ptr<TuningOffsets> offsets_ = std::make_unique<TuningOffsets>();
    ChordManager chords_;
    std::unique_ptr<PanelState> panel_;
    std::unique_ptr<PanelProcessor> processor_;
    std::unique_ptr<PylonSoundengine> engine_;
    int startResyncs_ = 0;
    int panelPipe_ = -1;
    int routerPipe_ = -1;
    int notePipe_ = -1;
    int replyPipe_ = -1;
    int uiPipe_ = -1;
};
