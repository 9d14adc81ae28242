// The patch key table: every patch-file key with its element, value type and stored value names.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

class BaseElement;

// How an element's value is stored in a patch file.
enum class ParamValueType : int {
    TimbreSelector = 0,
    GlobalSelector = 1,
    TimbreToggle = 2,
    GlobalToggle = 3,
    TimbreKnob = 4,
    GlobalKnob = 5,
    GlobalInteger = 6,
    GlobalBitVector = 7,
};

inline constexpr bool isPerTimbre(ParamValueType type) {
    return type == ParamValueType::TimbreSelector || type == ParamValueType::TimbreToggle ||
           type == ParamValueType::TimbreKnob;
}

struct ParamEntry {
    ParamValueType type;
    BaseElement* element;
};

// One key of the table as the panel state inserts it.
struct PatchKeySource {
    const char* key;
    ParamValueType type;
    BaseElement* element;
    // Stored names of a selector's positions, position 0 first; empty for other types.
    std::span<const char* const> valueNames;
};

class PatchKeyTable {
  public:
    // Inserts the keys in order, then the value-name lists, then fills the element vectors in
    // table order.
    void build(std::span<const PatchKeySource> sources);

    // The entry of a key text read from a file, or nullptr. Compares texts, not pointers.
    const ParamEntry* find(std::string_view key) const;
    // The key text of an element, or nullptr when it has none.
    const char* keyOf(const BaseElement* element) const;

    // Stored name of a selector position, or nullptr for an element without names or a
    // position outside its list.
    const char* valueName(const BaseElement* element, int position) const;
    // Position of a stored name read from a file, or -1 when the element's list lacks it.
    int positionOfName(const BaseElement* element, std::string_view name) const;

    // Keyed by the address of the key text, as the patch files' walk expects.
    std::map<const char*, ParamEntry> paramTable_;
    std::map<const BaseElement*, std::vector<const char*>> timbreValueNames_;
    std::map<const BaseElement*, std::vector<const char*>> globalValueNames_;
    std::vector<BaseElement*> keyedElements_;
    std::vector<BaseElement*> timbreKeyedElements_;
    std::vector<BaseElement*> globalKeyedElements_;

  private:
    const std::vector<const char*>* namesOf(const BaseElement* element) const;

    // Key texts sorted by text, for look-ups of texts read from files.
    std::vector<std::pair<std::string_view, const char*>> byText_;
    std::map<const BaseElement*, const char*> keyByElement_;
};
