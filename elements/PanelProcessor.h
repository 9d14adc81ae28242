// Turns each period's panel and keyboard scan into element changes, port-0 messages and LEDs.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "contracts/BoardLayout.h"
#include "contracts/SharedRates.h"
#include "dsp/ChangeableLFO.h"
#include "elements/PanelEncoderCounts.h"
#include "elements/PanelLayout.h"

class PanelState;
class PanelKnob;
class GlobalPanelKnob;
class GlobalElement;
class BaseElement;
class PerTimbreElement;

inline constexpr int PANEL_KEYS = 61;
inline constexpr int BLINK_GENERATORS = 7;

// Creates and binds the real-time socket of a port with its pool; set-up failures end the
// process. The bring-up passes the engine's createXddpSocket.
using PanelSocketFactory = int (*)(int port, int poolBytes);

class PanelProcessor {
  public:
    PanelProcessor(PanelState* panelState, SharedRates* sharedRates);
    virtual ~PanelProcessor();
    PanelProcessor(const PanelProcessor&) = delete;
    PanelProcessor& operator=(const PanelProcessor&) = delete;

    // Maps the scan window, seeds both copies and the pot filters, creates the port-0 socket.
    // A window that cannot be opened or mapped ends the process with the failing call's name.
    void attach(PanelSocketFactory createSocket);

    // One period as the engine cycle runs it: copy the block, run the pass, exchange copies.
    void runPeriod();
    // The pass over the current and previous copies.
    void processPanel();

    void processTimbreSelectors(int editTimbre);
    void processWheels(int editTimbre);
    void updateLeds();

    // Phase restarts of the arpeggiator (1) and sequencer (2) clock blink generators. Any thread
    // may ask (the arpeggiator ticks in the MIDI router thread); the engine thread's LED step
    // takes the request.
    void restartBlink(int generator);

    PanelState* panelState_;
    SharedRates* sharedRates_;
    const PanelLayout* layout_;
    const std::uint8_t* scanWindow_ = nullptr;
    std::array<std::array<std::uint8_t, board::SCAN_BLOCK_BYTES>, 2> scanBuffers_{};
    std::uint8_t* currentScan_;
    std::uint8_t* previousScan_;
    std::uint8_t transpose_ = 0;
    std::uint16_t panelStatus_ = 0;
    // The panel controller's firmware version from the scan; the engine thread writes it,
    // the UI pump reads it before a panel update: atomic.
    std::atomic<std::uint16_t> panelVersion_{0};
    std::array<std::uint8_t, PANEL_KEYS> sentNotes_{};
    std::int32_t editTimbre_ = 0;
    int midiSocket_ = -1;
    std::array<Orvo::ChangeableLFO, BLINK_GENERATORS> blinkLfos_;  // engine thread only
    std::array<std::atomic<std::uint8_t>, BLINK_GENERATORS> blinkRestart_{};
    std::int32_t flashCountdown_ = 0;
    std::function<void()> panelChangeCallback_;
    std::uint8_t controllerBudget_ = 0;
    std::uint8_t pitchBendBudget_ = 0;
    std::uint8_t pressureBudget_ = 0;
    PanelEncoderCounts encoderCounts_;
    std::array<std::uint16_t, PanelEncoderCounts::CAPACITY> encoderHistory_{};
    std::int32_t encoderHistoryIndex_ = 0;

    // State of the pass between periods.
    std::uint8_t passCounter_ = 0;
    std::uint8_t timbreButtonsArmed_ = 1;
    std::uint8_t encoderMedianOn_ = 0;
    // Passes so far, one a period: the encoder filter's time base, with no clock call.
    std::uint32_t passCount_ = 0;
    // At start the last change lies beyond the glitch window, as after a long uptime.
    std::uint32_t lastEncoderChangePass_ = 0u - 1000u;
    std::array<std::uint16_t, 3> recentEncoderReadings_{};
    // The panel state's pot maps (timbre knobs, global knobs) as lists in the same channel
    // order, taken once at construction: the pass walks them every period.
    std::vector<std::pair<int, PanelKnob*>> timbreKnobPots_;
    std::vector<std::pair<int, GlobalPanelKnob*>> globalPots_;
    std::int16_t lastPitchBend_ = 0;

    // Controller values of moved pots and wheels that found no budget, by analogue channel;
    // they go out as soon as a budget allows, so the last position always reaches MIDI out.
    std::array<std::uint8_t, board::ANALOG_CHANNELS> controllerPending_{};
    int pendingControllers_ = 0;
    // A bend the budget held back, sent on a later pass.
    std::uint8_t pitchBendPending_ = 0;
    std::int16_t pendingPitchBend_ = 0;

  private:
    // Steps of the pass.
    int processTimbreEditButtons();
    void restartTakeover(int timbre);
    void selectEditTimbre(int timbre);
    void processKeys();
    void processSwitches();
    void processGlobalPots();
    void processTimbrePots();
    void processEndlessPot();
    void processEncoder();
    void processTemperature();
    void sendPendingControllers();
    // Whether the controller of an analogue channel went out; one held back goes out from
    // sendPendingControllers as soon as a budget allows.
    void markControllerSent(int channel, bool sent);
    // Sends a bend under the pitch-bend budget, or holds it for a later pass.
    void sendOrHoldPitchBend(std::int16_t bend);
    // The mod wheel's controller under the controller budget; false when none is left.
    bool sendWheelController(std::uint8_t value);

    // Helpers.
  public:
    // Inline: the pots read some sixty a period.
    std::uint16_t analog(int channel) const {
        std::uint16_t v;
        std::memcpy(&v, currentScan_ + board::SCAN_ANALOG + 2 * static_cast<unsigned>(channel),
                    sizeof v);
        return v;
    }

  private:
    bool switchDown(const std::uint8_t* scan, int sw) const;
    bool pressed(int sw) const;
    bool released(int sw) const;
    void mark(BaseElement& element);
    bool send(std::uint8_t kind, std::uint8_t data1, std::uint8_t data2);
    // Under the controller budget and only for an element with a controller number.
    bool sendController(std::uint16_t controller, std::uint8_t value);
    void notifyGlobal(GlobalElement& element);
    void notifyTimbre(PerTimbreElement& element, int timbre);
    void callPanelChange();
    // Level of a generator from the phase the previous step left, then one step.
    float stepBlink(int generator);
    bool blinkOn(int generator);
};
