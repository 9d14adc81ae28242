/*
 * Brings the stored values of an older patch document up to the present scales and choices, and
 * tells which keys that document lacks. Everything is driven by the document's version number: one
 * table adds up missing keys, another picks the corrections to run in order. The corrections reach
 * elements by key through the PatchKeyTable and rewrite the values of one slot in place, so the
 * slot must hold the document's values before they run. A key the table lacks is passed over
 * without an error.
 */
#include "storage/PatchUpgrade.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "elements/IncDec.h"
#include "elements/Knob.h"
#include "elements/Toggle.h"
#include "storage/PatchFile.h"

namespace storage {
namespace {

// Keys a document lacks when its version is at most maxVersion.
struct MissingKeys {
    // Inclusive: a row with 4 here applies to versions 4, 3, 2 and so on.
    int maxVersion;
    std::vector<const char*> keys;
};

// Rows stand in rising order of version, and keysMissingFrom keeps that order in its result. The
// table is built on the first call and lives until the program ends.
const std::vector<MissingKeys>& missingKeyTable() {
    static const std::vector<MissingKeys> table = {
        {1,
         {"delayPingPongMode", "delayTimeMode", "delayResolution", "delayCharacterFilter",
          "delayCharacterFilterType", "delayCharacterMultiTap", "delayCharacterDiffusion",
          "delayCharacterDiffusionTime", "delayHpf", "delayLpf", "delayMainOutMix",
          "delayHeadphoneOutMix", "voiceControlDynamicVoiceAllocation"}},
        {4,
         {"vcaEnvelopeVelocityAmount", "vcaEnvelopeVelocityCurve", "filterEnvelopeVelocityAmount",
          "filterEnvelopeVelocityCurve"}},
        {7, {"sustainOn", "pitchWheelRange"}},
        {9, {"pitchLfoResetOnStart", "lfo1ResetOnStart", "lfo2ResetOnStart"}},
        {10, {"filterLinkMode"}},
        {11,
         {"gLfo1Rate",
          "gLfo2Rate",
          "gLfo1RateLowLimit",
          "gLfo1RateHighLimit",
          "gLfo2RateLowLimit",
          "gLfo2RateHighLimit",
          "gLfo1Amp",
          "gLfo2Amp",
          "gLfo1Sync",
          "gLfo2Sync",
          "gLfo1DefaultAssignPolarity",
          "gLfo2DefaultAssignPolarity",
          "gLfo1SyncType",
          "gLfo2SyncType",
          "gLfo1KbReset",
          "gLfo2KbReset",
          "gLfo1ResetOnStart",
          "gLfo2ResetOnStart",
          "gLfo1Waveform",
          "gLfo2Waveform",
          "gLfo1UserWaveform",
          "gLfo2UserWaveform",
          "gEg1Attack",
          "gEg1Decay",
          "gEg1Sustatin",
          "gEg1Release",
          "gEg1AttackCurve",
          "gEg1DecayCurve",
          "gEg1ReleaseCurve",
          "gEg1Loop",
          "gEg1VoiceStealingMode",
          "gEg1Multitrig",
          "gEg1Velocity",
          "gEg1VelocityAmount",
          "gEg1VelocityCurve",
          "gEg2Attack",
          "gEg2Decay",
          "gEg2Sustatin",
          "gEg2Release",
          "gEg2AttackCurve",
          "gEg2DecayCurve",
          "gEg2ReleaseCurve",
          "gEg2Loop",
          "gEg2VoiceStealingMode",
          "gEg2Multitrig",
          "gEg2Velocity",
          "gEg2VelocityAmount",
          "gEg2VelocityCurve",
          "gRt1Source",
          "gRt2Source",
          "delaySend"}},
        {12, {"mixerClippingRange", "lfo1Env", "lfo2Env", "gLfo1Env", "gLfo2Env"}},
        {13, {"gEg1Source", "gEg2Source"}},
    };
    return table;
}

// Null for an unknown key. The dynamic_cast in the callers passes null through, so they need a
// single check.
BaseElement* elementOf(const PatchKeyTable& keys, const char* key) {
    const ParamEntry* entry = keys.find(key);
    return entry ? entry->element : nullptr;
}

// Stored values of a per-timbre knob, selector or toggle in one slot; null when the key is
// missing from the table (a table without it has nothing to correct).
std::array<float, 2>* knobSlot(const PatchKeyTable& keys, const char* key, int slot) {
    // The cast also gives null when the key belongs to an element of another kind. The result
    // points into the element's own slot storage, so a write through it changes the stored value
    // directly; the slot number is not checked here.
    auto* knob = dynamic_cast<BaseKnob*>(elementOf(keys, key));
    return knob ? &knob->slotValues_[static_cast<std::size_t>(slot)] : nullptr;
}

std::array<std::uint8_t, 2>* selectorSlot(const PatchKeyTable& keys, const char* key, int slot) {
    auto* selector = dynamic_cast<BaseIncDec*>(elementOf(keys, key));
    return selector ? &selector->slotValues_[static_cast<std::size_t>(slot)] : nullptr;
}

// A global selector keeps one value per slot, not a pair for timbres A and B, hence the plain byte
// pointer.
std::uint8_t* globalSelectorSlot(const PatchKeyTable& keys, const char* key, int slot) {
    auto* selector = dynamic_cast<GlobalBaseIncDec*>(elementOf(keys, key));
    return selector ? &selector->slotValues_[static_cast<std::size_t>(slot)] : nullptr;
}

std::array<std::uint8_t, 2>* toggleSlot(const PatchKeyTable& keys, const char* key, int slot) {
    auto* toggle = dynamic_cast<BaseToggle*>(elementOf(keys, key));
    return toggle ? &toggle->slotValues_[static_cast<std::size_t>(slot)] : nullptr;
}

// Numbers are padded to two digits: stem "modMapFunction" with 3 gives "modMapFunction03". Text
// beyond 63 characters would be cut off.
std::string slotKey(const char* stem, int n) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%02d", stem, n);
    return text;
}

void replaceChoice(std::uint8_t& value, std::uint8_t from, std::uint8_t to) {
    if (value == from) value = to;
}

// Version 2 stored the second oscillator's pitch on another scale while synced.
void correctSyncedOscillatorPitch(const PatchKeyTable& keys, int slot) {
    // Each timbre is scaled only if its own sync toggle is on, but the clamp to -7..7 applies in
    // either case. A synced 13.0 becomes 7.0 and a synced 6.5 becomes 3.5. Without the sync key
    // only the clamp remains.
    auto* pitch = knobSlot(keys, "oscillator2Pitch", slot);
    auto* sync = toggleSlot(keys, "oscillatorsSync", slot);
    if (!pitch) return;
    for (int t = 0; t < 2; ++t) {
        float& v = (*pitch)[t];
        if (sync && (*sync)[t] != 0) v *= 0.53846157f;
        v = std::clamp(v, -7.0f, 7.0f);
    }
}

// Version 2 and earlier kept the modulation oscillator's VCA amount on a linear scale.
void correctModOscVcaAmount(const PatchKeyTable& keys, int slot) {
    // The exponential curve keeps the ends of the range and lowers the middle: 1.0 gives about
    // 0.9995 and 0.5 about 0.17. For zero and negative amounts the second formula comes out just
    // below zero or lower, so the clamp turns them into 0.
    auto* amount = knobSlot(keys, "modulationOscillatorVcaAmount", slot);
    if (!amount) return;
    for (float& x : *amount) {
        const float y = x > 0.0f ? (std::exp(3.175f * x - 2.3f) - 0.1f) * 0.43478262f
                                 : (0.1f - std::exp(-3.175f * x - 2.3f)) * 0.43478262f;
        x = std::clamp(y, 0.0f, 1.0f);
    }
}

// Choices added later: an unknown name in an old document meant the new default.
void correctUnknownChoices(const PatchKeyTable& keys, int slot) {
    // Only the unknown marker is replaced; a choice the document named correctly stays as it is.
    if (auto* divType = globalSelectorSlot(keys, "arpClockDivType", slot)) {
        replaceChoice(*divType, UNKNOWN_CHOICE, 3);
    }
    for (const char* key : {"lfo1UserWaveform", "lfo2UserWaveform"}) {
        if (auto* waveform = selectorSlot(keys, key, slot)) {
            for (std::uint8_t& v : *waveform) replaceChoice(v, UNKNOWN_CHOICE, 10);
        }
    }
}

void roundModMapAmounts(const PatchKeyTable& keys, int slot) {
    // Rounds to two decimals in both timbres, for keys numbered 01 to 16: 0.126 becomes 0.13.
    for (const char* stem :
         {"modMapControllerAmount", "modMapFunctionParameter", "modMapFunctionDepth"}) {
        for (int n = 1; n <= 16; ++n) {
            if (auto* values = knobSlot(keys, slotKey(stem, n).c_str(), slot)) {
                for (float& x : *values) x = std::round(x * 100.0f) * 0.01f;
            }
        }
    }
}

// The slew function's parameter moved to a square-root scale.
void rescaleSlewParameters(const PatchKeyTable& keys, int slot) {
    for (int n = 1; n <= 16; ++n) {
        // Function and parameter are separate elements with the same number; both are needed, as
        // the function decides whether the parameter changes.
        auto* function = selectorSlot(keys, slotKey("modMapFunction", n).c_str(), slot);
        auto* parameter = knobSlot(keys, slotKey("modMapFunctionParameter", n).c_str(), slot);
        if (!function || !parameter) continue;
        for (int t = 0; t < 2; ++t) {
            // Tested per timbre, since A and B may use different functions in the same row. With
            // choice 1 a parameter of 0.5 gives 7.9, rounded to 8, and is stored as 0.08.
            if ((*function)[t] == 1) {
                (*parameter)[t] = std::round((*parameter)[t] * 15.811388f) * 0.01f;
            }
        }
    }
}

// Maps an old glide value through a polynomial and then a two-part curve. Results under the
// threshold become exactly 0. The parts meet at t = 1, where both give 0.5, and the cap of 10 on t
// limits the result to 1.0. For example, 0.5 gives y = 0.153, t = 0.096 and a glide of about 0.23,
// while 1.0 reaches the cap and stays 1.0.
float upgradedGlide(float x) {
    const float y = 33.747f * x * x * x * x - 33.554f * x * x * x + 10.886f * x * x - 0.967f * x;
    if (y < 0.056981605f) return 0.0f;
    const float t = std::min(y - 0.056981605f, 10.0f);
    return t < 1.0f ? 0.5f * std::cbrt(t) : 0.5f + (t - 1.0f) * 0.055555556f;
}

void correctGlideAndVelocityCurves(const PatchKeyTable& keys, int slot) {
    if (auto* glide = knobSlot(keys, "glide", slot)) {
        for (float& x : *glide) x = upgradedGlide(x);
    }
    for (const char* key : {"filterEnvelopeVelocityCurve", "vcaEnvelopeVelocityCurve"}) {
        if (auto* curve = selectorSlot(keys, key, slot)) {
            for (std::uint8_t& v : *curve) replaceChoice(v, UNKNOWN_CHOICE, 1);
        }
    }
}

// One version step: a test on the document's version and the change to make in a slot. The test is
// a function rather than a limit because the first correction applies to version 2 alone.
struct Correction {
    bool (*applies)(int version);
    void (*apply)(const PatchKeyTable& keys, int slot);
};

// Order matters: for version 6 and lower, modMapFunctionParameter is rounded before the slew
// rescaling reads it. Version 2 runs all six rows, version 1 skips the first, version 7 runs the
// last two, and version 9 or higher runs none.
constexpr Correction CORRECTIONS[] = {
    {[](int v) { return v == 2; }, correctSyncedOscillatorPitch},
    {[](int v) { return v <= 2; }, correctModOscVcaAmount},
    {[](int v) { return v <= 3; }, correctUnknownChoices},
    {[](int v) { return v <= 6; }, roundModMapAmounts},
    {[](int v) { return v <= 7; }, rescaleSlewParameters},
    {[](int v) { return v <= 8; }, correctGlideAndVelocityCurves},
};

}  // namespace

