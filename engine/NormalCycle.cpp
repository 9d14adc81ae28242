// The normal-play period: messages and commands, panel pass, parameter-apply pass, external
// clock, control window, hardware inputs, modulation and output stage, hand-off.
#include <cstring>

#include "contracts/BoardLayout.h"
#include "contracts/Timbres.h"
#include "elements/GlobalKnob.h"
#include "elements/GlobalToggle.h"
#include "elements/IncDec.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"

namespace pb = board;

namespace {

constexpr float CLOCK_DETECT_LEVEL = 0.3f;
constexpr float CLOCK_COUNT_SCALE = 98305000.0f;
// MIDI controller numbers end at 127, so 0x80 cannot match a real one.
constexpr std::uint8_t NO_CONTROLLER = 0x80;

// The twelve shared panel knobs and their controller numbers in the normal map.
struct SharedPot {
    // A pointer to member lets the table be constant and still address the knob of the engine's
    // own panel state.
    GlobalPanelKnob PanelState::*pot;
    std::uint8_t controller;
};
constexpr SharedPot SHARED_POTS[] = {
    {&PanelState::lfo1RatePot, 12},        {&PanelState::lfo1AmpPot, 13},
    {&PanelState::lfo2RatePot, 15},        {&PanelState::lfo2AmpPot, 16},
    {&PanelState::filterEgAttackPot, 79},  {&PanelState::filterEgDecayPot, 80},
    {&PanelState::filterEgSustainPot, 81}, {&PanelState::filterEgReleasePot, 82},
    {&PanelState::ampEgAttackPot, 86},     {&PanelState::ampEgDecayPot, 87},
    {&PanelState::ampEgSustainPot, 88},    {&PanelState::ampEgReleasePot, 89},
};
constexpr GlobalPanelToggle PanelState::*SHARED_POT_BUTTONS[] = {
    &PanelState::lfo1MoreButton, &PanelState::lfo2MoreButton, &PanelState::filterEgMoreButton,
    &PanelState::ampEgMoreButton, &PanelState::assignMoreButton};

// Copying the bytes allows a word to be read from a byte window without alignment or aliasing
// trouble; the byte order is the machine's own.
std::uint32_t wordAt(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// Runs one normal period in a fixed order. Notes and commands come first, so the panel pass, the
// parameter pass and the modulation stage see their effects in the same period. The clock status
// is read before updateClockOut may forward it, and the hand-off comes last because it gives away
// the block and delay input just filled.
void PylonSoundengine::renderNormal() {
    serveFlash();
    takeNoteMessage();
    drainRouterCommands();
    drainUiCommands();
    voices_.timbreA_.stepLfos();
    voices_.timbreB_.stepLfos();
    writeLfoIndicators();
    serveChaseLight();
    runPanelPass();
    applyChangedParameters();
    reportExternalClock();
    updateClockOut();
    output_.writeControlHalf(windows_.mapper3Current_, panelState_.ledLevels_);
    readHardwareInputs();
    renderModulationAndOutput();
    modulation_.handOff(delayParameters_);
}

// Handles at most one note message per period, while the command queues below are emptied
// completely. A message type above 6 is taken from the channel and dropped without a reply.
void PylonSoundengine::takeNoteMessage() {
    NoteMessage m;
    if (!channels_.receiveNote(m) || m.type > 6) return;
    VoiceAllocator& alloc = voices_.voiceAllocator_;
    std::uint8_t result = 0;
    // Starts a note in one timbre and returns the allocator's result. The registers for the
    // modulation sources change only on a nonzero result, so a refused note leaves the previous
    // pitch and velocity standing.
    const auto started = [&](int timbre, unsigned mask) {
        TimbreVoiceGroup& g = voices_.group(timbre);
        const auto r =
            static_cast<std::uint8_t>(alloc.noteOn(m.note, m.velocity, m.source, g, mask));
        if (r != 0) {
            // The note's key, velocity and trigger for the modulation map's timbre sources.
            noteRegister_[static_cast<std::size_t>(timbre)] = m.note;
            velocityRegister_[static_cast<std::size_t>(timbre)] = m.velocity;
            pulseCount_[static_cast<std::size_t>(timbre)] = 1;
            notesPlayed_.fetch_add(1, std::memory_order_relaxed);
        }
        return r;
    };
    switch (m.type) {
        case 0:
            // Timbre 2 means both, so such a note is started in each group and the two results are
            // combined into one reply byte.
            if (m.timbre == 0 || m.timbre == 2) result |= started(0, 0);
            if (m.timbre == 1 || m.timbre == 2) result |= started(1, 0);
            // Played keys (panel, DIN, USB) go into the chord-learn ring while staging runs.
            if (m.source <= 32 && voices_.chordManager_.stagingOn())
                voices_.chordManager_.stageNote(m.note);
            break;
        case 1:
            if (m.timbre <= 1) {
                // The named voices forget their old note before the new one starts on the same
                // mask; a zero mask names no voice, so there is nothing to forget.
                if (m.voiceMask != 0) voices_.group(m.timbre).forgetVoiceNote(m.voiceMask);
                result = started(m.timbre, m.voiceMask);
            }
            break;
        case 2:
            if (m.timbre == 0 || m.timbre == 2)
                result |= static_cast<std::uint8_t>(voices_.timbreA_.noteOff(m.note, m.source));
            if (m.timbre == 1 || m.timbre == 2)
                result |= static_cast<std::uint8_t>(voices_.timbreB_.noteOff(m.note, m.source));
            break;
        case 3:
            voices_.timbreA_.releaseAllVoices();
            voices_.timbreB_.releaseAllVoices();
            break;
        case 4:
            voices_.timbreA_.releaseInternalSources();
            voices_.timbreB_.releaseInternalSources();
            break;
        case 5:
        case 6: {
            // Types 5 and 6 select group 0 and 1. Notes from source 33 are first released and then
            // removed from the group's records.
            TimbreVoiceGroup& g = voices_.group(m.type - 5);
            g.releaseSource(33);
            g.removeSourceRange(33, 33);
            break;
        }
        default:
            break;
    }
    // Message types 3 to 6 arrive here with a result of 0; noteReplyFor decides whether a message
    // gets a reply.
    if (const auto reply = noteReplyFor(m, result)) channels_.sendNoteReply(*reply);
}

void PylonSoundengine::drainRouterCommands() {
    RouterEngineCommand c;
    while (channels_.receiveRouterCommand(c)) {
        switch (c.command) {
            case 0:
                for (VoiceControlBlock& v : voices_.voices_) {
                    const TimbreSettings* s = v.timbre_;
                    // Resets are only requested here, and only for LFOs set to restart; voices
                    // follow the settings of the timbre they point to.
                    if (s->pitchLfoResetOnStart_ != 0) v.pitchLfo_.resetRequest_ = 1;
                    if (s->lfo1ResetOnStart_ != 0) v.lfo1_.resetRequest_ = 1;
                    if (s->lfo2ResetOnStart_ != 0) v.lfo2_.resetRequest_ = 1;
                }
                for (GlobalLfo* g : {&voices_.globalLfo1_, &voices_.globalLfo2_}) {
                    if (g->resetOnStart_ != 0) g->lfo_.resetRequest_ = 1;
                }
                break;
            case 1:
            case 2:
                // Commands 1 and 2 map to groups 0 and 1. The reply is sent after the release, so
                // the router hears of it once the call has been made.
                voices_.group(c.command - 1).releaseExternalSources();
                channels_.sendRouter(
                    EngineRouterMessage::ofInt(c.command == 1 ? EngineRouterCode::ReleasedPlayedA
                                                              : EngineRouterCode::ReleasedPlayedB,
                                               0));
                break;
            default:
                break;
        }
    }
}

void PylonSoundengine::drainUiCommands() {
    UiEngineCommand c;
    while (channels_.receiveUiCommand(c)) {
        if (c.command == 0 || c.command == 1) {
            // Command 0 gives the shared knobs to the global elements and command 1 returns them
            // to the timbre. Flag, layout, button lights and controller numbers change together,
            // so the knobs never send timbre controllers while they show global values.
            const bool global = c.command == 0;
            sharedPotsGlobal_ = global ? 1 : 0;
            panelProcessor_.layout_ = &panelState_.panelLayouts_[global ? 1 : 0];
            for (auto button : SHARED_POT_BUTTONS) (panelState_.*button).ledMode_ = global ? 5 : 2;
            for (const SharedPot& p : SHARED_POTS)
                (panelState_.*p.pot).midiController_ = global ? NO_CONTROLLER : p.controller;
        } else if (c.command == 2 && flashState_.load() == FlashState::Idle) {
            // The panel controller goes off first; the worker programs it from the next period.
            output_.clearControlBits(OutputStage::PANEL_RUNNING);
            flashState_.store(FlashState::Armed);
        }
    }
}

bool PylonSoundengine::clockInDetected() const {
    return inputs_.hardwareInputs_[0].clockDetect >= CLOCK_DETECT_LEVEL;
}

void PylonSoundengine::writeLfoIndicators() {
    tempoState_.seqStepsPerBeat = engineClock_.seqStepsPerQuarter.load(std::memory_order_relaxed);
    const int t = panelState_.displayTimbre_;
    if (t != 0 && t != 1) return;
    const TimbreVoiceGroup& g = voices_.group(t);
    tempoState_.feedbackLevels[2] = g.pitchLfoValue_;
    tempoState_.feedbackLevels[3] = g.settings_.modulationOscillatorPitch_;
    // With global pots, levels 0 and 1 belong to renderModulationAndOutput later in the period, so
    // they are left alone here.
    if (sharedPotsGlobal_ == 0) {
        tempoState_.feedbackLevels[0] = g.lfo1Value_;
        tempoState_.feedbackLevels[1] = g.lfo2Value_;
    }
}

void PylonSoundengine::serveChaseLight() {
    if (chaseLightRequest_.load() == 0) return;
    panelProcessor_.restartBlink(2);
    panelProcessor_.flashCountdown_ = 34;
    callbacks_.triggerSeqChaseLightCallback_();
    chaseLightRequest_.store(0);
}

void PylonSoundengine::runPanelPass() {
    panelProcessor_.runPeriod();
    // Quick assign through a knob writes the slot of the timbres edited when it was turned.
    const int edited = panelProcessor_.editTimbre_;
    // Other values leave both groups' edit modes as they were.
    if (edited == TIMBRE_A || edited == TIMBRE_B || edited == TIMBRE_BOTH) {
        voices_.timbreA_.editMode_ = static_cast<std::int8_t>(edited);
        voices_.timbreB_.editMode_ = static_cast<std::int8_t>(edited);
    }
}

void PylonSoundengine::applyChangedParameters() {
    apply_.applyChangedParameters(*this);
}

void PylonSoundengine::reportExternalClock() {
    const std::uint8_t* in = windows_.mapper2Current_;
    // Both words are stored before the detect test because updateClockOut can forward the status
    // even when no clock is detected.
    clockInStatus_ = wordAt(in + pb::CLOCK_STATUS);
    clockInCount_ = wordAt(in + pb::CLOCK_COUNT);
    // The detect input as the previous period's read left it.
    if (!clockInDetected()) return;
    // Any of the low 24 bits counts as a high clock. A rate is sent only on the change from 0 to
    // 1, so a clock that stays high is reported once.
    const std::uint8_t edge = (clockInStatus_ & 0x00ffffffu) != 0 ? 1 : 0;
    if (edge != 0 && clockInEdge_ == 0) {
        // A count of 0 gives rate 0 instead of a division by zero. Otherwise a longer count means
        // a lower rate: 983050 with clockInPpqn_ at 4 gives 98305000 / 3932200 = 25.
        const float rate =
            clockInCount_ == 0
                ? 0.0f
                : CLOCK_COUNT_SCALE / (static_cast<float>(clockInCount_) * clockInPpqn_);
        channels_.sendRouter(EngineRouterMessage::ofFloat(EngineRouterCode::ClockInRate, rate));
    }
    clockInEdge_ = edge;
}

void PylonSoundengine::updateClockOut() {
    switch (panelState_.clockOutSource.index_) {
        case 0:
        case 1:
        case 3:
        case 4: {
            // The countdown sets the pulse length in periods: a value of 3 keeps the output high
            // for three periods, then low.
            std::uint8_t n = output_.clockOutCountdown_.load();
            if (n != 0) {
                output_.clockOutCountdown_.store(static_cast<std::uint8_t>(n - 1));
                output_.clockOutWord_ = 0xffffffffu;
            } else {
                output_.clockOutWord_ = 0;
            }
            break;
        }
        case 2:
            output_.clockOutWord_ = clockInStatus_;
            break;
        case 5:
            // Here the output works as a gate, high for as long as timbre A holds a note; the next
            // case does the same for timbre B.
            output_.clockOutWord_ = voices_.timbreA_.noteList_.empty() ? 0 : 0xffffffffu;
            break;
        case 6:
            output_.clockOutWord_ = voices_.timbreB_.noteList_.empty() ? 0 : 0xffffffffu;
            break;
        default:
            break;
    }
}
