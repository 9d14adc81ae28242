// A fixed two-dimensional table of nodes threaded by several independent doubly linked lists;
// a node is addressed by (row, column) and may sit in any of the lists at once. Allocates
// nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Links are row and column indices rather than pointers, so in a copied table they lead to the
// copy's own nodes. For each list, a node's member flag, its links and the list's head, tail and
// length must agree; change them only through pushBack, unlink and clear. Indices are not
// range-checked, so callers must stay within LISTS, ROWS and COLUMNS.
template <class T, std::size_t LISTS, std::size_t ROWS, std::size_t COLUMNS>
class StaticLinkedList {
  public:
    struct Link {
        std::int32_t row = -1;
        std::int32_t column = -1;
        bool valid() const { return row >= 0; }
    };
    struct Node {
        std::array<Link, LISTS> next{};
        std::array<Link, LISTS> prev{};
        // The flag is needed because a list's sole node has no neighbours, so its links look just
        // like those of a node outside the list.
        std::array<std::uint8_t, LISTS> member{};
        T value{};
    };

    virtual ~StaticLinkedList() = default;

    Node& at(std::size_t row, std::size_t column) { return nodes_[row][column]; }
    const Node& at(std::size_t row, std::size_t column) const { return nodes_[row][column]; }
    T& value(std::size_t row, std::size_t column) { return nodes_[row][column].value; }

    Link head(std::size_t list) const { return heads_[list]; }
    std::size_t length(std::size_t list) const { return lengths_[list]; }
    bool contains(std::size_t list, std::size_t row, std::size_t column) const {
        return nodes_[row][column].member[list] != 0;
    }

    // Appends at the tail unless the node is already in the list.
    void pushBack(std::size_t list, std::size_t row, std::size_t column) {
        Node& n = nodes_[row][column];
        if (n.member[list]) return;
        const Link self{static_cast<std::int32_t>(row), static_cast<std::int32_t>(column)};
        n.prev[list] = tails_[list];
        n.next[list] = Link{};
        if (tails_[list].valid())
            nodeOf(tails_[list]).next[list] = self;
        else
            heads_[list] = self;
        tails_[list] = self;
        n.member[list] = 1;
        ++lengths_[list];
    }

    // Takes constant time, leaves the value and the other lists untouched, and does nothing for a
    // node that is not in the list.
    void unlink(std::size_t list, std::size_t row, std::size_t column) {
        Node& n = nodes_[row][column];
        if (!n.member[list]) return;
        if (n.prev[list].valid())
            nodeOf(n.prev[list]).next[list] = n.next[list];
        else
            heads_[list] = n.next[list];
        if (n.next[list].valid())
            nodeOf(n.next[list]).prev[list] = n.prev[list];
        else
            tails_[list] = n.prev[list];
        // The node's links are wiped here, so a loop that unlinks while walking must read next
        // before the call.
        n.next[list] = n.prev[list] = Link{};
        n.member[list] = 0;
        --lengths_[list];
    }

    // Empties every list and resets every node.
    void clear() {
        for (auto& row : nodes_) row.fill(Node{});
        heads_.fill(Link{});
        tails_.fill(Link{});
        lengths_.fill(0);
    }

  private:
    // The link must be valid: a row of -1 would index outside the table.
    Node& nodeOf(const Link& l) { return nodes_[l.row][l.column]; }

    std::array<Link, LISTS> heads_{};
    std::array<Link, LISTS> tails_{};
    std::array<std::size_t, LISTS> lengths_{};
    std::array<std::array<Node, COLUMNS>, ROWS> nodes_{};
};
