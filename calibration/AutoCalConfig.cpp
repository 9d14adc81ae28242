/*
 * Reads the auto-calibration settings from a configuration document, adds whatever is absent,
 * writes the document back and returns the values as a struct. A table of keys drives both the
 * added defaults and the reading, so each row ties a name in the document to a step flag or a
 * struct field. The struct is reset first, then filled from the document, and its numbers are
 * range-checked last, after the document has been written.
 */
#include "calibration/AutoCalConfig.h"

#include <cmath>
#include <libconfig.h++>

#include "storage/LibraryDocument.h"

namespace calibration {
namespace {

using libconfig::Setting;

enum class KeyType : std::uint8_t { Bool, Float, Int };

// One key after "VoicesToCalibrate", in the order the file is written.
struct ConfigKey {
    // Which of the fields below is in use depends on the row: a step sets kind, while a switch or
    // number sets exactly one member pointer and leaves kind at -1.
    const char* name;
    KeyType type;
    int kind;                             // step flag index for a step key, else -1
    bool AutoCalConfig::*flag = nullptr;  // a switch
    float AutoCalConfig::*real = nullptr;
    std::int32_t AutoCalConfig::*count = nullptr;
    // Holds the default of all three key types: nonzero means true for a Bool, and an Int is cast
    // back, so 150000000 survives exactly.
    double defaultValue = 0.0;
};

// The default of 1.0 makes an absent step key appear in the document as true, so the step is
// enabled.
constexpr ConfigKey step(const char* name, int kind) {
    return {name, KeyType::Bool, kind, nullptr, nullptr, nullptr, 1.0};
}
// Unlike a step, a switch that is absent from the document is added as false.
constexpr ConfigKey toggle(const char* name, bool AutoCalConfig::*flag) {
    return {name, KeyType::Bool, -1, flag, nullptr, nullptr, 0.0};
}
constexpr ConfigKey real(const char* name, float AutoCalConfig::*field, double value) {
    return {name, KeyType::Float, -1, nullptr, field, nullptr, value};
}
constexpr ConfigKey count(const char* name, std::int32_t AutoCalConfig::*field, double value) {
    return {name, KeyType::Int, -1, nullptr, nullptr, field, value};
}

// Missing keys are appended in this order, so moving a row changes the layout of a newly written
// document.
const ConfigKey KEYS[] = {
    step("ModOscPwmCal", CAL_MOD_OSC_PWM),
    step("Osc1TriCal", CAL_OSC1_TRI),
    step("Osc2TriCal", CAL_OSC2_TRI),
    step("ModOscTriCal", CAL_MOD_OSC_TRI),
    step("ModSineCal", CAL_MOD_SINE),
    step("Vcf1HpCal", CAL_VCF1_HP),
    step("Vcf1RangeCal", CAL_VCF1_RANGE),
    step("Vcf2RangeCal", CAL_VCF2_RANGE),
    step("Vcf1Tuning", CAL_VCF1_TUNING),
    step("Vcf2Tuning", CAL_VCF2_TUNING),
    real("VcfPitchTrackerThreshold", &AutoCalConfig::pitchTrackerThreshold, 0.4),
    count("VcfSweepPoints", &AutoCalConfig::sweepPoints, 100),
    real("VcfTuneToleranceCents", &AutoCalConfig::tuneToleranceCents, 1.0),
    count("VcfTuneMaxTriesPerFrequency", &AutoCalConfig::tuneTries, 10),
    count("HighPassSleepTimeNanoSeconds", &AutoCalConfig::highPassSleepNs, 150000000),
    step("NoiseLvlCal", CAL_NOISE_LEVEL),
    toggle("SaveAllTriCalInput", &AutoCalConfig::saveAllTriCalInput),
    toggle("SaveBestTriCalInput", &AutoCalConfig::saveBestTriCalInput),
    toggle("SaveInterpolatedVcfLut", &AutoCalConfig::saveInterpolatedVcfLut),
    toggle("SaveVcfPitchInput", &AutoCalConfig::saveVcfPitchInput),
    toggle("TestLowPitchTracker", &AutoCalConfig::testLowPitchTracker),
    toggle("TestHighPitchTracker", &AutoCalConfig::testHighPitchTracker),
    step("PulseOsc1PulseWidth", CAL_OSC1_PULSE_WIDTH),
    step("PulseOsc2PulseWidth", CAL_OSC2_PULSE_WIDTH),
};

// Above this the sweep would run for days; the settle time is the nanoseconds of a 0 s sleep.
constexpr std::int32_t MAX_SWEEP_POINTS = 10000;
constexpr std::int32_t MAX_SETTLE_NS = 999999999;

Setting::Type settingType(KeyType t) {
    switch (t) {
        case KeyType::Bool:
            return Setting::TypeBoolean;
        case KeyType::Float:
            return Setting::TypeFloat;
        case KeyType::Int:
            return Setting::TypeInt;
    }
    return Setting::TypeBoolean;
}

void addDefault(Setting& root, const ConfigKey& key) {
    Setting& s = root.add(key.name, settingType(key.type));
    switch (key.type) {
        case KeyType::Bool:
            // The value is converted to the setting's own type before assignment, here and in the
            // Int case, because libconfig throws when the assigned C++ type does not match.
            s = key.defaultValue != 0.0;
            break;
        case KeyType::Float:
            s = key.defaultValue;
            break;
        case KeyType::Int:
            s = static_cast<int>(key.defaultValue);
            break;
    }
}

void lookUp(const Setting& root, const ConfigKey& key, AutoCalConfig& c) {
    const Setting& s = root[key.name];
    double number = 0.0;
    if (key.type == KeyType::Float && storage::numberValue(s, number)) {
        c.*key.real = static_cast<float>(number);  // a whole number where a float is kept
        return;
    }
    // For a step this differs from an absent key: a step written as the integer 1 stays disabled,
    // while a missing one is added as true and enabled.
    if (s.getType() != settingType(key.type)) return;  // wrong type: the reset value stays
    switch (key.type) {
        case KeyType::Bool:
            if (key.kind >= 0) c.stepFlags[static_cast<std::size_t>(key.kind)] = s;
            if (key.flag) c.*key.flag = s;
            break;
        case KeyType::Float:
            break;  // read as a number above
        case KeyType::Int:
            c.*key.count = static_cast<int>(s);
            break;
    }
}

void resetConfig(AutoCalConfig& c) {
    c = AutoCalConfig{};  // every enable and flag false, the numbers at their defaults
}

// Values that would divide by zero, index outside or sleep too long fall back to defaults.
void checkNumbers(AutoCalConfig& c) {
    // Fallbacks come from a default-constructed struct, not from the defaults in KEYS.
    const AutoCalConfig d;
    // The negated form also catches NaN, which fails both comparisons.
    if (!(c.pitchTrackerThreshold >= 0.0f && c.pitchTrackerThreshold <= 1.0f))
        c.pitchTrackerThreshold = d.pitchTrackerThreshold;
    if (c.sweepPoints < 1 || c.sweepPoints > MAX_SWEEP_POINTS) c.sweepPoints = d.sweepPoints;
    // Infinity passes the greater-than-zero test, so it needs its own check; NaN is caught by the
    // negation.
    if (!(c.tuneToleranceCents > 0.0f) || std::isinf(c.tuneToleranceCents))
        c.tuneToleranceCents = d.tuneToleranceCents;
    if (c.tuneTries < 1) c.tuneTries = d.tuneTries;
    if (c.highPassSleepNs < 0 || c.highPassSleepNs > MAX_SETTLE_NS)
        c.highPassSleepNs = d.highPassSleepNs;
}

void fillFrom(libconfig::Config& doc, AutoCalConfig& c) {
    Setting& root = doc.getRoot();
    // The order of the tests matters: libconfig throws on looking up an absent name or converting
    // a setting of another type, and short-circuiting avoids both.
    const bool versionOk = root.exists("Version") &&
                           root["Version"].getType() == Setting::TypeInt &&
                           static_cast<int>(root["Version"]) == AUTOCAL_CONFIG_VERSION;
    if (!versionOk) {
        // An absent, mistyped or different version discards every setting, so all keys below are
        // rebuilt from defaults. Removing from the end keeps the remaining indices valid.
        for (int i = root.getLength() - 1; i >= 0; --i) root.remove(static_cast<unsigned>(i));
        root.add("Version", Setting::TypeInt) = AUTOCAL_CONFIG_VERSION;
    }
    if (!root.exists("VoicesToCalibrate")) {
        Setting& voices = root.add("VoicesToCalibrate", Setting::TypeArray);
        for (int v = 0; v < ENGINE_VOICES; ++v) voices.add(Setting::TypeInt) = v;
    }
    const Setting& voices = root["VoicesToCalibrate"];
    if (voices.isArray() || voices.isList()) {
        for (int i = 0; i < voices.getLength(); ++i) {
            const Setting& e = voices[i];
            // Entries of other types or outside the voice range are skipped singly, and duplicates
            // set the same flag again. An empty list therefore enables no voice, whereas an absent
            // one enables them all.
            if (e.getType() != Setting::TypeInt) continue;
            const int v = e;
            if (v >= 0 && v < ENGINE_VOICES) c.voiceEnable[static_cast<std::size_t>(v)] = true;
        }
    }
    for (const ConfigKey& key : KEYS) {
        // Adding before reading sends defaults through the same path as stored values: a missing
        // VcfSweepPoints is added as 100, then read back into sweepPoints.
        if (!root.exists(key.name)) addDefault(root, key);
        lookUp(root, key, c);
    }
}

}  // namespace

AutoCalConfig loadAutoCalConfig(const std::string& systemPath) {
    AutoCalConfig c;
    resetConfig(c);
    libconfig::Config doc;
    storage::readDocument(doc, systemPath);  // missing or unparsable: an empty document
    try {
        fillFrom(doc, c);
    } catch (const libconfig::ConfigException&) {
        // A document libconfig cannot take: run on what was filled so far.
    }
    // Written before the range check, so an out-of-range number stays in the document: a
    // VcfSweepPoints of 20000 is kept there while the returned struct holds the default.
    storage::writeDocument(doc, systemPath);  // a failed write is ignored
    checkNumbers(c);
    return c;
}

}  // namespace calibration
