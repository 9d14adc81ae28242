// Timed MIDI and clock events of the router thread, ordered by due tick in a fixed node pool.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// What a scheduled event does when it falls due.
enum class MidiEventKind : std::uint8_t {
    NoteOn = 2,
    NoteOff = 3,
    ElementChange = 4,
    ClockPulse = 5,
    MidiClockOut = 6,
    EngineCommand = 7,
};

// Who put an event in; clock events carry 0.
inline constexpr std::uint8_t SOURCE_CLOCK = 0;
inline constexpr std::uint8_t SOURCE_ROUTER = 253;
inline constexpr std::uint8_t SOURCE_SEQUENCER = 254;
inline constexpr std::uint8_t SOURCE_ARPEGGIATOR = 255;

// Ordered multiset of events keyed by an unsigned 32-bit due tick (384 ticks per quarter note).
// Equal due ticks come out in insertion order. Only the router thread touches it; nothing is
// allocated after construction.
class MidiScheduler {
  public:
    static constexpr std::size_t CAPACITY = 500;

    struct Event {
        // Notes: channel (arpeggiator: timbre mask), note, velocity, release velocity, duration.
        // Element change: word 0, element id, 7-bit value. Clock and engine commands: zeros.
        std::array<std::uint8_t, 12> payload{};
        MidiEventKind kind{};
        std::uint8_t sub = 0;  // sequencer lane tag, 0 otherwise
        std::uint8_t source = 0;
        std::uint32_t due = 0;

        static Event note(MidiEventKind kind, std::uint8_t source, std::uint8_t sub,
                          std::uint8_t channel, std::uint8_t note, std::uint8_t velocity,
                          std::uint32_t due);
        static Event elementChange(std::uint8_t source, std::uint8_t sub, std::int32_t elementId,
                                   std::int32_t value, std::uint32_t due);
        static Event plain(MidiEventKind kind, std::uint8_t source, std::uint32_t due);

        std::uint8_t channel() const { return payload[0]; }
        std::uint8_t noteNumber() const { return payload[1]; }
        std::uint8_t velocity() const { return payload[2]; }
        std::int32_t elementId() const;
        std::int32_t elementValue() const;
    };

    MidiScheduler() = default;
    MidiScheduler(const MidiScheduler&) = delete;
    MidiScheduler& operator=(const MidiScheduler&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool full() const { return size_ >= CAPACITY; }
    std::size_t freeCount() const { return CAPACITY - size_; }

    // Copies the event in; false (and nothing changes) when all nodes are in use.
    bool insert(const Event& event);

    // Earliest due event (earliest inserted among equals), or nullptr when empty.
    const Event* first() const;
    // Removes the event first() returns; does nothing when empty.
    void eraseFirst();

    // Pending MIDI clock outputs (kind 6), dropped when the transport starts.
    void removeKind6();
    // Every sequencer event of one lane tag, whatever its kind.
    void removeSequencerChannel(int sub);
    // Every sequencer event (the sequence stopped).
    void removeSequencerEvents();
    // Clears one timbre bit of every arpeggiator event's mask; events left with no timbre go.
    void clearArpPendingBit(unsigned bit);

    // Visits every event in due order.
    template <typename F>
    void forEach(F&& visit) const {
        for (const Node* n = leftmost(root_); n != nullptr; n = successor(n)) visit(n->event);
    }

    // Whether links, ordering, balance factors and node counts agree (used by tests).
    bool verifyStructure() const;

  private:
    struct Node {
        Node* parent;  // also the free-list link of an unused node
        Node* left;
        Node* right;
        std::int8_t balance;  // right height minus left height
        Event event;
    };

    Node* allocate();
    void release(Node* n);
    void erase(Node* n);
    template <typename Pred>
    void removeIf(Pred&& match);

    void replaceChild(Node* parent, Node* oldChild, Node* newChild);
    void swapWithSuccessor(Node* n, Node* s);
    void rebalanceAfterErase(Node* x, bool leftShrunk);
    static Node* rotateLeft(Node* x, Node* z);
    static Node* rotateRight(Node* x, Node* z);
    static Node* rotateRightLeft(Node* x, Node* z);
    static Node* rotateLeftRight(Node* x, Node* z);
    static const Node* leftmost(const Node* n);
    static const Node* successor(const Node* n);
    static Node* leftmost(Node* n);
    static Node* successor(Node* n);
    int checkedHeight(const Node* n, std::size_t& count, bool& ok) const;

    std::array<Node, CAPACITY> nodes_{};
    Node* freeHead_ = nullptr;
    std::size_t initialised_ = 0;  // nodes joined the free list lazily, one per allocation
    std::size_t size_ = 0;
    Node* root_ = nullptr;
};
