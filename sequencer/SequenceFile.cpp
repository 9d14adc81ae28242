#include "sequencer/SequenceFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sequencer/SequenceKeys.h"

namespace seqfile {
namespace {

using libconfig::Setting;

const Setting* member(const Setting& group, const char* name) {
    if (!group.isGroup() || !group.exists(name)) return nullptr;
    return &group[name];
}

bool readInt(const Setting& s, std::int32_t& out) {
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

bool readFloat(const Setting& s, float& out) {
    if (s.getType() != Setting::TypeFloat) return false;
    out = static_cast<float>(static_cast<double>(s));
    return true;
}

// Reads one setting (null when the key is missing) into its field; numbers are clamped to the
// range whether found or not. True when a value of the right kind was read.
template <class R>
bool readKey(const RecordKey<R>& key, const Setting* s, R& record) {
    void* field = key.field(record);
    bool found = false;
    switch (key.kind) {
        case KeyKind::Int: {
            auto& v = *static_cast<std::int32_t*>(field);
            found = s && readInt(*s, v);
            v = std::clamp(v, static_cast<std::int32_t>(key.min),
                           static_cast<std::int32_t>(key.max));
            break;
        }
        case KeyKind::Float: {
            auto& v = *static_cast<float*>(field);
            found = s && readFloat(*s, v);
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

// Index of a key in a table, or -1. The tables are short; a group is walked once, so a file
// costs one pass over its settings rather than a search per key.
template <class R>
int keyIndex(std::span<const RecordKey<R>> keys, const char* name) {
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
// empty.
template <class R>
bool readAll(std::span<const RecordKey<R>> keys, const Setting& group, R& record) {
    std::array<const Setting*, 32> found{};
    if (group.isGroup()) {
        for (int i = 0; i < group.getLength(); ++i) {
            const Setting& s = group[i];
            const int k = s.getName() ? keyIndex(keys, s.getName()) : -1;
            if (k >= 0) found[static_cast<std::size_t>(k)] = &s;
        }
    }
    bool all = true;
    for (std::size_t k = 0; k < keys.size(); ++k) all = readKey(keys[k], found[k], record) && all;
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
void readSharedChances(const Setting& step, SeqStep& out) {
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
        if (const Setting* s = member(step, c.key); s && readFloat(*s, v)) {
            out.*c.a = v;
            out.*c.b = v;
        }
    }
    for (const SharedRange& r : ranges) {
        std::int32_t v = 0;
        if (const Setting* s = member(step, r.key); s && readInt(*s, v)) {
            out.*r.a = v;
            out.*r.b = v;
        }
    }
}

// Slot 1..8 of a note group name such as "Note3" or "CoinToss8", or 0.
int slotOf(const char* name, const char* stem) {
    const std::size_t n = std::strlen(stem);
    if (std::strncmp(name, stem, n) != 0) return 0;
    const char digit = name[n];
    return digit >= '1' && digit <= '8' && name[n + 1] == '\0' ? digit - '0' : 0;
}

// Reads a step over a default one; true when every key and group was there.
bool readStep(const Setting& group, SeqStep& step) {
    step = SeqStep{};
    const auto keys = stepKeys();
    std::array<const Setting*, 32> found{};
    std::array<const Setting*, SEQ_SLOT_COUNT> notes{};
    std::array<const Setting*, SEQ_SLOT_COUNT> coinToss{};
    for (int i = 0; i < group.getLength(); ++i) {
        const Setting& s = group[i];
        const char* name = s.getName();
        if (!name) continue;
        if (const int k = keyIndex(keys, name); k >= 0) {
            found[static_cast<std::size_t>(k)] = &s;
        } else if (const int slot = slotOf(name, "Note"); slot > 0) {
            notes[static_cast<std::size_t>(slot - 1)] = &s;
        } else if (const int slot = slotOf(name, "CoinToss"); slot > 0) {
            coinToss[static_cast<std::size_t>(slot - 1)] = &s;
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

// Adds a float or int setting with the record's value when the group lacks it.
void addMissing(Setting& settings, const char* key, const Sequence& sequence) {
    if (settings.exists(key)) return;
    for (const RecordKey<Sequence>& k : settingsKeys()) {
        if (std::string_view(k.key) == key) writeKey(k, settings, sequence);
    }
}

int readSequenceUnchecked(Setting& root, Sequence& sequence) {
    int r = READ_CURRENT;
    int version = -1;
    const Setting* v = member(root, "Version");
    const bool hasVersion = v && v->getType() == Setting::TypeInt;
    if (hasVersion) version = static_cast<int>(*v);
    if (!hasVersion) {
        if (v) root.remove("Version");
        root.add("Version", Setting::TypeInt) = SEQUENCE_VERSION;
    } else if (version != SEQUENCE_VERSION) {
        root["Version"] = SEQUENCE_VERSION;
        Setting* settings =
            root.exists("Settings") && root["Settings"].isGroup() ? &root["Settings"] : nullptr;
        if (version <= 0 && settings) {
            addMissing(*settings, "ClockDiv", sequence);
            addMissing(*settings, "BPM", sequence);
            r = READ_UPGRADED;
        }
        if (version <= 1 && settings) {
            addMissing(*settings, "ClockDivType", sequence);
            addMissing(*settings, "PostTimeQtzMode", sequence);
            addMissing(*settings, "NoteProbUnipolar", sequence);
            r = READ_UPGRADED;
        }
        if (version <= 2) {
            r = READ_UPGRADED;
            if (const Setting* steps = member(root, "Steps")) {
                for (int n = 1; n <= SEQ_STEP_COUNT; ++n) {
                    if (!member(*steps, numbered("Step", n).c_str())) r = READ_COMPLETE;
                }
            }
        }
    }
    const bool oldSteps = hasVersion && version <= 2;

    if (const Setting* settings = member(root, "Settings")) {
        if (!readAll(settingsKeys(), *settings, sequence)) r = READ_COMPLETE;
    } else {
        r = READ_COMPLETE;
        static const Sequence DEFAULTS{};
        for (const RecordKey<Sequence>& k : settingsKeys()) copyField(k, DEFAULTS, sequence);
    }

    std::array<const Setting*, SEQ_STEP_COUNT> stepGroups{};
    if (const Setting* steps = member(root, "Steps")) {
        for (int i = 0; i < steps->getLength(); ++i) {
            const Setting& s = (*steps)[i];
            const char* name = s.getName();
            if (!name || std::strncmp(name, "Step", 4) != 0 || !s.isGroup()) continue;
            char* end = nullptr;
            const long n = std::strtol(name + 4, &end, 10);
            if (*end == '\0' && n >= 1 && n <= SEQ_STEP_COUNT && name[4] != '0' && name[4] != '+') {
                stepGroups[static_cast<std::size_t>(n - 1)] = &s;
            }
        }
    }
    for (int n = 1; n <= SEQ_STEP_COUNT; ++n) {
        SeqStep& step = sequence.steps[static_cast<std::size_t>(n - 1)];
        const Setting* group = stepGroups[static_cast<std::size_t>(n - 1)];
        if (!group) {
            step = SeqStep{};
            r = READ_COMPLETE;
            continue;
        }
        if (readStep(*group, step)) r = READ_COMPLETE;
        if (oldSteps) readSharedChances(*group, step);
    }
    return r;
}

}  // namespace

int writeSequence(Setting& root, const Sequence& sequence) {
    root.add("Version", Setting::TypeInt) = SEQUENCE_VERSION;
    writeAll(settingsKeys(), root.add("Settings", Setting::TypeGroup), sequence);
    Setting& steps = root.add("Steps", Setting::TypeGroup);
    for (int n = 1; n <= SEQ_STEP_COUNT; ++n) {
        const SeqStep& step = sequence.steps[static_cast<std::size_t>(n - 1)];
        Setting& group = steps.add(numbered("Step", n), Setting::TypeGroup);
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
        return READ_COMPLETE;
    }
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
            readAll(bankKeys(), *group, settings);
        } else {
            settings = SeqBankSettings{};
        }
    } catch (const libconfig::ConfigException&) {
        settings = SeqBankSettings{};
    }
}

}  // namespace seqfile
