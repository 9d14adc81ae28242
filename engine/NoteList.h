// Held notes of one timbre: a newest-first list over a fixed pool of 256 nodes.
#pragma once

#include <array>
#include <cstdint>

struct NoteEntry {
    NoteEntry* prev_ = nullptr;
    NoteEntry* next_ = nullptr;
    uint32_t arrival_ = 0;
    uint8_t note_ = 0;
    uint8_t velocity_ = 0;
    int32_t source_ = 0;  // note source tag; (note_, source_) identifies a held note
};

// Nodes are handed out lazily: the free chain grows by one node while the pool first fills.
struct NotePool {
    static constexpr uint32_t CAPACITY = 256;

    NoteEntry* first_ = nullptr;
    NoteEntry* free_ = nullptr;
    uint32_t inUse_ = 0;
    uint32_t handedOut_ = 0;
    uint32_t nodeSize_ = sizeof(NoteEntry);
    uint32_t capacity_ = CAPACITY;
    std::array<NoteEntry, CAPACITY> nodes_{};

    NotePool() { reset(); }
    NotePool(const NotePool&) = delete;
    NotePool& operator=(const NotePool&) = delete;

    NoteEntry* take();  // null when full
    void giveBack(NoteEntry* node);
    void reset();
};

class NoteList {
  public:
    explicit NoteList(NotePool* pool);
    NoteList(const NoteList&) = delete;
    NoteList& operator=(const NoteList&) = delete;

    bool empty() const { return sentinel_.next_ == &sentinel_; }
    uint32_t size() const { return lengthMode_ == 0 ? pool_->inUse_ : 0; }
    // Newest note, or null when the list is empty.
    const NoteEntry* newest() const { return empty() ? nullptr : sentinel_.next_; }

    // Links a node in front; false when the pool is full and the note was left out.
    bool enter(uint32_t arrival, uint8_t note, uint8_t velocity, int32_t source);
    // Removes the first node with this identity; wasNewest tells whether it was the front node.
    bool remove(uint8_t note, int32_t source, bool* wasNewest = nullptr);
    void removeSourceRange(int32_t low, int32_t high);
    void clear();

    template <typename F>
    void forEach(F&& f) const {
        for (const NoteEntry* n = sentinel_.next_; n != &sentinel_; n = n->next_) f(*n);
    }

  private:
    void unlink(NoteEntry* node);

    NotePool* pool_;
    NoteEntry sentinel_;  // prev_ = last node, next_ = first node
    uint8_t lengthMode_ = 0;
};