// Rows add up, since a document lacks what its own step and every later one brought. Version 12
// gets the five keys of row 12 and then the two of row 13; version 14 or higher gets an empty
// list.
std::vector<const char*> keysMissingFrom(int version) {
    std::vector<const char*> keys;
    for (const MissingKeys& row : missingKeyTable()) {
        if (version <= row.maxVersion) keys.insert(keys.end(), row.keys.begin(), row.keys.end());
    }
    return keys;
}

void resetEntryToDefault(const ParamEntry& entry) {
    // The entry's type must match its element, because the static_cast does no check of its own.
    // The element pointer must not be null.
    if (isPerTimbre(entry.type)) {
        auto& element = static_cast<PerTimbreElement&>(*entry.element);
        element.resetTimbreToDefault(0);
        element.resetTimbreToDefault(1);
    } else {
        entry.element->resetToDefault();
    }
}

// Call it once for each loaded slot: nothing here records that the values were corrected, and a
// second run would scale them again, so a version 8 glide of 0.5 would go to 0.23 and then lower
// still.
void applyCorrections(const PatchKeyTable& keys, int version, int slot) {
    for (const Correction& c : CORRECTIONS) {
        if (c.applies(version)) c.apply(keys, slot);
    }
}

bool filtersOrderAcceptable(const PatchKeyTable& keys, int version, int slot) {
    // Only reads the slot. Both timbres must hold choice 0, and a table without the key counts as
    // acceptable.
    if (version > 5) return true;
    auto* order = selectorSlot(keys, "filtersOrder", slot);
    return !order || ((*order)[0] == 0 && (*order)[1] == 0);
}

}  // namespace storage
