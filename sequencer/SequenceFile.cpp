/*
 * Converts sequence and bank records to libconfig trees and back, driven by key tables that give
 * each key its field, kind and range. Reading a sequence runs in a fixed order: the version check,
 * which may supply keys an old file lacks, then the settings, then the 64 steps, each followed in
 * old files by the chances once shared by both timbres. The readers are templates so that an
 * editable tree and a read-only one take the same path; only the editable one is changed. Writing
 * lays keys down in table order, which lets the reader find them without searching.
 */
#include "sequencer/SequenceFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "sequencer/SequenceKeys.h"

namespace seqfile {
namespace {

using libconfig::Setting;

// A missing key gives null instead of the exception libconfig's lookup throws, and a node that is
// not a group counts as having no members.
template <class Node>
const Node* member(const Node& group, const char* name) {
    if (!group.isGroup() || !group.exists(name)) return nullptr;
    return &group[name];
}

// Takes whole numbers only: a float or a string returns false and leaves out untouched. A 64-bit
// value is saturated rather than cut, so 3000000000 becomes 2147483647.
template <class Node>
bool readInt(const Node& s, std::int32_t& out) {
    if (s.getType() == Setting::TypeInt) {
        out = static_cast<int>(s);
        return true;
    }
    if (s.getType() == Setting::TypeInt64) {
        const long long v = static_cast<long long>(s);
        out = static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
        return true;
    }
    return false;
}

template <class Node>
bool readFloat(const Node& s, float& out) {
    double number = 0.0;
    if (!storage::numberValue(s, number)) return false;
    out = static_cast<float>(number);
    return true;
}

// Reads one setting (null when the key is missing) into its field; numbers are clamped to the
// range whether found or not. True when a value of the right kind was read.
template <class R, class Node>
bool readKey(const RecordKey<R>& key, const Node* s, R& record) {
    void* field = key.field(record);
    bool found = false;
    switch (key.kind) {
        case KeyKind::Int: {
            auto& v = *static_cast<std::int32_t*>(field);
            found = s && readInt(*s, v);
            // Clamping does not make a key count as missing: a Velocity of 200 is stored as 127
            // and found stays true.
            v = std::clamp(v, static_cast<std::int32_t>(key.min),
                           static_cast<std::int32_t>(key.max));
            break;
        }
        case KeyKind::Float: {
            auto& v = *static_cast<float*>(field);
            found = s && readFloat(*s, v);
            // NaN compares false with both bounds, so clamp alone would return it unchanged; it
            // becomes the minimum instead.
            v = std::isnan(v) ? key.min : std::clamp(v, key.min, key.max);
            break;
        }
        case KeyKind::Bool:
            if (s && s->getType() == Setting::TypeBoolean) {
                *static_cast<bool*>(field) = static_cast<bool>(*s);
                found = true;
            }
            break;
    }
    return found;
}

// Index of a key in a table, or -1. Files list the keys in table order, so the key at the
// member's own position is tried first; a group is walked once, so a file costs one pass
// over its settings rather than a search per key.
template <class R>
int keyIndex(std::span<const RecordKey<R>> keys, const char* name, int position) {
    const auto at = static_cast<std::size_t>(position);
    // The position is only a hint. A settings group that starts with ClockDiv tries row 0, BPM,
    // fails the comparison, and the loop below finds row 1.
    if (at < keys.size() && std::strcmp(keys[at].key, name) == 0) return position;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (std::strcmp(keys[i].key, name) == 0) return static_cast<int>(i);
    }
    return -1;
}

template <class R>
void writeKey(const RecordKey<R>& key, Setting& group, const R& record) {
    void* field = key.field(const_cast<R&>(record));
    switch (key.kind) {
        case KeyKind::Int:
            group.add(key.key, Setting::TypeInt) = *static_cast<std::int32_t*>(field);
            break;
        case KeyKind::Float:
            group.add(key.key, Setting::TypeFloat) = *static_cast<float*>(field);
            break;
        case KeyKind::Bool:
            group.add(key.key, Setting::TypeBoolean) = *static_cast<bool*>(field);
            break;
    }
}

// Reads every key of a table from a group; true when all were found. A non-group reads as
// empty. Keys in the supplied mask count as found with the record's value (an upgrade
// supplies them).
template <class R, class Node>
bool readAll(std::span<const RecordKey<R>> keys, const Node& group, R& record,
             std::uint32_t supplied = 0) {
    // One place per table row, so a table may have at most 32 keys; the supplied mask has the same
    // limit of 32 bits.
    std::array<const Node*, 32> found{};
    if (group.isGroup()) {
        for (int i = 0; i < group.getLength(); ++i) {
            const Node& s = group[i];
            const int k = s.getName() ? keyIndex(keys, s.getName(), i) : -1;
            if (k >= 0) found[static_cast<std::size_t>(k)] = &s;
        }
    }
    bool all = true;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // readKey stands first so that it runs for every key: after an earlier miss the rest are
        // still read and clamped. Bit k of supplied excuses row k only from the found test.
        all = (readKey(keys[k], found[k], record) || ((supplied >> k) & 1u) != 0) && all;
    }
    return all;
}

