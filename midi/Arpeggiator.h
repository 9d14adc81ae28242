// Turns the keys held on the arpeggiated timbres into a rhythmic note sequence on the musical
// clock: each step picks a key and octave by the chosen order, decides whether it plays or
// rests, and schedules the note and its note-off. Runs on the MIDI router thread only.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "contracts/ArpeggiatorControl.h"
#include "midi/ClockDivider.h"
#include "midi/MidiScheduler.h"

class NoteRouter;

enum class ArpOrder : std::uint8_t { Ordered = 0, Pattern = 1, Random = 2 };

class Arpeggiator : public ArpeggiatorControl {
  public:
    static constexpr int KEYS = 128;
    static constexpr int LOCK_ENTRIES = 64;
    static constexpr int HISTORY = 64;
    static constexpr int DECISION_LEAD = 24;  // ticks before the step that the note is chosen

    struct HeldKey {
        std::uint8_t held = 0;
        std::int32_t stamp = 0;
        std::uint8_t heldA = 0;
        std::uint8_t heldB = 0;
        std::int32_t sourceA = -1;
        std::int32_t sourceB = -1;
        std::uint8_t velocity = 0;
        std::uint8_t prevArrival = 0;
        std::uint8_t nextArrival = 0;
        std::uint8_t nextPitch = 0;
        std::uint8_t prevPitch = 0;
    };

    explicit Arpeggiator(MidiScheduler& scheduler);
    Arpeggiator(const Arpeggiator&) = delete;
    Arpeggiator& operator=(const Arpeggiator&) = delete;

    // Given by the bring-up: the keyboard mode and split point come from the note router.
    void setNoteRouter(const NoteRouter* router) { noteRouter_ = router; }

    // --- Held keys (note router) ---
    void addHeldKey(int key);
    void removeHeldKey(int key);
    bool isOn(int timbre) const { return on_[timbre & 1].load(std::memory_order_relaxed) != 0; }
    void setOn(int timbre, bool on);
    // A key played by a source on a timbre whose arpeggiator is on.
    void holdKey(int key, int timbre, int source, int velocity, std::int32_t stamp);
    // The source let the key go; it leaves the arpeggio once no timbre holds it.
    void releaseKey(int key, int source);
    void clearHeldKeys();
    int heldCount() const { return count_; }
    const HeldKey& record(int key) const { return keys_[key & 0x7F]; }
    // Keys in arrival order / in pitch order, lowest first.
    template <class F>
    void forEachArrival(F&& visit) const {
        walkOrder(firstArrival_, &HeldKey::nextArrival, visit);
    }
    template <class F>
    void forEachPitch(F&& visit) const {
        walkOrder(firstPitch_, &HeldKey::nextPitch, visit);
    }

    // --- Clock (router) ---
    void setTick(std::uint32_t tick) { tick_ = tick; }
    std::uint32_t tick() const { return tick_; }
    void step();
    // MIDI Start / Continue: the divider restarts at startTick, the pattern from its start.
    void restart(std::uint32_t startTick);
    // MIDI Stop: nothing more is scheduled until a restart.
    void stop() { stopped_ = true; }
    // The divider restarts its beats at startTick (the pattern goes on).
    void resetDivider(std::uint32_t startTick);
    bool stopped() const { return stopped_; }
    ClockDivider& divider() { return divider_; }

    // --- Engine thread: the parameter pass's changes, taken up by the next step ---
    ArpSettings& settings() override { return settings_; }
    bool divisionLocked() const override { return divisionLocked_.load(); }
    int setDivisionValue(float value, bool alsoRequested) override;
    int setDivisionType(int type, bool alsoRequested) override;
    void restartRunState() override { runRestartRequest_.store(true); }
    // The router holds the division while the clock input drives the steps.
    void setDivisionLocked(bool locked) { divisionLocked_.store(locked); }

    ArpSettings settings_;
    std::function<void()> clockTickCallback_;
    // rand() by default; tests give a fixed sequence.
    std::function<int()> random_;

    // The order walks' position.
    struct Walk {
        int key = -1;
        int octave = 0;
        int direction = 1;
        int leg = 0;         // leapfrog: 0 forward leg next, 1 backward leg next
        int pivotHalf = 0;   // pivot walk: 0 upper half, 1 lower half
        int historyPos = 0;  // random forward/backward history
        int historyCount = 0;
        int historyForward = 0;
        std::array<std::int16_t, HISTORY> history{};
        std::array<std::uint8_t, KEYS> used{};
        int usedCount = 0;
        int lockPos = -1;  // lock loop: the entry played next, -1 start of the loop
    };
    const Walk& walk() const { return walk_; }

  private:
    template <class F>
    void walkOrder(int first, std::uint8_t HeldKey::*next, F& visit) const {
        if (count_ == 0) return;
        int k = first;
        for (int i = 0; i < count_; ++i, k = keys_[k].*next) visit(k);
    }
    void rebuildHeld();
    struct Choice {
        int key = 0;
        int octave = 0;
        unsigned timbres = 0;
        std::uint8_t velocity = 0;
    };
    bool choose(Walk& w, Choice& c);
    unsigned timbresOf(int key) const;
    int hopPitch(Walk& w, bool& passEnded) const;
    bool moveArrival(Walk& w) const;
    void pickRandom(Walk& w);
    bool fromLock(Walk& w, Choice& c) const;
    void nextPatternIndex(Walk& w);
    void nextInPattern(Walk& w);
    void nextRandom(Walk& w);
    void advanceOctave(Walk& w, bool passEnded) const;
    int pitchStep(int key, int direction) const;
    int middleKey() const;
    int rnd();

    MidiScheduler& scheduler_;
    const NoteRouter* noteRouter_ = nullptr;
    std::uint32_t tick_ = 0;
    std::uint32_t reloadTick_ = 0;
    int firstArrival_ = 0;
    int lastArrival_ = 0;
    int firstPitch_ = 0;
    int lastPitch_ = 0;
    int count_ = 0;
    std::array<HeldKey, KEYS> keys_{};
    std::array<std::atomic<std::uint8_t>, 2> on_{};
    bool restartPending_ = true;
    bool transportRestart_ = false;
    bool heldChanged_ = false;
    int restCounter_ = -1;
    Walk walk_;
    std::int64_t decidedFor_ = -1;  // the step tick whose note was chosen
    struct LockEntry {
        std::int16_t key = -1;
        std::uint8_t octave = 0;
        std::uint8_t timbres = 0;
        std::uint8_t velocity = 0;
    };
    std::array<LockEntry, LOCK_ENTRIES> lock_{};
    int lockWrite_ = LOCK_ENTRIES - 1;  // the entry written last
    bool stopped_ = false;
    ClockDivider divider_;

    // The division asked for by the engine thread: value and type first, the request last.
    void takeEngineRequests();
    int postDivision(bool alsoRequested);
    std::atomic<float> divisionValue_{0.0f};
    std::atomic<int> divisionType_{0};
    std::atomic<bool> divisionAlsoRequested_{false};
    std::atomic<bool> divisionRequest_{false};
    std::atomic<bool> runRestartRequest_{false};
    std::atomic<bool> divisionLocked_{false};
};
