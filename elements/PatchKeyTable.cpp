/*
 * Builds the patch key table and answers its look-ups between key texts, elements and selector
 * value names. paramTable_ is ordered by key address, so a text read from a file first goes
 * through the sorted byText_ to reach the stored pointer. build has to run before any look-up. The
 * table keeps pointers to the key and name texts, which must therefore outlive it.
 */
#include "elements/PatchKeyTable.h"

#include <algorithm>

void PatchKeyTable::build(std::span<const PatchKeySource> sources) {
    for (const PatchKeySource& source : sources) {
        // emplace keeps the first entry, so a repeated key pointer does not replace its element,
        // nor does a second key replace an element's first.
        paramTable_.emplace(source.key, ParamEntry{source.type, source.element});
        keyByElement_.emplace(source.element, source.key);
        byText_.emplace_back(source.key, source.key);
    }
    for (const PatchKeySource& source : sources) {
        // The entry is created even for an empty list; look-ups then find no position in it.
        if (source.type == ParamValueType::TimbreSelector) {
            timbreValueNames_[source.element].assign(source.valueNames.begin(),
                                                     source.valueNames.end());
        } else if (source.type == ParamValueType::GlobalSelector) {
            globalValueNames_[source.element].assign(source.valueNames.begin(),
                                                     source.valueNames.end());
        }
    }
    // find does a binary search, which needs this order.
    std::sort(byText_.begin(), byText_.end());

    keyedElements_.reserve(paramTable_.size());
    // The walk follows key addresses, so these vectors need not keep the order of the sources.
    for (const auto& [key, entry] : paramTable_) {
        keyedElements_.push_back(entry.element);
        if (isPerTimbre(entry.type)) {
            timbreKeyedElements_.push_back(entry.element);
        } else {
            globalKeyedElements_.push_back(entry.element);
        }
    }
}

const ParamEntry* PatchKeyTable::find(std::string_view key) const {
    auto it = std::lower_bound(byText_.begin(), byText_.end(), key,
                               [](const auto& item, std::string_view k) { return item.first < k; });
    // lower_bound gives the first text not below the key: a search for "b" among "a" and "c" lands
    // on "c", hence the comparison.
    if (it == byText_.end() || it->first != key) return nullptr;
    return &paramTable_.at(it->second);
}

const char* PatchKeyTable::keyOf(const BaseElement* element) const {
    auto it = keyByElement_.find(element);
    return it == keyByElement_.end() ? nullptr : it->second;
}

const std::vector<const char*>* PatchKeyTable::namesOf(const BaseElement* element) const {
    if (auto it = timbreValueNames_.find(element); it != timbreValueNames_.end()) {
        return &it->second;
    }
    if (auto it = globalValueNames_.find(element); it != globalValueNames_.end()) {
        return &it->second;
    }
    return nullptr;
}

const char* PatchKeyTable::valueName(const BaseElement* element, int position) const {
    const std::vector<const char*>* names = namesOf(element);
    // Three names accept positions 0 to 2.
    if (names == nullptr || position < 0 || static_cast<std::size_t>(position) >= names->size()) {
        return nullptr;
    }
    return (*names)[static_cast<std::size_t>(position)];
}

int PatchKeyTable::positionOfName(const BaseElement* element, std::string_view name) const {
    const std::vector<const char*>* names = namesOf(element);
    if (names == nullptr) return -1;
    for (std::size_t i = 0; i < names->size(); ++i) {
        // Compares characters, not pointers; with repeated names the lowest position wins.
        if (name == (*names)[i]) return static_cast<int>(i);
    }
    return -1;
}
