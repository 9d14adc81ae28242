/*
 * Keeps pending MIDI events in a height-balanced binary tree ordered by due tick, so the earliest
 * is the leftmost node. Nodes come from a fixed pool: insert takes one, links it as a leaf and
 * rebalances upward, while erase unlinks it, rebalances and hands it back. A node's balance is the
 * height of its right side minus that of its left, kept between -1 and 1. Rotations return the new
 * top of a subtree, which the caller must link through replaceChild. The filtered removals walk
 * the tree in order and erase the matches.
 */
#include "midi/MidiScheduler.h"

#include <cstring>

namespace {

// Copying bytes avoids reaching a 32-bit value through a cast byte pointer, which alignment and
// aliasing rules do not allow.
void putWord(std::array<std::uint8_t, 12>& payload, std::size_t offset, std::int32_t value) {
    std::memcpy(payload.data() + offset, &value, sizeof value);
}

std::int32_t getWord(const std::array<std::uint8_t, 12>& payload, std::size_t offset) {
    std::int32_t value = 0;
    std::memcpy(&value, payload.data() + offset, sizeof value);
    return value;
}

}  // namespace

MidiScheduler::Event MidiScheduler::Event::note(MidiEventKind kind, std::uint8_t source,
                                                std::uint8_t sub, std::uint8_t channel,
                                                std::uint8_t note, std::uint8_t velocity,
                                                std::uint32_t due) {
    Event e;
    e.kind = kind;
    e.source = source;
    e.sub = sub;
    e.due = due;
    e.payload[0] = channel;
    e.payload[1] = note;
    e.payload[2] = velocity;
    return e;
}

MidiScheduler::Event MidiScheduler::Event::elementChange(std::uint8_t source, std::uint8_t sub,
                                                         std::int32_t elementId, std::int32_t value,
                                                         std::uint32_t due) {
    Event e;
    e.kind = MidiEventKind::ElementChange;
    e.source = source;
    e.sub = sub;
    e.due = due;
    // The id fills bytes 4 to 7 and the value bytes 8 to 11, the end of the 12-byte payload.
    putWord(e.payload, 4, elementId);
    putWord(e.payload, 8, value);
    return e;
}

MidiScheduler::Event MidiScheduler::Event::plain(MidiEventKind kind, std::uint8_t source,
                                                 std::uint32_t due) {
    Event e;
    e.kind = kind;
    e.source = source;
    e.due = due;
    return e;
}

std::int32_t MidiScheduler::Event::elementId() const {
    return getWord(payload, 4);
}
std::int32_t MidiScheduler::Event::elementValue() const {
    return getWord(payload, 8);
}

MidiScheduler::Node* MidiScheduler::allocate() {
    // Untouched nodes join the free list one per call, so the pool needs no pass to link it up
    // beforehand. The parent field doubles as the list link.
    if (initialised_ < CAPACITY) {
        Node* fresh = &nodes_[initialised_++];
        fresh->parent = freeHead_;
        freeHead_ = fresh;
    }
    Node* n = freeHead_;
    if (n == nullptr) return nullptr;
    freeHead_ = n->parent;
    return n;
}

void MidiScheduler::release(Node* n) {
    n->left = n->right = nullptr;
    n->parent = freeHead_;
    freeHead_ = n;
}

bool MidiScheduler::insert(const Event& event) {
    if (full()) return false;
    Node* n = allocate();
    if (n == nullptr) return false;
    n->event = event;
    n->left = n->right = nullptr;
    n->balance = 0;
    n->parent = nullptr;
    ++size_;
    if (root_ == nullptr) {
        root_ = n;
        return true;
    }

    // Equal due ticks go right, so a new event runs after those already waiting.
    Node* p = root_;
    for (;;) {
        // next is a reference to the child link itself, so assigning n to it hangs the node in the
        // tree.
        Node*& next = event.due < p->event.due ? p->left : p->right;
        if (next == nullptr) {
            next = n;
            break;
        }
        p = next;
    }
    n->parent = p;

    // z is the subtree that has just grown by one level and x its parent. If z was the shorter
    // side, x evens out and the climb stops; if x was even, it now leans and has grown too; if z
    // was the taller side, a rotation restores the old height.
    Node* z = n;
    for (Node* x = z->parent; x != nullptr; x = z->parent) {
        Node* g = x->parent;
        Node* top;
        if (z == x->right) {
            if (x->balance <= 0) {
                if (x->balance < 0) {
                    x->balance = 0;
                    return true;
                }
                x->balance = 1;
                z = x;
                continue;
            }
            // A z leaning the other way has its tall part on the inside, where a single rotation
            // would leave it just as deep, so a double one is needed.
            top = z->balance < 0 ? rotateRightLeft(x, z) : rotateLeft(x, z);
        } else {
            if (x->balance >= 0) {
                if (x->balance > 0) {
                    x->balance = 0;
                    return true;
                }
                x->balance = -1;
                z = x;
                continue;
            }
            top = z->balance > 0 ? rotateLeftRight(x, z) : rotateRight(x, z);
        }
        replaceChild(g, x, top);
        return true;
    }
    return true;
}