template <class R>
void writeAll(std::span<const RecordKey<R>> keys, Setting& group, const R& record) {
    for (const RecordKey<R>& key : keys) writeKey(key, group, record);
}

template <class R>
void copyField(const RecordKey<R>& key, const R& from, R& to) {
    const void* source = key.field(const_cast<R&>(from));
    void* target = key.field(to);
    switch (key.kind) {
        case KeyKind::Int:
            *static_cast<std::int32_t*>(target) = *static_cast<const std::int32_t*>(source);
            break;
        case KeyKind::Float:
            *static_cast<float*>(target) = *static_cast<const float*>(source);
            break;
        case KeyKind::Bool:
            *static_cast<bool*>(target) = *static_cast<const bool*>(source);
            break;
    }
}

std::string numbered(const char* stem, int n) {
    return stem + std::to_string(n);
}

// Version 2 and earlier kept one set of chances for both timbres.
template <class Node>
void readSharedChances(const Node& step, SeqStep& out) {
    struct Shared {
        const char* key;
        float SeqStep::*a;
        float SeqStep::*b;
    };
    struct SharedRange {
        const char* key;
        std::int32_t SeqStep::*a;
        std::int32_t SeqStep::*b;
    };
    const Shared chances[] = {
        {"NoteProbability", &SeqStep::NoteProbabilityA, &SeqStep::NoteProbabilityB},
        {"GateLengthProbability", &SeqStep::GateLengthProbabilityA,
         &SeqStep::GateLengthProbabilityB},
        {"VelocityProbability", &SeqStep::VelocityProbabilityA, &SeqStep::VelocityProbabilityB},
        {"GateProbability", &SeqStep::GateProbabilityA, &SeqStep::GateProbabilityB},
    };
    const SharedRange ranges[] = {
        {"NoteProbRange", &SeqStep::NoteProbRangeA, &SeqStep::NoteProbRangeB},
        {"GateLengthProbRange", &SeqStep::GateLengthProbRangeA, &SeqStep::GateLengthProbRangeB},
        {"VelocityProbRange", &SeqStep::VelocityProbRangeA, &SeqStep::VelocityProbRangeB},
    };
    for (const Shared& c : chances) {
        float v = 0.0f;
        // Read into a local first, so a missing key or one of the wrong kind leaves both timbres
        // with what readStep gave them.
        if (const Node* s = member(step, c.key); s && readFloat(*s, v)) {
            out.*c.a = v;
            out.*c.b = v;
        }
    }
    for (const SharedRange& r : ranges) {
        std::int32_t v = 0;
        if (const Node* s = member(step, r.key); s && readInt(*s, v)) {
            out.*r.a = v;
            out.*r.b = v;
        }
    }
}

// Slot 1..8 of a note group name such as "Note3" or "CoinToss8", or 0.
int slotOf(const char* name, const char* stem) {
    if (name[0] != stem[0]) return 0;
    const std::size_t n = std::strlen(stem);
    if (std::strncmp(name, stem, n) != 0) return 0;
    // The prefix matched, so name has at least n characters and index n is at worst its
    // terminator; the test of index n + 1 is reached only after a digit.
    const char digit = name[n];
    // Note3 gives 3; Note9, Note12 and NoteProbabilityA give 0, and the last of these then goes on
    // to the step key table.
    return digit >= '1' && digit <= '8' && name[n + 1] == '\0' ? digit - '0' : 0;
}

