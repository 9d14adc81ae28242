/*
 * Notes enter at the front of a circular doubly linked list and leave by identity, by source range
 * or all together. Nodes come from the pool through take and go back through giveBack, so no call
 * here allocates memory. The sentinel closes the circle, which spares linking and unlinking any
 * null checks.
 */
#include "engine/NoteList.h"

NoteEntry* NotePool::take() {
    if (inUse_ >= capacity_) return nullptr;
    // This must come before free_ is read: the nth take can reach at most the nth node, whose link
    // is written here.
    if (handedOut_ < capacity_) {
        // Extend the free chain by the next never-used node.
        NoteEntry* fresh = &nodes_[handedOut_];
        fresh->next_ = handedOut_ + 1 < capacity_ ? &nodes_[handedOut_ + 1] : nullptr;
        ++handedOut_;
    }
    NoteEntry* node = free_;
    if (node == nullptr) return nullptr;
    ++inUse_;
    free_ = inUse_ == capacity_ ? nullptr : node->next_;
    return node;
}

void NotePool::giveBack(NoteEntry* node) {
    if (inUse_ == 0 || node == nullptr) return;
    node->next_ = free_;
    free_ = node;
    --inUse_;
}

void NotePool::reset() {
    first_ = nodes_.data();
    free_ = nodes_.data();
    inUse_ = 0;
    // Old links may stay in the nodes, because take rewrites each one as handedOut_ climbs again
    // from 0.
    handedOut_ = 0;
}

NoteList::NoteList(NotePool* pool) : pool_(pool) {
    sentinel_.prev_ = &sentinel_;
    sentinel_.next_ = &sentinel_;
}

bool NoteList::enter(uint32_t arrival, uint8_t note, uint8_t velocity, int32_t source) {
    NoteEntry* node = pool_->take();
    if (node == nullptr) return false;
    node->arrival_ = arrival;
    node->note_ = note;
    node->velocity_ = velocity;
    node->source_ = source;
    // Every new note carries the largest stamp, so the front keeps the list newest first.
    node->prev_ = &sentinel_;
    node->next_ = sentinel_.next_;
    sentinel_.next_->prev_ = node;
    sentinel_.next_ = node;
    return true;
}

void NoteList::unlink(NoteEntry* node) {
    node->prev_->next_ = node->next_;
    node->next_->prev_ = node->prev_;
    pool_->giveBack(node);
}

bool NoteList::remove(uint8_t note, int32_t source, bool* wasNewest) {
    if (wasNewest != nullptr) *wasNewest = false;
    for (NoteEntry* n = sentinel_.next_; n != &sentinel_; n = n->next_) {
        if (n->note_ == note && n->source_ == source) {
            // Tested before unlink, which moves sentinel_.next_ on to the following node.
            if (wasNewest != nullptr) *wasNewest = n == sentinel_.next_;
            unlink(n);
            return true;
        }
    }
    return false;
}

void NoteList::removeSourceRange(int32_t low, int32_t high) {
    NoteEntry* n = sentinel_.next_;
    while (n != &sentinel_) {
        // Saved first, because giveBack reuses next_ for the free chain.
        NoteEntry* next = n->next_;
        if (n->source_ >= low && n->source_ <= high) unlink(n);
        n = next;
    }
}

void NoteList::clear() {
    // Takes back every node at once, so the pool must serve this list alone.
    pool_->reset();
    sentinel_.prev_ = &sentinel_;
    sentinel_.next_ = &sentinel_;
}
