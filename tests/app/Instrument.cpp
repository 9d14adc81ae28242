#include "tests/app/Instrument.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "elements/PanelState.h"
#include "engine/VoiceFrame.h"
#include "midi/ClockDivider.h"
#include "platform/RtPort.h"
#include "sequencer/SeqManager.h"
#include "sequencer/SequenceRecords.h"

namespace testsupport {

Instrument::Instrument(const InstrumentOptions& options) {
    if (options.prepareRoot) options.prepareRoot();
    system_ =
        &app::bringUpSystem({options.pacing, false, options.engineThreads, options.prepareBoard});
}

Instrument::~Instrument() {
    if (commandPipe_ >= 0) platform::rtPipeClose(commandPipe_);
    // The engine thread may wait for a period: the stop cancels that read.
    app::shutDown();
    platform::rtResetPorts();
}

bool Instrument::step(int n) {
    return board().releasePeriods(n);
}

bool Instrument::runUntil(const std::function<bool()>& done, int limit) {
    // The condition is often one the router, the pump or the listener brings about on wall
    // time, which a loaded machine holds back: the wait goes on past the limit's periods until
    // a generous time has passed too.
    return runFor(done, limit, std::chrono::milliseconds(conditionWait(limit)));
}

bool Instrument::lookUntil(const std::function<bool()>& done, int limit) {
    return runFor(done, limit, std::chrono::milliseconds(scaledWait(limit)));
}

bool Instrument::runFor(const std::function<bool()>& done, int limit,
                        std::chrono::milliseconds atLeast) {
    const auto deadline = std::chrono::steady_clock::now() + atLeast;
    for (int i = 0; i < limit || std::chrono::steady_clock::now() < deadline; ++i) {
        if (done()) return true;
        // The ordinary threads (router, pump, listener) run on wall time: a period a
        // millisecond, as on the board.
        if (system_->options.pacing == platform::Pacing::Stepped && !step()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

void Instrument::runPeriods(int n) {
    for (int i = 0; i < n; ++i) {
        if (system_->options.pacing == platform::Pacing::Stepped && !step()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Instrument::runOnPump(std::function<void()> call) {
    const auto limit = std::chrono::milliseconds(conditionWait(5000));
    if (!system_->ui.pumpCalls_.run(std::move(call), limit))
        ADD_FAILURE() << "the pump ran no call";
}

bool Instrument::untilOnPump(const std::function<bool()>& done, int limitMs, bool stepping) {
    return watchOnPump(done, std::chrono::milliseconds(conditionWait(limitMs)), stepping);
}

bool Instrument::lookOnPump(const std::function<bool()>& done, int limitMs, bool stepping) {
    return watchOnPump(done, std::chrono::milliseconds(scaledWait(limitMs)), stepping);
}

bool Instrument::watchOnPump(const std::function<bool()>& done, std::chrono::milliseconds limit,
                             bool stepping) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const bool stepped = stepping && system_->options.pacing == platform::Pacing::Stepped;
    for (;;) {
        bool held = false;
        {
            ui::UiPumpCall call([&] { held = done(); });
            system_->ui.pumpCalls_.post(call);
            // The board runs on while the pump comes round, as it would between two looks.
            while (!call.done() && std::chrono::steady_clock::now() < deadline) {
                if (stepped && !step()) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const auto grace = std::chrono::milliseconds(conditionWait(5000));
            if (!call.done() && !system_->ui.pumpCalls_.wait(call, grace)) return false;
        }
        if (held) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

bool Instrument::sendCommand(const CliCommand& command) {
    if (commandPipe_ < 0) commandPipe_ = platform::rtPipeOpen("/dev/rtp1", O_WRONLY);
    return commandPipe_ >= 0 && platform::rtPipeWrite(commandPipe_, &command, sizeof command) ==
                                    static_cast<ssize_t>(sizeof command);
}

void Instrument::idle(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

unsigned Instrument::sendDinClocks(int n, double* sentBpm) {
    constexpr double CLOCKS_PER_QUARTER = 24.0;
    unsigned sounded = 0;
    std::chrono::steady_clock::time_point first;
    for (int i = 0; i < n; ++i) {
        const auto sent = std::chrono::steady_clock::now();
        if (i == 0) first = sent;
        if (sentBpm != nullptr && i == n - 1 && n > 1) {
            const std::chrono::duration<double> span = sent - first;
            *sentBpm = 60.0 * (n - 1) / (CLOCKS_PER_QUARTER * span.count());
        }
        sendDin(realtimeEvent(SND_SEQ_EVENT_CLOCK));
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        while (std::chrono::steady_clock::now() < next) {
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sounded |= soundingVoices();
        }
    }
    return sounded;
}

std::vector<snd_seq_event_t> Instrument::takeDinOutUntilQuiet() {
    std::vector<snd_seq_event_t> out = takeDinOut();
    for (int quiet = 0, looks = 0; quiet < 2 && looks < 8; ++looks) {
        idle(100);
        const std::vector<snd_seq_event_t> more = takeDinOut();
        // Clocks sent on go on; only notes make the output busy.
        const bool notes = std::any_of(more.begin(), more.end(), [](const snd_seq_event_t& ev) {
            return ev.type == SND_SEQ_EVENT_NOTEON || ev.type == SND_SEQ_EVENT_NOTEOFF;
        });
        quiet = notes ? 0 : quiet + 1;
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

float sixteenthPosition() {
    constexpr int SIXTEENTH = 16;
    float first = -1.0f;
    float last = -1.0f;
    for (int i = 0; i <= 1000; ++i) {
        const float x = static_cast<float>(i) / 1000.0f;
        if (ClockDivider::divisionIndexOf(x, DivisionType::Straight) != SIXTEENTH) continue;
        if (first < 0.0f) first = x;
        last = x;
    }
    return (first + last) / 2.0f;
}

void Instrument::playableSound() {
    PanelState& p = system_->panelState;
    const std::pair<PerTimbreElement*, float> values[] = {
        {&p.timbreVolume, 1.0f},       {&p.mixerOsc1, 1.0f},         {&p.vcaEnvelopeAmount, 1.0f},
        {&p.vcaEnvelopeSustain, 1.0f}, {&p.vcaEnvelopeAttack, 0.0f}, {&p.vcaEnvelopeRelease, 0.0f},
    };
    for (const auto& [element, value] : values) {
        for (int timbre = 0; timbre < 2; ++timbre) element->setTimbreValue(timbre, value);
    }
}

unsigned Instrument::soundingVoices() const {
    unsigned mask = 0;
    const platform::SimBoard& b = system_->board;
    for (int v = 0; v < 8; ++v) {
        if (b.voiceWord(23, v, VoiceWord::VCA_PAN_P) +
                b.voiceWord(23, v, VoiceWord::VCA_PAN_1_MINUS_P) >
            0)
            mask |= 1u << v;
    }
    return mask;
}

void Instrument::send(int client, snd_seq_event_t ev) {
    snd_seq_ev_set_direct(&ev);
    seq_.sendFrom(client, ev);
}

void writeSequence(int bank, int index, const std::function<void(Sequence&)>& edit) {
    SeqManager manager;
    auto banks = std::make_unique<SeqBanks>();
    manager.loadLibrary(*banks);  // the library folders, as the start-up makes them
    Sequence& s = (*banks)[bank].sequences[index];
    edit(s);
    ASSERT_EQ(manager.saveSequence(bank, index, s, (*banks)[bank].settings), 0);
}

void writeFirstSequence(std::span<const int> pitches) {
    writeSequence(0, 0, [&](Sequence& s) {
        s.Length = static_cast<int>(pitches.size()) - 1;
        for (std::size_t i = 0; i < pitches.size(); ++i)
            s.steps[i].notes[0] = SeqNote{pitches[i], 0.5f, 100, 0, 0, false, true};
    });
}

snd_seq_event_t noteOnEvent(int channel, int note, int velocity) {
    snd_seq_event_t ev{};
    snd_seq_ev_set_noteon(&ev, channel, note, velocity);
    return ev;
}

snd_seq_event_t noteOffEvent(int channel, int note) {
    snd_seq_event_t ev{};
    snd_seq_ev_set_noteoff(&ev, channel, note, 0);
    return ev;
}

snd_seq_event_t controllerEvent(int channel, int controller, int value) {
    snd_seq_event_t ev{};
    snd_seq_ev_set_controller(&ev, channel, controller, value);
    return ev;
}

snd_seq_event_t programChangeEvent(int channel, int program) {
    snd_seq_event_t ev{};
    snd_seq_ev_set_pgmchange(&ev, channel, program);
    return ev;
}

snd_seq_event_t realtimeEvent(snd_seq_event_type_t type) {
    snd_seq_event_t ev{};
    ev.type = type;
    return ev;
}

}  // namespace testsupport