// Reads a step over a default one; true when every key and group was there.
template <class Node>
bool readStep(const Node& group, SeqStep& step) {
    // Without this reset, keys and note slots absent from the file would keep whatever the record
    // held before.
    step = SeqStep{};
    const auto keys = stepKeys();
    std::array<const Node*, 32> found{};
    std::array<const Node*, SEQ_SLOT_COUNT> notes{};
    std::array<const Node*, SEQ_SLOT_COUNT> coinToss{};
    for (int i = 0; i < group.getLength(); ++i) {
        const Node& s = group[i];
        const char* name = s.getName();
        if (!name) continue;
        // No step key is a note group's name, so the order of these tests is free.
        if (const int slot = slotOf(name, "Note"); slot > 0) {
            notes[static_cast<std::size_t>(slot - 1)] = &s;
        } else if (const int slot = slotOf(name, "CoinToss"); slot > 0) {
            coinToss[static_cast<std::size_t>(slot - 1)] = &s;
        } else if (const int k = keyIndex(keys, name, i); k >= 0) {
            found[static_cast<std::size_t>(k)] = &s;
        }
    }
    bool all = true;
    for (std::size_t k = 0; k < keys.size(); ++k) all = readKey(keys[k], found[k], step) && all;
    for (std::size_t k = 0; k < SEQ_SLOT_COUNT; ++k) {
        for (auto [source, lane] :
             {std::pair{notes[k], &step.notes}, {coinToss[k], &step.coinTossNotes}}) {
            if (source) {
                all = readAll(noteKeys(), *source, (*lane)[k]) && all;
            } else {
                all = false;
            }
        }
    }
    return all;
}

// A settings key an upgrade adds when the group lacks it, with the record's value: written
// into an editable document, and marked as supplied either way.
template <class Node>
void supplyMissing(Node& settings, const char* key, const Sequence& sequence,
                   std::uint32_t& supplied) {
    if (settings.exists(key)) return;
    const auto keys = settingsKeys();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (std::string_view(keys[k].key) != key) continue;
        // The bit is the row number: ClockDivType is row 2, so it sets 4. readAll tests the same
        // bit against the same table.
        supplied |= 1u << k;
        if constexpr (std::is_same_v<Node, Setting>) writeKey(keys[k], settings, sequence);
    }
}

// Node is an editable libconfig setting (the document is upgraded in place) or a read-only
// one (it stays as read); both read the same record.
template <class Node>
int readSequenceUnchecked(Node& root, Sequence& sequence) {
    constexpr bool EDITABLE = std::is_same_v<Node, Setting>;
    using ReadNode = const std::remove_const_t<Node>;
    int r = READ_CURRENT;
    int version = -1;
    std::uint32_t supplied = 0;
    ReadNode* v = member<std::remove_const_t<Node>>(root, "Version");
    // Only a plain integer counts as a version. Anything else is treated as the current version,
    // with no upgrade steps and no shared chances.
    const bool hasVersion = v && v->getType() == Setting::TypeInt;
    if (hasVersion) version = static_cast<int>(*v);
    if (!hasVersion) {
        if constexpr (EDITABLE) {
            // A setting of another type has to go first, since add refuses a name that exists; v
            // must not be used after this.
            if (v) root.remove("Version");
            root.add("Version", Setting::TypeInt) = SEQUENCE_VERSION;
        }
    } else if (version != SEQUENCE_VERSION) {
        if constexpr (EDITABLE) root["Version"] = SEQUENCE_VERSION;
        Node* settings =
            root.exists("Settings") && root["Settings"].isGroup() ? &root["Settings"] : nullptr;
        // The tests build on each other: version 0 takes both blocks and gets up to five keys,
        // version 1 only the second and up to three.
        if (version <= 0 && settings) {
            supplyMissing(*settings, "ClockDiv", sequence, supplied);
            supplyMissing(*settings, "BPM", sequence, supplied);
            r = READ_UPGRADED;
        }
        if (version <= 1 && settings) {
            supplyMissing(*settings, "ClockDivType", sequence, supplied);
            supplyMissing(*settings, "PostTimeQtzMode", sequence, supplied);
            supplyMissing(*settings, "NoteProbUnipolar", sequence, supplied);
            r = READ_UPGRADED;
        }
        if (version <= 2) {
            r = READ_UPGRADED;
            if (ReadNode* steps = member<std::remove_const_t<Node>>(root, "Steps")) {
                for (int n = 1; n <= SEQ_STEP_COUNT; ++n) {
                    // One absent step group, say Step64 in a version 2 file, lowers the result to
                    // READ_COMPLETE, and nothing further down raises it again.
                    if (!member(*steps, numbered("Step", n).c_str())) r = READ_COMPLETE;
                }
            }
        }
    }
    const bool oldSteps = hasVersion && version <= 2;

    if (ReadNode* settings = member<std::remove_const_t<Node>>(root, "Settings")) {
        // Runs after the upgrade, so an editable tree already holds the supplied keys, while a
        // read-only one relies on the mask.
        if (!readAll(settingsKeys(), *settings, sequence, supplied)) r = READ_COMPLETE;
    } else {
        r = READ_COMPLETE;
        // Static because a Sequence holds 64 steps of 16 notes each, which is much to build on the
        // stack for every call.
        static const Sequence DEFAULTS{};
        for (const RecordKey<Sequence>& k : settingsKeys()) copyField(k, DEFAULTS, sequence);
    }

    std::array<ReadNode*, SEQ_STEP_COUNT> stepGroups{};
    if (ReadNode* steps = member<std::remove_const_t<Node>>(root, "Steps")) {
        for (int i = 0; i < steps->getLength(); ++i) {
            ReadNode& s = (*steps)[i];
            const char* name = s.getName();
            if (!name || std::strncmp(name, "Step", 4) != 0 || !s.isGroup()) continue;
            char* end = nullptr;
            const long n = std::strtol(name + 4, &end, 10);
            // strtol is laxer than the names: the extra tests refuse Step07 and Step+7. Step alone
            // parses as 0, and Step65 falls outside the range, as does an overflowing number,
            // which strtol caps.
            if (*end == '\0' && n >= 1 && n <= SEQ_STEP_COUNT && name[4] != '0' && name[4] != '+') {
                stepGroups[static_cast<std::size_t>(n - 1)] = &s;
            }
        }
    }
    for (int n = 1; n <= SEQ_STEP_COUNT; ++n) {
        SeqStep& step = sequence.steps[static_cast<std::size_t>(n - 1)];
        ReadNode* group = stepGroups[static_cast<std::size_t>(n - 1)];
        if (!group) {
            step = SeqStep{};
            r = READ_COMPLETE;
            continue;
        }
        if (readStep(*group, step)) r = READ_COMPLETE;
        // Must follow readStep, which begins by resetting the step and would wipe these values.
        if (oldSteps) readSharedChances(*group, step);
    }
    return r;
}

}  // namespace

