// Resolves text ids to constant UTF-8 texts: the current language's table first, then the default.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <span>

// One (id, text) pair of a text table's source list.
struct TextEntry {
    unsigned id;
    const char* text;
};

// Read-only text table indexed directly by id; texts are not owned and live for the whole run.
class TextTable {
  public:
    constexpr explicit TextTable(std::span<const char* const> textsById) : textsById_(textsById) {}

    // Text of id, or nullptr when the table has no entry for it.
    constexpr const char* find(unsigned id) const {
        return id < textsById_.size() ? textsById_[id] : nullptr;
    }

    constexpr std::size_t entryCount() const {
        std::size_t n = 0;
        for (const char* text : textsById_) n += text != nullptr ? 1 : 0;
        return n;
    }

  private:
    std::span<const char* const> textsById_;
};

// Index of a source list by id, for ids below N; the first entry of a repeated id wins.
template <std::size_t N, std::size_t M>
constexpr std::array<const char*, N> makeTextIndex(const std::array<TextEntry, M>& entries) {
    std::array<const char*, N> index{};
    for (const TextEntry& entry : entries) {
        if (entry.id < N && index[entry.id] == nullptr) index[entry.id] = entry.text;
    }
    return index;
}

class Localizer {
  public:
    static constexpr int DEFAULT_LANGUAGE = 0;
    static constexpr int FRENCH_LANGUAGE = 1;
    static constexpr int LANGUAGE_COUNT = 2;

    Localizer();
    virtual ~Localizer() = default;
    Localizer(const Localizer&) = delete;
    Localizer& operator=(const Localizer&) = delete;

    // Text of id from the current table, else the default table, else "". Never allocates.
    const char* lookup(unsigned id) const;

    // Makes another language's table current and fires languageChangeCallback_; false (and no
    // change) for an unknown language number.
    bool setLanguage(int language);
    int language() const { return language_.load(std::memory_order_acquire); }

    static const TextTable& defaultTable();
    static const TextTable& frenchTable();

    // Fired after the language changed; empty until the user interface binds it.
    std::function<void()> languageChangeCallback_;

  private:
    std::atomic<int> language_{DEFAULT_LANGUAGE};
    std::atomic<const TextTable*> currentTable_;
    const TextTable& defaultTable_;
    std::array<const TextTable*, LANGUAGE_COUNT> languageTables_;
};

// The process-wide localizer.
Localizer& localizer();
