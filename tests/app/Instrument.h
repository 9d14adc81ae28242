// The whole instrument in the test process: the real bring-up on a fresh temporary data root,
// the simulated board stepped by the test (or free running), an in-process MIDI sequencer for
// the DIN and USB interfaces, and the factory-test port. Drive inputs, run periods, read outputs.
#pragma once

#include <alsa/asoundlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "app/BringUp.h"
#include "contracts/EngineMessages.h"
#include "platform/HostSeq.h"
#include "platform/SimBoard.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempRoot.h"

struct Sequence;

namespace testsupport {

struct InstrumentOptions {
    platform::Pacing pacing = platform::Pacing::Stepped;
    // Runs on the fresh root before the bring-up reads it (for example to write a library).
    std::function<void()> prepareRoot;
    // False: the engine's loop bodies are left to the test (see app::BringUpOptions).
    bool engineThreads = true;
    // Sets the board's inputs before the bring-up starts its first thread.
    std::function<void(platform::SimBoard&)> prepareBoard{};
};

class Instrument {
  public:
    explicit Instrument(const InstrumentOptions& options = {});
    // Stops every thread, then takes the system down.
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    app::System& system() { return *system_; }
    platform::SimBoard& board() { return system_->board; }
    platform::HostSeq& seq() { return seq_; }
    const std::string& root() const { return root_.path(); }

    // Stepped board: releases n periods; false when the engine thread did not take them.
    bool step(int n = 1);
    // Stepped: releases periods until done() holds or limit periods and a generous time drawn
    // from limit (conditionWait, in milliseconds) passed. Free running: waits for it that long.
    // True when it held. Not a way to run for a while: see runPeriods.
    bool runUntil(const std::function<bool()>& done, int limit = 2000);
    // The same with a short look (scaledWait): for an action tried again when one look does not
    // see it taken.
    bool lookUntil(const std::function<bool()>& done, int limit);
    // Releases n periods a millisecond apart (stepped board), as runUntil does.
    void runPeriods(int n);

    // --- The UI, read on its pump thread ---
    // Runs read on the pump thread at the end of its next loop and returns what it read: the
    // screens and their graphics objects belong to the pump, which may be drawing them. A text
    // comes back as a copy. The board is not stepped meanwhile.
    template <class F>
    auto onPump(F&& read) {
        using Read = std::remove_cvref_t<std::invoke_result_t<F&>>;
        if constexpr (std::is_convertible_v<Read, const char*>) {
            std::string text;
            runOnPump([&] {
                const char* t = read();
                text = t != nullptr ? t : "";
            });
            return text;
        } else {
            Read value{};
            runOnPump([&] { value = read(); });
            return value;
        }
    }
    // Runs a call on the pump thread and waits for it; a call no loop serves is a failure.
    void runOnPump(std::function<void()> call);
    // Releases a period a millisecond (stepped board, when stepping) until done() holds, asked
    // on the pump thread once a loop; false when it did not within a generous limit of wall time
    // drawn from limitMs (conditionWait: a loaded machine holds the pump back).
    bool untilOnPump(const std::function<bool()>& done, int limitMs = 5000, bool stepping = true);
    // The same look with limitMs as given (longer only under the thread sanitizer), for an
    // action a test tries again when one look does not see it taken.
    bool lookOnPump(const std::function<bool()>& done, int limitMs, bool stepping = true);

    // --- Inputs ---
    // Both timbres audible with a steady sound (volume, oscillator 1, full sustain, short
    // attack and release), set through the elements as the panel would; taken up by the next
    // period's apply pass.
    void playableSound();
    void key(int key, bool down, std::uint8_t velocity = 100) {
        board().setKey(key, down, velocity);
    }
    void pot(int channel, std::uint16_t value) { board().setAnalog(channel, value); }
    // Runs the board for ms milliseconds of wall time (the router's clock), however slowly the
    // engine takes its periods.
    void idle(int ms);
    // Sends n MIDI clocks into the DIN input 10 ms apart (250 BPM) while the board runs;
    // returns the voices that sounded between them. sentBpm, when given, gets the tempo the
    // clocks' sending times give (24 a quarter note), which a loaded machine makes slower.
    unsigned sendDinClocks(int n, double* sentBpm = nullptr);
    // An event from the DIN (24:0) or USB (16:0) MIDI interface into the instrument.
    void sendDin(snd_seq_event_t ev) { send(platform::HostSeq::DIN_CLIENT, ev); }
    void sendUsb(snd_seq_event_t ev) { send(platform::HostSeq::USB_CLIENT, ev); }
    // A factory-test command into port 1, as the test program outside the process sends it.
    bool sendCommand(const CliCommand& command);

    // --- Outputs ---
    // Voices whose VCA words in the last voice frame are open, as a bit mask.
    unsigned soundingVoices() const;
    // Everything the instrument sent to the DIN or USB interface since the last call.
    std::vector<snd_seq_event_t> takeDinOut() {
        return seq_.takeReceived(platform::HostSeq::DIN_CLIENT);
    }
    // The same, gathered while the board runs until no note has come for two looks a tenth of
    // a second apart (at most eight looks): a loaded machine's late notes are kept.
    // The looks are not lengthened under a sanitizer: a clocked arpeggio counted this way
    // must stay within the second without clocks after which the internal clock runs again.
    std::vector<snd_seq_event_t> takeDinOutUntilQuiet();
    std::vector<snd_seq_event_t> takeUsbOut() {
        return seq_.takeReceived(platform::HostSeq::USB_CLIENT);
    }

  private:
    bool runFor(const std::function<bool()>& done, int limit, std::chrono::milliseconds atLeast);
    void send(int client, snd_seq_event_t ev);
    bool watchOnPump(const std::function<bool()>& done, std::chrono::milliseconds limit,
                     bool stepping);

    TempRoot root_{TempRoot::memoryParent()};
    platform::HostSeq seq_;
    app::System* system_ = nullptr;
    int commandPipe_ = -1;
};

// MIDI events as the interfaces deliver them (channel 0-15).
// A knob position of a clock-division control that selects a straight sixteenth.
float sixteenthPosition();

// Writes a sequence of a bank (0-based) into the library on the data root as edit leaves it.
// For InstrumentOptions::prepareRoot.
void writeSequence(int bank, int index, const std::function<void(Sequence&)>& edit);
// Writes sequence 1 of bank 1, the one a fresh start selects, into the library on the data
// root: a step a pitch (half-step gate, velocity 100), as many steps as pitches. For
// InstrumentOptions::prepareRoot.
void writeFirstSequence(std::span<const int> pitches);

snd_seq_event_t noteOnEvent(int channel, int note, int velocity);
snd_seq_event_t noteOffEvent(int channel, int note);
snd_seq_event_t controllerEvent(int channel, int controller, int value);
snd_seq_event_t programChangeEvent(int channel, int program);
snd_seq_event_t realtimeEvent(snd_seq_event_type_t type);  // clock, start, stop, continue

}  // namespace testsupport