// The root must not hold these three names yet, because libconfig's add throws on a duplicate.
// That exception is not caught here.
int writeSequence(Setting& root, const Sequence& sequence) {
    root.add("Version", Setting::TypeInt) = SEQUENCE_VERSION;
    writeAll(settingsKeys(), root.add("Settings", Setting::TypeGroup), sequence);
    Setting& steps = root.add("Steps", Setting::TypeGroup);
    for (int n = 1; n <= SEQ_STEP_COUNT; ++n) {
        const SeqStep& step = sequence.steps[static_cast<std::size_t>(n - 1)];
        Setting& group = steps.add(numbered("Step", n), Setting::TypeGroup);
        // Keys come before the note groups, so each sits at its table position and keyIndex finds
        // it at the first try.
        writeAll(stepKeys(), group, step);
        for (int k = 1; k <= SEQ_SLOT_COUNT; ++k) {
            writeAll(noteKeys(), group.add(numbered("Note", k), Setting::TypeGroup),
                     step.notes[static_cast<std::size_t>(k - 1)]);
            writeAll(noteKeys(), group.add(numbered("CoinToss", k), Setting::TypeGroup),
                     step.coinTossNotes[static_cast<std::size_t>(k - 1)]);
        }
    }
    return 0;
}

int readSequence(Setting& root, Sequence& sequence) {
    try {
        return readSequenceUnchecked(root, sequence);
    } catch (const libconfig::ConfigException&) {
        // There is no rollback: what was read before the exception stays in the record.
        return READ_COMPLETE;
    }
}

// Node becomes a const type here, so the branches that edit the tree are compiled out.
int readSequence(const storage::FlatSetting& root, Sequence& sequence) {
    return readSequenceUnchecked(root, sequence);
}

int readSequence(storage::LoadedDocument& doc, Sequence& sequence) {
    return doc.isFlat ? readSequence(doc.flat.root(), sequence)
                      : readSequence(doc.full.getRoot(), sequence);
}

void writeBankSettings(Setting& root, const SeqBankSettings& settings) {
    root.add("Version", Setting::TypeInt) = BANK_VERSION;
    writeAll(bankKeys(), root.add("Settings", Setting::TypeGroup), settings);
}

void readBankSettings(Setting& root, SeqBankSettings& settings) {
    try {
        const Setting* v = member(root, "Version");
        if (!v || v->getType() != Setting::TypeInt) {
            if (v) root.remove("Version");
            root.add("Version", Setting::TypeInt) = BANK_VERSION;
        } else if (static_cast<int>(*v) != BANK_VERSION) {
            root["Version"] = BANK_VERSION;
        }
        if (const Setting* group = member(root, "Settings")) {
            // The result is dropped: a missing ChainOrder key keeps the record's value, clamped to
            // its range, and nothing reports it.
            readAll(bankKeys(), *group, settings);
        } else {
            settings = SeqBankSettings{};
        }
    } catch (const libconfig::ConfigException&) {
        // Unlike readSequence, a failure here discards what was read and leaves the chain at its
        // defaults, every ChainOrder entry -1.
        settings = SeqBankSettings{};
    }
}

}  // namespace seqfile
