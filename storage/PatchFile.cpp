/*
 * Converts between the slot values held by the elements and a patch document with one group per
 * key. Writing goes through a slot: live values are stored there first and then written from it.
 * Loading reads the version, adds defaults for keys an older version lacks, reads each key of the
 * table into the slot, applies corrections and checks the ranges last. The reading helpers are
 * templates, so libconfig's tree and the fast-read one follow the same steps. Values go straight
 * into the slot, so a refused document can leave it partly changed.
 */
#include "storage/PatchFile.h"

#include <string>
#include <string_view>
#include <unordered_map>

#include "elements/GlobalKnob.h"
#include "elements/GlobalToggle.h"
#include "elements/IncDec.h"
#include "elements/Knob.h"
#include "elements/MiscElements.h"
#include "elements/PanelState.h"
#include "elements/Toggle.h"
#include "storage/PatchUpgrade.h"

namespace storage {
namespace {

using libconfig::Setting;

constexpr const char* TIMBRE_VALUES = "timbreValues";
constexpr const char* VALUE = "value";

std::size_t at(int slot) {
    return static_cast<std::size_t>(slot);
}

// The entry's type alone selects the cast, so it must agree with the element's real class; nothing
// checks this at run time. readEntry is the mirror of this switch, and a change to the form of one
// case needs the same change there.
void writeFromSlot(const PatchKeyTable& keys, const ParamEntry& entry, Setting& group, int slot) {
    BaseElement* e = entry.element;
    const std::size_t s = at(slot);
    switch (entry.type) {
        case ParamValueType::TimbreSelector: {
            Setting& values = group.add(TIMBRE_VALUES, Setting::TypeArray);
            // The array is already added at this point, so an element without value names leaves
            // it empty. An index without a name is likewise left out, and readEntry then refuses
            // the group because it wants exactly two names.
            if (!keys.timbreValueNames_.count(e)) return;
            for (int t = 0; t < 2; ++t) {
                const int index = static_cast<BaseIncDec*>(e)->slotValues_[s][t];
                if (const char* name = keys.valueName(e, index)) {
                    values.add(Setting::TypeString) = name;
                }
            }
            return;
        }
        case ParamValueType::GlobalSelector: {
            if (!keys.globalValueNames_.count(e)) return;
            const int index = static_cast<GlobalBaseIncDec*>(e)->slotValues_[s];
            // Without a name the group stays without "value", which readEntry refuses.
            if (const char* name = keys.valueName(e, index)) {
                group.add(VALUE, Setting::TypeString) = name;
            }
            return;
        }
        case ParamValueType::TimbreToggle: {
            Setting& values = group.add(TIMBRE_VALUES, Setting::TypeArray);
            for (int t = 0; t < 2; ++t) {
                values.add(Setting::TypeBoolean) =
                    static_cast<BaseToggle*>(e)->slotValues_[s][t] != 0;
            }
            return;
        }
        case ParamValueType::GlobalToggle:
            group.add(VALUE, Setting::TypeBoolean) =
                static_cast<GlobalBaseToggle*>(e)->slotValues_[s] != 0;
            return;
        case ParamValueType::TimbreKnob: {
            auto* knob = static_cast<BaseKnob*>(e);
            Setting& values = group.add(TIMBRE_VALUES, Setting::TypeArray);
            for (int t = 0; t < 2; ++t) {
                // The flag gives the direction of the conversion: true from the stored value to
                // the number in the document, false in readEntry for the way back.
                values.add(Setting::TypeFloat) = knob->conversion_(knob->slotValues_[s][t], true);
            }
            return;
        }
        case ParamValueType::GlobalKnob: {
            auto* knob = static_cast<GlobalBaseKnob*>(e);
            group.add(VALUE, Setting::TypeFloat) = knob->conversion_(knob->slotValues_[s], true);
            return;
        }
        case ParamValueType::GlobalInteger:
            group.add(VALUE, Setting::TypeInt) =
                static_cast<GlobalVirtualDiscreteRange*>(e)->slotValues_[s];
            return;
        case ParamValueType::GlobalBitVector:
            // Stored as a signed 64-bit number, so a set top bit shows as a negative value. The
            // cast to unsigned in readEntry restores the same bits.
            group.add(VALUE, Setting::TypeInt64) =
                static_cast<long long>(static_cast<GlobalVirtualBitVector*>(e)->slotValues_[s]);
            return;
    }
}

// The named member of a group, or null.
template <class Node>
const Node* member(const Node& group, const char* name) {
    if (!group.isGroup() || !group.exists(name)) return nullptr;
    return &group[name];
}

// The first two members of an array or list, or null when it has fewer than two.
template <class Node>
const Node* pairOf(const Node& group, bool exactlyTwo) {
    const Node* values = member(group, TIMBRE_VALUES);
    if (!values || !(values->isArray() || values->isList())) return nullptr;
    const int n = values->getLength();
    // Selectors ask for exactly two members, while toggles and knobs use the first two of a longer
    // array. Three numbers are thus accepted for a knob, with the third ignored, but three names
    // are refused for a selector.
    if (n < 2 || (exactlyTwo && n != 2)) return nullptr;
    return values;
}

// Turns a name into its position in the element's list. Positions 0 to 254 fit beside the reserved
// 255, which marks a name that was not found. Such a name does not stop the reading here; it is
// left to the range check, which runs after the corrections.
template <class Node>
std::uint8_t choiceOf(const PatchKeyTable& keys, const BaseElement* e, const Node& s) {
    const int position = keys.positionOfName(e, static_cast<const char*>(s));
    return position < 0 || position > 254 ? UNKNOWN_CHOICE : static_cast<std::uint8_t>(position);
}

// Gives false when a member is missing or has the wrong type. In the per-timbre cases the first
// value is stored before the second is examined, so a bad second one leaves the first in the slot.
template <class Node>
bool readEntry(const PatchKeyTable& keys, const ParamEntry& entry, const Node& group, int slot) {
    BaseElement* e = entry.element;
    const std::size_t s = at(slot);
    switch (entry.type) {
        case ParamValueType::TimbreSelector: {
            const Node* values = pairOf(group, true);
            if (!values || !keys.timbreValueNames_.count(e)) return false;
            for (int t = 0; t < 2; ++t) {
                const Node& name = (*values)[t];
                if (name.getType() != Setting::TypeString) return false;
                static_cast<BaseIncDec*>(e)->slotValues_[s][t] = choiceOf(keys, e, name);
            }
            return true;
        }
        case ParamValueType::GlobalSelector: {
            const Node* value = member(group, VALUE);
            if (!value || !keys.globalValueNames_.count(e) ||
                value->getType() != Setting::TypeString) {
                return false;
            }
            static_cast<GlobalBaseIncDec*>(e)->slotValues_[s] = choiceOf(keys, e, *value);
            return true;
        }
        case ParamValueType::TimbreToggle: {
            const Node* values = pairOf(group, false);
            if (!values) return false;
            for (int t = 0; t < 2; ++t) {
                const Node& state = (*values)[t];
                // Only true and false are accepted; a 0 or 1 has an integer type and is refused.
                if (state.getType() != Setting::TypeBoolean) return false;
                static_cast<BaseToggle*>(e)->slotValues_[s][t] = static_cast<bool>(state) ? 1 : 0;
            }
            return true;
        }
        case ParamValueType::GlobalToggle: {
            const Node* value = member(group, VALUE);
            if (!value || value->getType() != Setting::TypeBoolean) return false;
            static_cast<GlobalBaseToggle*>(e)->slotValues_[s] = static_cast<bool>(*value) ? 1 : 0;
            return true;
        }
        case ParamValueType::TimbreKnob: {
            const Node* values = pairOf(group, false);
            if (!values) return false;
            auto* knob = static_cast<BaseKnob*>(e);
            for (int t = 0; t < 2; ++t) {
                double number = 0.0;
                if (!numberValue((*values)[t], number)) return false;
                // The number is narrowed to float before the conversion, matching the float type
                // used for writing.
                knob->slotValues_[s][t] = knob->conversion_(static_cast<float>(number), false);
            }
            return true;
        }
        case ParamValueType::GlobalKnob: {
            const Node* value = member(group, VALUE);
            double number = 0.0;
            if (!value || !numberValue(*value, number)) return false;
            auto* knob = static_cast<GlobalBaseKnob*>(e);
            knob->slotValues_[s] = knob->conversion_(static_cast<float>(number), false);
            return true;
        }
        case ParamValueType::GlobalInteger: {
            const Node* value = member(group, VALUE);
            if (!value || value->getType() != Setting::TypeInt) return false;
            static_cast<GlobalVirtualDiscreteRange*>(e)->slotValues_[s] = static_cast<int>(*value);
            return true;
        }
        case ParamValueType::GlobalBitVector: {
            const Node* value = member(group, VALUE);
            if (!value) return false;
            long long bits = 0;
            // The writer uses the 64-bit type, but a plain integer is taken as well. It is
            // sign-extended, so a 32-bit -1 sets all 64 bits.
            if (value->getType() == Setting::TypeInt64) {
                bits = static_cast<long long>(*value);
            } else if (value->getType() == Setting::TypeInt) {
                bits = static_cast<int>(*value);
            } else {
                return false;
            }
            static_cast<GlobalVirtualBitVector*>(e)->slotValues_[s] =
                static_cast<std::uint64_t>(bits);
            return true;
        }
    }
    // Reached only when the type is none of the values listed above.
    return false;
}

// The first element whose stored value lies outside its range, or null.
const BaseElement* elementOutOfRange(const PatchKeyTable& keys, int slot) {
    // Per-timbre elements are tested first, so one of them is reported when both kinds hold bad
    // values.
    for (BaseElement* e : keys.timbreKeyedElements_) {
        if (!static_cast<PerTimbreElement*>(e)->isSlotValueValid(slot, 2)) return e;
    }
    for (BaseElement* e : keys.globalKeyedElements_) {
        if (!static_cast<GlobalElement*>(e)->isSlotValueValid(slot)) return e;
    }
    return nullptr;
}

// A null key becomes "?", because building a std::string from a null pointer is undefined.
std::string quoted(const char* key) {
    return std::string("\"") + (key ? key : "?") + "\"";
}

// Stores the reason when the caller asked for one; always false.
bool refuse(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return false;
}

// Fills in the keys a document of this version lacks. The document and added may be the same
// setting, as in upgradePatch, or two separate ones, as for a fast-read document. A key found in
// either is skipped, which keeps the value from the file and avoids adding a name twice, for which
// libconfig throws.
template <class Node>
void upgradePatchInto(const PatchKeyTable& keys, int version, const Node& document, Setting& added,
                      int slot) {
    for (const char* key : keysMissingFrom(version)) {
        if (document.exists(key) || added.exists(key)) continue;
        const ParamEntry* entry = keys.find(key);
        if (!entry) continue;
        // The reset must come first: with fromSlot false, writePatchValues takes the live value,
        // stores it into the slot and writes it from there. Loading an older patch therefore
        // changes the live values of the elements it has to fill in.
        resetEntryToDefault(*entry);
        writePatchValues(keys, keys.keyOf(entry->element), *entry, added, slot, slot, false);
    }
}

// Reads every key of the table from the document's groups, or from the groups an upgrade
// added, then checks the slot.
template <class Node>
bool readPatchGroups(const PatchKeyTable& keys, const Node& root, const Setting* added, int version,
                     int slot, std::string* why) {
    // One pass over the document's groups, then one look-up per key of the table.
    std::unordered_map<std::string_view, const Node*> groups;
    // The map holds views of names and pointers into the document, not copies, so root must not
    // change while it is in use. Of two groups with the same name the first one counts.
    groups.reserve(static_cast<std::size_t>(root.getLength()));
    for (int i = 0; i < root.getLength(); ++i) {
        const Node& s = root[i];
        if (s.getName()) groups.emplace(s.getName(), &s);
    }
    // The table drives the reading: each of its keys must be found, while groups in the document
    // that it does not know are ignored.
    for (const auto& [key, entry] : keys.paramTable_) {
        const auto found = groups.find(key);
        if (found != groups.end()) {
            if (!readEntry(keys, entry, *found->second, slot)) {
                return refuse(why, "wrong type at " + quoted(key));
            }
        } else if (added && added->exists(key)) {
            // Used for a fast-read document only; for a libconfig tree, added is null because the
            // upgrade has put its groups into root itself.
            if (!readEntry(keys, entry, (*added)[key], slot)) {
                return refuse(why, "wrong type at " + quoted(key));
            }
        } else {
            return refuse(why, "no setting " + quoted(key));
        }
    }
    // Corrections need the complete slot and the version the file came with. They run before the
    // checks, so it is the corrected values that are judged.
    applyCorrections(keys, version, slot);
    if (!filtersOrderAcceptable(keys, version, slot)) {
        return refuse(why, "\"filtersOrder\" other than the first in a version " +
                               std::to_string(version) + " patch");
    }
    if (const BaseElement* e = elementOutOfRange(keys, slot)) {
        return refuse(why, "out of range at " + quoted(keys.keyOf(e)));
    }
    return true;
}

// Tests presence and type before converting, as libconfig would throw otherwise and the caller
// would get only the general reason "not readable".
template <class Node>
bool readVersion(const Node& root, int& version, std::string* why) {
    if (!root.exists("Version")) return refuse(why, "no \"Version\"");
    if (root["Version"].getType() != Setting::TypeInt) {
        return refuse(why, "wrong type at \"Version\"");
    }
    version = root["Version"];
    return true;
}

}  // namespace

void writePatchValues(const PatchKeyTable& keys, const char* key, const ParamEntry& entry,
                      Setting& parent, int sourceSlot, int targetSlot, bool fromSlot) {
    Setting& group = parent.add(key, Setting::TypeGroup);
    // Storing the live value first lets both modes share writeFromSlot. With fromSlot, source 258
    // and target 5, the values of slot 258 are written and slot 5 is untouched; without it, slot 5
    // is overwritten and then written out.
    if (!fromSlot) PanelState::storeEntryToSlot(entry, targetSlot);
    writeFromSlot(keys, entry, group, fromSlot ? sourceSlot : targetSlot);
}

void writePatchDocument(const PatchKeyTable& keys, libconfig::Config& doc, int sourceSlot,
                        int targetSlot, bool fromSlot) {
    // The old members have to go first, since libconfig throws when a name is added that the group
    // already has.
    Setting& root = doc.getRoot();
    while (root.getLength() > 0) root.remove(static_cast<unsigned int>(0));
    root.add("Version", Setting::TypeInt) = PATCH_VERSION;
    for (const auto& [key, entry] : keys.paramTable_) {
        writePatchValues(keys, key, entry, root, sourceSlot, targetSlot, fromSlot);
    }
}

void upgradePatch(const PatchKeyTable& keys, int version, Setting& root, int slot) {
    upgradePatchInto(keys, version, root, root, slot);
}

bool loadPatch(const PatchKeyTable& keys, libconfig::Config& doc, int slot, std::string* why) {
    try {
        Setting& root = doc.getRoot();
        int version = 0;
        if (!readVersion(root, version, why)) return false;
        // Changes only the document. The local version keeps the number that was read, which the
        // upgrade and the corrections below depend on.
        if (version != PATCH_VERSION) root["Version"] = PATCH_VERSION;
        upgradePatch(keys, version, root, slot);
        return readPatchGroups(keys, static_cast<const Setting&>(root), nullptr, version, slot,
                               why);
    } catch (const libconfig::ConfigException&) {
        // Also reached when libconfig throws midway, so values read before that point remain in
        // the slot.
        return refuse(why, "not readable");
    }
}

bool loadPatch(const PatchKeyTable& keys, LoadedDocument& doc, int slot, std::string* why) {
    if (!doc.isFlat) return loadPatch(keys, doc.full, slot, why);
    try {
        const FlatSetting& root = doc.flat.root();
        int version = 0;
        if (!readVersion(root, version, why)) return false;
        // The document stays as read; what an upgrade adds goes to a document of its own.
        libconfig::Config added;
        // For a key the file lacks, the default goes into added; readPatchGroups misses it among
        // the document's groups and then finds it here. The document added must therefore live
        // until that call returns.
        upgradePatchInto(keys, version, root, added.getRoot(), slot);
        return readPatchGroups(keys, root, &added.getRoot(), version, slot, why);
    } catch (const libconfig::ConfigException&) {
        return refuse(why, "not readable");
    }
}

}  // namespace storage
