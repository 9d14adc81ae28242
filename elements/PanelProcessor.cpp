/*
 * Runs the panel pass: it copies the mapped scan window, compares the copy with that of the pass
 * before, and turns differences into notes, element changes and controller messages before the
 * LEDs are refreshed. attach must come first, because it maps the window, seeds the filters and
 * creates the message socket; until then runPeriod does nothing. The timbre buttons are handled
 * before the pots and wheels, which depend on the timbre they select. Controllers and pitch bend
 * draw on small budgets refilled every few passes, and what does not fit is held for later.
 */
#include "elements/PanelProcessor.h"

#include <sys/mman.h>

#include <fcntl.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "contracts/BoardLayout.h"
#include "contracts/EngineMessages.h"
#include "contracts/PortTable.h"
#include "elements/PanelState.h"
#include "platform/Driver.h"
#include "platform/FailureExit.h"
#include "platform/RtPort.h"

namespace {

// At a millisecond a pass this allows one controller and one pitch bend every 8 ms.
constexpr int BUDGET_REFILL_PASSES = 8;
constexpr int TIMBRE_A_SWITCH = 121;
constexpr int TIMBRE_B_SWITCH = 122;
// In MIDI a note-on with velocity 0 means note-off, so a pressed key that reads 0 is sent with
// this velocity instead.
constexpr std::uint8_t ZERO_VELOCITY_SENT_AS = 5;
// These two shifts must match the constants of the same names in PanelPots.cpp, or the seeded
// state would be on a different scale from the smoothing.
constexpr int TEMPERATURE_SHIFT = 5;
constexpr int ENDLESS_SHIFT = 5;

// Copying the bytes avoids an unaligned or wrongly typed read from the byte buffer.
std::uint32_t word32(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Keys are packed 32 to a word: key 37 is bit 5 of the word 4 bytes in.
bool keyDown(const std::uint8_t* scan, int key) {
    const std::uint32_t w = word32(scan + board::SCAN_KEYS + 4 * static_cast<unsigned>(key / 32));
    return ((w >> (key % 32)) & 1u) != 0;
}

}  // namespace

PanelProcessor::PanelProcessor(PanelState* panelState, SharedRates* sharedRates)
    : panelState_(panelState),
      sharedRates_(sharedRates),
      layout_(&panelState->panelLayouts_[0]),
      currentScan_(scanBuffers_[0].data()),
      previousScan_(scanBuffers_[1].data()),
      blinkLfos_{{{1000, 1}, {1000, 1}, {1000, 1}, {1000, 1}, {1000, 1}, {1000, 1}, {1000, 1}}},
      panelChangeCallback_([] {}) {
    for (Orvo::ChangeableLFO& lfo : blinkLfos_) {
        lfo.waveform_ = Orvo::BaseLFO::SQUARE;
        lfo.pulseWidth_ = 0.5f;
        lfo.rate_ = 0.0f;
    }
    // Generators 3 and 4 are the button blink and pulse of updateLeds. Their rates are fixed here
    // because updateLeds sets only the other five.
    blinkLfos_[4].waveform_ = Orvo::BaseLFO::TRIANGLE;
    blinkLfos_[3].rate_ = 2.0f;
    blinkLfos_[4].rate_ = 0.5f;
    // The pot passes walk these flat copies of the maps, so a pot added to a map after
    // construction would not be processed.
    timbreKnobPots_.assign(panelState->timbreKnobPotMap_.begin(),
                           panelState->timbreKnobPotMap_.end());
    globalPots_.assign(panelState->globalPotMap_.begin(), panelState->globalPotMap_.end());
}

PanelProcessor::~PanelProcessor() {
    encoderCounts_.clear();
}

void PanelProcessor::attach(PanelSocketFactory createSocket) {
    char path[96];
    std::snprintf(path, sizeof path, "%s%s", board::DRIVER_PATH,
                  board::WINDOW_SUFFIX[board::PANEL_WINDOW]);
    const int fd = platform::drvOpen(path, O_RDWR);
    if (fd < 0) platform::exitNamingCall("open(panel scan window)");
    void* map =
        platform::drvMmap(board::WINDOW_BYTES[board::PANEL_WINDOW], PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) platform::exitNamingCall("mmap(panel scan window)");
    // The mapping stays valid after its descriptor is closed.
    platform::drvClose(fd);
    scanWindow_ = static_cast<const std::uint8_t*>(map);
    currentScan_ = scanBuffers_[0].data();
    previousScan_ = scanBuffers_[1].data();

    for (auto& copy : scanBuffers_) {
        std::memset(copy.data() + board::SCAN_VELOCITY, 127,
                    board::SCAN_BLOCK_BYTES - board::SCAN_VELOCITY);
    }
    // This overwrites the whole current buffer, so the 127 fill above remains only in the previous
    // one.
    std::memcpy(currentScan_, scanWindow_, board::SCAN_BLOCK_BYTES);

    // Stores the reading in the filter's shifted form, so a pot at 1000 with a shift of 5 starts
    // at 32000. Starting from 0 instead, the filter would climb to the real position and report
    // movement nobody made.
    const auto seed = [this](auto& knob, int channel) {
        const std::int32_t v = static_cast<std::int32_t>(analog(channel))
                               << knob.range_.potFilter.smoothingShift;
        knob.rawFiltered_ = v;
        knob.rawFilteredPrev_ = v;
    };
    for (auto& [channel, knob] : panelState_->globalPotMap_) seed(*knob, channel);
    for (auto& [channel, knob] : panelState_->timbrePotMap_) seed(*knob, channel);
    PanelState& ps = *panelState_;
    ps.temperature.rawFiltered_ = static_cast<std::int32_t>(analog(board::TEMPERATURE_CHANNEL))
                                  << TEMPERATURE_SHIFT;
    // Seeded like the pots, so the first passes see no movement of the endless pot either.
    const std::int32_t w1 = static_cast<std::int32_t>(analog(board::ENDLESS_WIPER_1_CHANNEL))
                            << ENDLESS_SHIFT;
    const std::int32_t w2 = static_cast<std::int32_t>(analog(board::ENDLESS_WIPER_2_CHANNEL))
                            << ENDLESS_SHIFT;
    ps.endlessPot.wiper1_ = ps.endlessPot.wiper1Prev_ = w1;
    ps.endlessPot.wiper2_ = ps.endlessPot.wiper2Prev_ = w2;

    midiSocket_ =
        createSocket(PANEL_MIDI_PORT, static_cast<int>(RT_PORTS[PANEL_MIDI_PORT].poolBytes));
}

void PanelProcessor::runPeriod() {
    if (scanWindow_ == nullptr) return;
    // One copy per pass gives the steps a consistent snapshot even if the window changes
    // meanwhile.
    std::memcpy(currentScan_, scanWindow_, board::SCAN_BLOCK_BYTES);
    processPanel();
    // Swapping the pointers keeps this scan as the next pass's previous one without copying. The
    // edge tests rely on it happening after the pass.
    std::swap(currentScan_, previousScan_);
}

void PanelProcessor::processPanel() {
    ++passCount_;
    // Budgets are set to 1 and not added to, so unused ones do not build up into a burst.
    if (++passCounter_ >= BUDGET_REFILL_PASSES) {
        passCounter_ = 0;
        controllerBudget_ = 1;
        pitchBendBudget_ = 1;
        pressureBudget_ = 1;
    }
    editTimbre_ = processTimbreEditButtons();
    if (std::memcmp(currentScan_ + board::SCAN_KEYS, previousScan_ + board::SCAN_KEYS,
                    board::SCAN_KEYS_END - board::SCAN_KEYS) != 0) {
        processKeys();
    }
    if (std::memcmp(currentScan_ + board::SCAN_SWITCHES, previousScan_ + board::SCAN_SWITCHES,
                    board::SCAN_SWITCHES_END - board::SCAN_SWITCHES) != 0) {
        processSwitches();
    }
    processGlobalPots();
    processTimbrePots();
    processWheels(editTimbre_);
    sendPendingControllers();
    processEndlessPot();
    processEncoder();
    processTemperature();
    updateLeds();
    panelStatus_ = currentScan_[board::SCAN_STATUS];
    panelVersion_ = currentScan_[board::SCAN_VERSION];
}

// Only leaves a request, which stepBlink picks up, so the generator itself is changed by the panel
// pass alone. Numbers out of range are ignored.
void PanelProcessor::restartBlink(int generator) {
    if (generator >= 0 && generator < BLINK_GENERATORS) {
        blinkRestart_[static_cast<std::size_t>(generator)].store(1, std::memory_order_release);
    }
}

int PanelProcessor::processTimbreEditButtons() {
    PanelState& ps = *panelState_;
    // These are the states stored by the previous pass; they are refreshed further down, after the
    // decisions.
    const bool heldA = ps.timbreEditAlpha.buttonDown_ != 0;
    const bool heldB = ps.timbreEditBeta.buttonDown_ != 0;
    // Pressing both buttons links the timbres and shows A; doing it again while linked swaps the
    // one shown. Disarming makes the gesture act once and stops the releases that follow from
    // ending the link.
    if (heldA && heldB && timbreButtonsArmed_ != 0) {
        timbreButtonsArmed_ = 0;
        int select = TIMBRE_A;
        if (!ps.linkedEdit_) {
            ps.linkedEdit_ = true;
        } else if (ps.displayTimbre_ == TIMBRE_A) {
            select = TIMBRE_B;
        }
        ps.displayTimbre_ = select;
        restartTakeover(select);
        selectEditTimbre(select);
    } else if (released(TIMBRE_A_SWITCH) && timbreButtonsArmed_ != 0) {
        ps.linkedEdit_ = false;
        ps.displayTimbre_ = TIMBRE_A;
        restartTakeover(TIMBRE_A);
        selectEditTimbre(TIMBRE_A);
    } else if (released(TIMBRE_B_SWITCH) && timbreButtonsArmed_ != 0) {
        ps.linkedEdit_ = false;
        ps.displayTimbre_ = TIMBRE_B;
        restartTakeover(TIMBRE_B);
        selectEditTimbre(TIMBRE_B);
    }
    // Uses the older held states on purpose: in the pass where the last button goes up it still
    // counts as held, so that release is ignored and arming waits for the next pass.
    if (!heldA && !heldB) timbreButtonsArmed_ = 1;
    ps.timbreEditAlpha.buttonDown_ = switchDown(currentScan_, TIMBRE_A_SWITCH) ? 1 : 0;
    ps.timbreEditBeta.buttonDown_ = switchDown(currentScan_, TIMBRE_B_SWITCH) ? 1 : 0;

    if (ps.timbreEditAlpha.state_ == 0 && ps.timbreEditBeta.state_ == 0) {
        selectEditTimbre(TIMBRE_A);
    }
    if (ps.linkedEdit_) return TIMBRE_BOTH;
    const bool a = ps.timbreEditAlpha.state_ != 0;
    const bool b = ps.timbreEditBeta.state_ != 0;
    if (a && !b) return TIMBRE_A;
    if (b && !a) return TIMBRE_B;
    return TIMBRE_NONE;
}

// Makes the pots pick up their values afresh after a timbre change. The target starts from the
// last output, not from where the pot now stands.
void PanelProcessor::restartTakeover(int timbre) {
    for (auto& [channel, knob] : panelState_->timbreKnobPotMap_) {
        SoftTakeover& record = knob->takeover(timbre);
        record.target = record.output;
        record.startSet = 0;
        record.pickedUp = 0;
        record.awayFromEnds = 0;
    }
}

void PanelProcessor::selectEditTimbre(int timbre) {
    PanelState& ps = *panelState_;
    ps.timbreEditAlpha.setState(timbre == TIMBRE_A ? 1u : 0u);
    ps.timbreEditBeta.setState(timbre == TIMBRE_B ? 1u : 0u);
}

void PanelProcessor::processKeys() {
    for (int k = 0; k < PANEL_KEYS; ++k) {
        const bool now = keyDown(currentScan_, k);
        const bool before = keyDown(previousScan_, k);
        if (now == before) continue;
        const std::uint8_t velocity = currentScan_[board::SCAN_VELOCITY + static_cast<unsigned>(k)];
        auto& sent = sentNotes_[static_cast<std::size_t>(k)];
        if (now) {
            // The number sent is remembered so that the note-off matches even if the transposition
            // changes while the key is down: key 10 sent as 46 under +36 is also released as 46.
            sent = static_cast<std::uint8_t>((k + transpose_) & 0xff);
            send(static_cast<std::uint8_t>(PanelMidiKind::NoteOn), sent,
                 velocity == 0 ? ZERO_VELOCITY_SENT_AS : velocity);
        } else {
            send(static_cast<std::uint8_t>(PanelMidiKind::NoteOff), sent, velocity);
        }
    }
}

bool PanelProcessor::switchDown(const std::uint8_t* scan, int sw) const {
    const std::uint32_t w = word32(scan + board::SCAN_SWITCHES +
                                   4 * static_cast<unsigned>(sw / board::SWITCHES_PER_WORD));
    return ((w >> (sw % board::SWITCHES_PER_WORD)) & 1u) != 0;
}

// True for one pass per press, since it compares two successive scans.
bool PanelProcessor::pressed(int sw) const {
    return switchDown(currentScan_, sw) && !switchDown(previousScan_, sw);
}

bool PanelProcessor::released(int sw) const {
    return !switchDown(currentScan_, sw) && switchDown(previousScan_, sw);
}

// The origin and touch marks are set before the callback, so it can already see them.
void PanelProcessor::mark(BaseElement& element) {
    element.changeOrigin_ = ORIGIN_PANEL;
    element.touched_ = 1;
    callPanelChange();
}

void PanelProcessor::callPanelChange() {
    if (panelChangeCallback_) panelChangeCallback_();
}

bool PanelProcessor::send(std::uint8_t kind, std::uint8_t data1, std::uint8_t data2) {
    // Before the bring-up has created the port-0 socket nothing is sent, not even to fd 0.
    if (midiSocket_ < 0) return false;
    const PanelMidiMessage m{kind, data1, data2};
    return platform::rtSend(midiSocket_, &m, sizeof m, 0) == static_cast<ssize_t>(sizeof m);
}

// The result tells whether budget was spent, not whether the socket accepted the message, so a
// failed send is not put on the pending list. A controller with bit 7 set costs no budget.
bool PanelProcessor::sendController(std::uint16_t controller, std::uint8_t value) {
    if (controllerBudget_ == 0 || (controller & 0x80u) != 0) return false;
    --controllerBudget_;
    send(static_cast<std::uint8_t>(PanelMidiKind::Controller),
         static_cast<std::uint8_t>(controller & 0xffu), value);
    return true;
}

// The flag is raised before the callback, and the release order makes the element's new value
// visible to a thread that reads the flag with acquire.
void PanelProcessor::notifyGlobal(GlobalElement& element) {
    element.changed_.store(1, std::memory_order_release);
    panelState_->changedElementCallback_(&element);
}

void PanelProcessor::notifyTimbre(PerTimbreElement& element, int timbre) {
    (timbre == TIMBRE_B ? element.changedB_ : element.changedA_)
        .store(1, std::memory_order_release);
    panelState_->changedElementCallback_(&element);
}