// The pointer leads into the tree's own node, which goes back to the pool on erase, so the event
// must be used or copied before eraseFirst.
const MidiScheduler::Event* MidiScheduler::first() const {
    const Node* n = leftmost(root_);
    return n != nullptr ? &n->event : nullptr;
}

void MidiScheduler::eraseFirst() {
    if (Node* n = leftmost(root_)) erase(n);
}

template <typename Pred>
void MidiScheduler::removeIf(Pred&& match) {
    // Erasing relinks nodes without moving events, so the successor taken first stays valid.
    for (Node* n = leftmost(root_); n != nullptr;) {
        Node* next = successor(n);
        if (match(n->event)) erase(n);
        n = next;
    }
}

void MidiScheduler::removeKind6() {
    removeIf([](Event& e) { return e.kind == MidiEventKind::MidiClockOut; });
}

void MidiScheduler::removeSequencerChannel(int sub) {
    removeIf([sub](Event& e) { return e.source == SOURCE_SEQUENCER && e.sub == sub; });
}

void MidiScheduler::removeSequencerEvents() {
    removeIf([](Event& e) { return e.source == SOURCE_SEQUENCER; });
}

// For arpeggiator events the first payload byte is a set of bits. Clearing bit 0 of 3 leaves 2 and
// the event stays; clearing bit 1 as well leaves 0 and it is removed. The due tick is not touched,
// so the tree order holds.
void MidiScheduler::clearArpPendingBit(unsigned bit) {
    if (bit >= 32) return;
    removeIf([bit](Event& e) {
        if (e.source != SOURCE_ARPEGGIATOR) return false;
        if (bit < 8) e.payload[0] = static_cast<std::uint8_t>(e.payload[0] & ~(1u << bit));
        return e.payload[0] == 0;
    });
}

void MidiScheduler::replaceChild(Node* parent, Node* oldChild, Node* newChild) {
    if (newChild != nullptr) newChild->parent = parent;
    if (parent == nullptr) {
        root_ = newChild;
    } else if (parent->left == oldChild) {
        parent->left = newChild;
    } else {
        parent->right = newChild;
    }
}

// Puts s (the in-order successor of n, which has no left child) in n's place and n in s's, so
// n can then be unlinked with at most one child while every other node keeps its event.
void MidiScheduler::swapWithSuccessor(Node* n, Node* s) {
    Node* np = n->parent;
    Node* nl = n->left;
    Node* nr = n->right;
    const std::int8_t nb = n->balance;
    Node* sp = s->parent;
    Node* sr = s->right;
    const std::int8_t sb = s->balance;

    replaceChild(np, n, s);
    s->left = nl;
    nl->parent = s;
    s->balance = nb;
    // When the successor is n's own right child, the general path would make s a child of itself,
    // so n goes directly below it instead.
    if (sp == n) {
        s->right = n;
        n->parent = s;
    } else {
        s->right = nr;
        nr->parent = s;
        sp->left = n;
        n->parent = sp;
    }
    n->left = nullptr;
    n->right = sr;
    if (sr != nullptr) sr->parent = n;
    n->balance = sb;
}

void MidiScheduler::erase(Node* n) {
    if (n->left != nullptr && n->right != nullptr) swapWithSuccessor(n, leftmost(n->right));
    Node* child = n->left != nullptr ? n->left : n->right;
    Node* p = n->parent;
    // Read before replaceChild, since afterwards an empty link would not tell which side became
    // shorter.
    const bool wasLeft = p != nullptr && p->left == n;
    replaceChild(p, n, child);
    rebalanceAfterErase(p, wasLeft);
    --size_;
    release(n);
}

// Walks up from x, whose left (or right) subtree just lost one level of height.
void MidiScheduler::rebalanceAfterErase(Node* x, bool leftShrunk) {
    while (x != nullptr) {
        Node* g = x->parent;
        // Taken before a rotation puts another node in x's place under g.
        const bool xWasLeft = g != nullptr && g->left == x;
        if (leftShrunk) {
            if (x->balance < 0) {
                x->balance = 0;  // height fell; keep going
            } else if (x->balance == 0) {
                // One side is now taller but the overall height is the same, so nothing above
                // needs a change.
                x->balance = 1;
                return;
            } else {
                Node* z = x->right;
                const std::int8_t b = z->balance;
                replaceChild(g, x, b < 0 ? rotateRightLeft(x, z) : rotateLeft(x, z));
                // Rotating with an even sibling leaves the subtree as high as before, so the climb
                // ends; otherwise it is one level lower and the parent must be looked at too.
                if (b == 0) return;
            }
        } else {
            if (x->balance > 0) {
                x->balance = 0;
            } else if (x->balance == 0) {
                x->balance = -1;
                return;
            } else {
                Node* z = x->left;
                const std::int8_t b = z->balance;
                replaceChild(g, x, b > 0 ? rotateLeftRight(x, z) : rotateRight(x, z));
                if (b == 0) return;
            }
        }
        leftShrunk = xWasLeft;
        x = g;
    }
}

