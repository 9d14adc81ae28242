// Decides which timbre plays every note from every source, keeps each source's keys and the
// sustained ones, hands keys to the arpeggiator or the sequencer's key transpose, and tells
// the engine what to start and release with note messages.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "contracts/EngineMessages.h"
#include "contracts/RouterControl.h"
#include "midi/StaticLinkedList.h"

class Arpeggiator;
class SequencerLink;

// How a note reaches the note router (its source type argument).
inline constexpr int SOURCE_TYPE_USB = 16;  // the USB client number
inline constexpr int SOURCE_TYPE_DIN = 24;  // the DIN client number
inline constexpr int SOURCE_TYPE_PANEL = 253;
inline constexpr int SOURCE_TYPE_LANE = 254;
inline constexpr int SOURCE_TYPE_ARP = 255;

// Source numbers: byte 2 of a note message and row of the key table.
inline constexpr int SOURCE_PANEL = 0;
inline constexpr int SOURCE_DIN_FIRST = 1;
inline constexpr int SOURCE_USB_FIRST = 17;
inline constexpr int SOURCE_ARP = 33;
inline constexpr int SOURCE_LANE_FIRST = 34;
inline constexpr int SOURCE_COUNT = 42;
inline constexpr int LANE_COUNT = 8;

// Note message types beyond start (0), lane start (1), release (2) and all off (3).
inline constexpr std::uint8_t NOTE_RELEASE_LANES = 4;
inline constexpr std::uint8_t NOTE_RELEASE_ARP_A = 5;
inline constexpr std::uint8_t NOTE_RELEASE_ARP_B = 6;
inline constexpr std::uint8_t NOTE_TIMBRE_NONE = 255;

class NoteRouter : public NoteRouterControl {
  public:
    struct NoteKey {
        std::int32_t age = 0;
        std::uint8_t velocity = 0;
        std::uint8_t soundingA = 0;
        std::uint8_t soundingB = 0;
        std::uint8_t releaseVelocity = 0;
    };
    using KeyTable = StaticLinkedList<NoteKey, 2, SOURCE_COUNT, 128>;

    NoteRouter(Arpeggiator& arpeggiator, SequencerLink& sequencer);
    NoteRouter(const NoteRouter&) = delete;
    NoteRouter& operator=(const NoteRouter&) = delete;

    // The engine's note port ("/dev/rtp3"); -1 sends nothing.
    void setNotePort(int fd) { notePort_ = fd; }
    int notePort() const { return notePort_; }
    // The engine's reply port ("/dev/rtp4"), read by the router thread.
    void setReplyPort(int fd) { replyPort_ = fd; }
    int replyPort() const { return replyPort_; }

    // 0 handled, -1 refused (unknown source type, key outside 0..127). *out is set when a timbre
    // started, so the caller echoes the note to the MIDI outputs.
    int noteOn(int key, int velocity, int channel, int sourceType, int tag, std::uint8_t* out);
    int noteOff(int key, int releaseVelocity, int channel, int sourceType, std::uint8_t* out);
    // Bits 0-7: release the keys sustained on A; bits 8-15: those on B.
    void releaseAllNotes(unsigned mask);
    void allNotesOff();
    // One engine reply (voices freed, lane started or ended).
    void applyReply(const NoteReply& reply);
    // Writes a note message carrying only its type (4, 5 or 6).
    void sendTypeOnly(std::uint8_t type);
    // The sequencer stopped: its lanes hold nothing any more.
    void clearLanes();

    const KeyTable& keys() const { return keys_; }
    std::uint8_t laneMask(int timbre, int lane) const { return laneMasks_[timbre][lane]; }
    std::uint8_t laneTag(int timbre, int lane) const { return laneTags_[timbre][lane]; }
    std::int32_t noteCounter() const { return noteCounter_; }
    std::uint8_t lastNote(int timbre) const { return lastNote_[timbre]; }
    std::uint8_t lastVelocity(int timbre) const { return lastVelocity_[timbre]; }

    // --- Engine thread: the parameter pass keeps the settings below equal to the elements ---
    void setPanelTimbre(int timbre) override { panelTimbre_.store(timbre != 0 ? 1 : 0); }
    void setKeyboardMode(int mode) override {
        keyboardMode_.store(static_cast<std::uint8_t>(mode));
    }
    void setSplitPoint(int note) override {
        splitPoint_.store(static_cast<std::uint8_t>(note & 0x7F));
    }
    void setKeyTranspose(int kind, bool on) override { keyTranspose_[kind & 3].store(on ? 1 : 0); }
    void setMultiMode(bool on) override { multiMode_.store(on ? 1 : 0); }
    void setInputChannels(int channelA, int channelB) override {
        inChannelA_.store(static_cast<std::uint8_t>(channelA));
        inChannelB_.store(static_cast<std::uint8_t>(channelB));
    }

    // Settings kept equal to the panel elements by the engine thread; read once per note here.
    std::atomic<std::uint8_t> panelTimbre_{0};   // 0 A, 1 B
    std::atomic<std::uint8_t> keyboardMode_{0};  // 0 single, 1 split, 2 layer
    std::atomic<std::uint8_t> splitPoint_{60};
    std::array<std::atomic<std::uint8_t>, 2> sustain_{};  // per timbre
    // Key transpose per source kind: keyboard, arpeggiator, USB, DIN.
    std::array<std::atomic<std::uint8_t>, KEY_TRANSPOSE_KINDS> keyTranspose_{};
    std::atomic<std::uint8_t> multiMode_{0};
    std::atomic<std::uint8_t> inChannelA_{0};  // 0-15, 16 all channels
    std::atomic<std::uint8_t> inChannelB_{1};
    // Set to 5 at each note-on of a timbre; the engine side counts it down.
    std::array<std::atomic<std::uint8_t>, 2> noteCountdown_{};

  private:
    struct Route {
        int source = -1;
        unsigned timbres = 0;  // bit 0 A, bit 1 B
        int transposeKind = -1;
    };
    Route route(int key, int channel, int sourceType) const;
    unsigned keyboardTimbres(int key) const;
    void send(const NoteMessage& m) const;
    void sendRelease(int key, int velocity, int source, std::uint8_t timbre) const;
    void releaseList(int list);

    Arpeggiator& arpeggiator_;
    SequencerLink& sequencer_;
    int notePort_ = -1;
    int replyPort_ = -1;
    std::array<std::array<std::uint8_t, LANE_COUNT>, 2> laneMasks_{};
    std::array<std::array<std::uint8_t, LANE_COUNT>, 2> laneTags_{};
    KeyTable keys_;
    std::int32_t noteCounter_ = 0;
    std::array<std::uint8_t, 2> lastNote_{};
    std::array<std::uint8_t, 2> lastVelocity_{};
};