// The rotations leave the new subtree top's parent link to the caller (replaceChild).
MidiScheduler::Node* MidiScheduler::rotateLeft(Node* x, Node* z) {
    Node* inner = z->left;
    x->right = inner;
    if (inner != nullptr) inner->parent = x;
    z->left = x;
    x->parent = z;
    // An even z arises when erasing, not when inserting, and leaves x leaning right and z leaning
    // left; otherwise both come out even.
    if (z->balance == 0) {
        x->balance = 1;
        z->balance = -1;
    } else {
        x->balance = 0;
        z->balance = 0;
    }
    return z;
}

MidiScheduler::Node* MidiScheduler::rotateRight(Node* x, Node* z) {
    Node* inner = z->right;
    x->left = inner;
    if (inner != nullptr) inner->parent = x;
    z->right = x;
    x->parent = z;
    if (z->balance == 0) {
        x->balance = -1;
        z->balance = 1;
    } else {
        x->balance = 0;
        z->balance = 0;
    }
    return z;
}

MidiScheduler::Node* MidiScheduler::rotateRightLeft(Node* x, Node* z) {
    Node* y = z->left;
    Node* t3 = y->right;
    z->left = t3;
    if (t3 != nullptr) t3->parent = z;
    y->right = z;
    z->parent = y;
    Node* t2 = y->left;
    x->right = t2;
    if (t2 != nullptr) t2->parent = x;
    y->left = x;
    x->parent = y;
    // If y leaned right, its left part t2 was the shorter one, so x, which receives it, now leans
    // left. If y leaned left, z gets the shorter part and leans right.
    x->balance = y->balance > 0 ? -1 : 0;
    z->balance = y->balance < 0 ? 1 : 0;
    y->balance = 0;
    return y;
}

MidiScheduler::Node* MidiScheduler::rotateLeftRight(Node* x, Node* z) {
    Node* y = z->right;
    Node* t3 = y->left;
    z->right = t3;
    if (t3 != nullptr) t3->parent = z;
    y->left = z;
    z->parent = y;
    Node* t2 = y->right;
    x->left = t2;
    if (t2 != nullptr) t2->parent = x;
    y->right = x;
    x->parent = y;
    x->balance = y->balance < 0 ? 1 : 0;
    z->balance = y->balance > 0 ? -1 : 0;
    y->balance = 0;
    return y;
}

const MidiScheduler::Node* MidiScheduler::leftmost(const Node* n) {
    if (n == nullptr) return nullptr;
    while (n->left != nullptr) n = n->left;
    return n;
}

const MidiScheduler::Node* MidiScheduler::successor(const Node* n) {
    if (n->right != nullptr) return leftmost(n->right);
    const Node* p = n->parent;
    // Climbs while coming from a right child; the first parent reached from its left is next in
    // order, and null means n was the last.
    while (p != nullptr && n == p->right) {
        n = p;
        p = p->parent;
    }
    return p;
}

MidiScheduler::Node* MidiScheduler::leftmost(Node* n) {
    return const_cast<Node*>(leftmost(static_cast<const Node*>(n)));
}

MidiScheduler::Node* MidiScheduler::successor(Node* n) {
    return const_cast<Node*>(successor(static_cast<const Node*>(n)));
}

int MidiScheduler::checkedHeight(const Node* n, std::size_t& count, bool& ok) const {
    if (n == nullptr) return 0;
    ++count;
    // Equal ticks are accepted on both sides, because a rotation can move the earlier of two equal
    // events to the left.
    if (n->left != nullptr && (n->left->parent != n || n->left->event.due > n->event.due))
        ok = false;
    if (n->right != nullptr && (n->right->parent != n || n->right->event.due < n->event.due))
        ok = false;
    const int lh = checkedHeight(n->left, count, ok);
    const int rh = checkedHeight(n->right, count, ok);
    if (rh - lh != n->balance) ok = false;
    return 1 + (lh > rh ? lh : rh);
}

bool MidiScheduler::verifyStructure() const {
    std::size_t count = 0;
    bool ok = root_ == nullptr || root_->parent == nullptr;
    checkedHeight(root_, count, ok);
    std::size_t freeNodes = 0;
    // The bound ends the count even if the list runs in a circle.
    for (const Node* f = freeHead_; f != nullptr && freeNodes <= CAPACITY; f = f->parent)
        ++freeNodes;
    // Each pool node must be in the tree, on the free list or not yet used.
    return ok && count == size_ && size_ + freeNodes + (CAPACITY - initialised_) == CAPACITY;
}
