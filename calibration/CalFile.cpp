/*
 * Turns the calibration records into a libconfig tree and back, and sends the trim values to the
 * voices' DACs. Saving builds the complete tree in memory before handing it to storage. Loading
 * walks the parsed tree and stores values as it finds them, so most absent settings leave the
 * record as it was, while filter tables and half-filled pulse groups take defaults. Pot points are
 * reached through pointers, so loading changes the pot elements directly. Loading sends nothing to
 * the DACs; writeTrimDacs is a separate call for once the records are filled.
 */
#include "calibration/CalFile.h"

#include <algorithm>
#include <array>
#include <libconfig.h++>
#include <string_view>

#include "engine/VoiceDac.h"
#include "platform/RefusedFile.h"
#include "storage/LibraryDocument.h"

namespace calibration {

namespace {

using libconfig::Setting;

// Paired by index with the min, mid, max pointer arrays in addPots and readPots, so the order must
// match in all three places.
constexpr std::array<const char*, 3> POT_POINTS = {"min", "mid", "max"};
// The middle key is "mid" in the file but the field it fills is CvCalibration::centre.
constexpr std::array<const char*, 3> CV_POINTS = {"low", "mid", "high"};

// Rear-panel names in the file's order (sorted by name), with their index in CalibrationData::cv.
std::array<std::size_t, CV_CALIBRATION_COUNT> cvFileOrder() {
    std::array<std::size_t, CV_CALIBRATION_COUNT> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices, not records, so CalibrationData::cv keeps its own order: names {"b", "a"}
    // would give {1, 0}.
    std::sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) {
        return CV_CALIBRATION_NAMES[a] < CV_CALIBRATION_NAMES[b];
    });
    return order;
}

std::string voiceName(std::size_t v) {
    return "Voice" + std::to_string(v);
}
std::string potName(int key) {
    return "k" + std::to_string(key);
}

void addFloat(Setting& group, const char* name, float value) {
    group.add(name, Setting::TypeFloat) = static_cast<double>(value);
}

// The entries go into a libconfig array, which holds a single element type; readLut relies on that
// when it checks only the first entry.
void addLut(Setting& group, const char* name, const std::array<std::uint16_t, VCF_LUT_SIZE>& lut) {
    Setting& array = group.add(name, Setting::TypeArray);
    for (std::uint16_t value : lut) array.add(Setting::TypeInt) = static_cast<int>(value);
}

void addPulse(Setting& group, const char* name, const std::array<float, 2>& pulse) {
    Setting& g = group.add(name, Setting::TypeGroup);
    addFloat(g, "low", pulse[0]);
    addFloat(g, "high", pulse[1]);
}

void addPots(Setting& group, const char* name, const std::map<int, PotCalibrationRef>& pots) {
    Setting& knobs = group.add(name, Setting::TypeGroup);
    for (const auto& [key, pot] : pots) {
        Setting& g = knobs.add(potName(key), Setting::TypeGroup);
        const std::array<const RelaxedWord<float>*, 3> points = {pot.min, pot.mid, pot.max};
        // A pot without one of its points still gets the key, as 0.0, so each knob group has all
        // three. On reading, the null pointer makes that key ignored.
        for (std::size_t i = 0; i < points.size(); ++i)
            addFloat(g, POT_POINTS[i], points[i] ? *points[i] : 0.0f);
    }
}

// The readers take a libconfig::Setting or the fast reader's FlatSetting as Node.

// The child of a group, or null when missing or of another type.
template <class Node>
const Node* child(const Node& parent, const char* name, Setting::Type type) {
    // The existence test has to come first, because looking up a missing name in libconfig throws.
    if (!parent.isGroup() || !parent.exists(name)) return nullptr;
    const Node& s = parent[name];
    return s.getType() == type ? &s : nullptr;
}

// A float, or a whole number written where a float is kept.
template <class Node>
bool readFloat(const Node& group, const char* name, float& out) {
    if (!group.isGroup() || !group.exists(name)) return false;
    double number = 0.0;
    // On failure the caller's value stays untouched, which is how absent settings keep what the
    // record already held.
    if (!storage::numberValue(group[name], number)) return false;
    out = static_cast<float>(number);
    return true;
}

// Stricter than readFloat: only a setting stored as an int is accepted, and out is left alone
// otherwise.
template <class Node>
bool readInt(const Node& group, const char* name, int& out) {
    const Node* s = child(group, name, Setting::TypeInt);
    if (!s) return false;
    out = static_cast<int>(*s);
    return true;
}

// Missing and Wrong are kept apart because readVoice goes on after the first but stops after the
// second.
enum class LutRead { Stored, Missing, Wrong };

// A table of exactly VCF_LUT_SIZE ints; anything else leaves the table for the caller to reset.
template <class Node>
LutRead readLut(const Node& group, const char* name, std::array<std::uint16_t, VCF_LUT_SIZE>& lut) {
    if (!group.exists(name)) return LutRead::Missing;
    const Node& s = group[name];
    if (!s.isArray() || s.getLength() != static_cast<int>(VCF_LUT_SIZE)) return LutRead::Wrong;
    if (s[0].getType() != Setting::TypeInt) return LutRead::Wrong;  // arrays are one type
    // Clamped because a bare cast would wrap: 70000 is stored as 65535 instead of 4464, and -5 as
    // 0.
    for (std::size_t i = 0; i < VCF_LUT_SIZE; ++i)
        lut[i] = static_cast<std::uint16_t>(
            std::clamp(static_cast<int>(s[static_cast<int>(i)]), 0, 65535));
    return LutRead::Stored;
}

// With no group at all the limits in memory stay. Once the group exists, a limit it lacks becomes
// 0 (low) or 1 (high) and no longer keeps its old value.
template <class Node>
void readPulse(const Node& voice, const char* name, std::array<float, 2>& pulse) {
    const Node* g = child(voice, name, Setting::TypeGroup);
    if (!g) return;
    if (!readFloat(*g, "low", pulse[0])) pulse[0] = 0.0f;
    if (!readFloat(*g, "high", pulse[1])) pulse[1] = 1.0f;
}

// False when a table had the wrong length: the voice groups are not read further.
template <class Node>
bool readVoice(const Node& root, std::size_t v, VoiceCalibration& voice) {
    const Node* group = child(root, voiceName(v).c_str(), Setting::TypeGroup);
    if (group) {
        if (const Node* dac = child(*group, "CalDac", Setting::TypeGroup)) {
            for (std::size_t c = 0; c < CAL_DAC_CHANNELS; ++c) {
                int value = 0;
                // Only the low byte is kept, so an out-of-range trim wraps and is not clamped: 300
                // becomes 44. An absent channel keeps its current trim.
                if (readInt(*dac, std::string(CAL_DAC_KEYS[c]).c_str(), value))
                    voice.calDac[c] = static_cast<std::uint8_t>(value & 0xFF);
            }
        }
    }
    // Runs even when the voice has no group, so that both tables then get the default curve.
    for (const char* name : {"vcf1Lut", "vcf2Lut"}) {
        // The character at index 3 is the digit in "vcf1Lut" or "vcf2Lut" and picks the matching
        // table.
        auto& lut = name[3] == '1' ? voice.vcf1Lut : voice.vcf2Lut;
        const LutRead r = group ? readLut(*group, name, lut) : LutRead::Missing;
        if (r == LutRead::Stored) continue;
        buildVcfCurveTable(lut);
        // The table just took the default curve, but the rest of this voice is skipped: after a
        // wrong vcf1Lut, its vcf2Lut and pulse limits stay as they are in memory.
        if (r == LutRead::Wrong) return false;
    }
    if (group) {
        readPulse(*group, "osc1Pulse", voice.osc1Pulse);
        readPulse(*group, "osc2Pulse", voice.osc2Pulse);
    }
    return true;
}

// Walks the pots the panel knows, not the file's groups, so a knob in the file with no matching
// pot is ignored.
template <class Node>
void readPots(const Node& panel, const char* name, const std::map<int, PotCalibrationRef>& pots) {
    const Node* knobs = child(panel, name, Setting::TypeGroup);
    if (!knobs) return;
    for (const auto& [key, pot] : pots) {
        const Node* g = child(*knobs, potName(key).c_str(), Setting::TypeGroup);
        if (!g) continue;
        const std::array<RelaxedWord<float>*, 3> points = {pot.min, pot.mid, pot.max};
        for (std::size_t i = 0; i < points.size(); ++i) {
            float value = 0.0f;
            // Each point is taken on its own, so a knob group with only "min" changes that point
            // and keeps the other two.
            if (points[i] && readFloat(*g, POT_POINTS[i], value)) *points[i] = value;
        }
    }
}

}  // namespace

bool writeCalFile(const CalibrationData& data, const PanelCalibration& panel,
                  const std::string& systemPath) {
    libconfig::Config doc;
    storage::clearDocument(doc);
    try {
        Setting& root = doc.getRoot();
        // Writes the format's constant, not data.version, so a record loaded from another version
        // is saved as the current one.
        root.add("Version", Setting::TypeInt) = CAL_FILE_VERSION;
        addFloat(root, "kNoiseLevel", data.noiseLevel);
        for (std::size_t v = 0; v < data.voices.size(); ++v) {
            const VoiceCalibration& voice = data.voices[v];
            Setting& g = root.add(voiceName(v), Setting::TypeGroup);
            Setting& dac = g.add("CalDac", Setting::TypeGroup);
            for (std::size_t c = 0; c < CAL_DAC_CHANNELS; ++c)
                dac.add(std::string(CAL_DAC_KEYS[c]), Setting::TypeInt) =
                    static_cast<int>(voice.calDac[c]);
            addLut(g, "vcf1Lut", voice.vcf1Lut);
            addLut(g, "vcf2Lut", voice.vcf2Lut);
            addPulse(g, "osc1Pulse", voice.osc1Pulse);
            addPulse(g, "osc2Pulse", voice.osc2Pulse);
        }
        Setting& panelCal = root.add("panel_cal", Setting::TypeGroup);
        addPots(panelCal, "global_knobs", panel.global);
        addPots(panelCal, "timbral_knobs", panel.timbral);
        Setting& rear = root.add("rear_panel_cal", Setting::TypeGroup);
        for (std::size_t i : cvFileOrder()) {
            Setting& g = rear.add(std::string(CV_CALIBRATION_NAMES[i]), Setting::TypeGroup);
            const CvCalibration& cv = data.cv[i];
            addFloat(g, CV_POINTS[0], cv.low);
            addFloat(g, CV_POINTS[1], cv.centre);
            addFloat(g, CV_POINTS[2], cv.high);
        }
    } catch (const libconfig::ConfigException&) {
        // A tree that could not be built ends here, before storage is asked to write, so the file
        // on disk is not replaced by a partial one.
        return false;
    }
    return storage::writeDocument(doc, systemPath);
}

namespace {

template <class Node>
void readCalRoot(CalibrationData& data, const PanelCalibration& panel, const Node& root) {
    int version = 0;
    // The number is only recorded. Reading continues the same way whatever version it shows.
    if (readInt(root, "Version", version)) data.version = version;
    readFloat(root, "kNoiseLevel", data.noiseLevel);
    // After a malformed table the later voices keep all their values, filter tables included, but
    // the pot and rear-panel groups below are still read.
    for (std::size_t v = 0; v < data.voices.size(); ++v)
        if (!readVoice(root, v, data.voices[v])) break;
    if (const Node* panelCal = child(root, "panel_cal", Setting::TypeGroup)) {
        readPots(*panelCal, "global_knobs", panel.global);
        readPots(*panelCal, "timbral_knobs", panel.timbral);
    }
    if (const Node* rear = child(root, "rear_panel_cal", Setting::TypeGroup)) {
        for (std::size_t i : cvFileOrder()) {
            const Node* g =
                child(*rear, std::string(CV_CALIBRATION_NAMES[i]).c_str(), Setting::TypeGroup);
            if (!g) continue;
            CvCalibration& cv = data.cv[i];
            readFloat(*g, CV_POINTS[0], cv.low);
            readFloat(*g, CV_POINTS[1], cv.centre);
            readFloat(*g, CV_POINTS[2], cv.high);
        }
    }
}

// A failed read or parse leaves the document empty.
void readCalDocument(CalibrationData& data, const PanelCalibration& panel,
                     const storage::LoadedDocument& doc) {
    // Values are stored as they are read, so those taken before an exception stay in the records;
    // there is no rollback.
    try {
        if (doc.isFlat) {
            readCalRoot(data, panel, doc.flat.root());
        } else {
            readCalRoot(data, panel, doc.full.getRoot());
        }
    } catch (const libconfig::ConfigException&) {
    }
}

}  // namespace

void readCalFile(CalibrationData& data, const PanelCalibration& panel,
                 const std::string& systemPath) {
    storage::LoadedDocument doc;
    // The file as written is some 1.8 MB: one the fast reader declines (edited by hand) still
    // goes to the general parser, within its budget.
    // No file is the factory state and logs nothing. A file of no settings (empty or blank)
    // reads as no file, but is refused with its line.
    const bool read = storage::readLoadedDocument(doc, systemPath, storage::MAX_DOCUMENT_BYTES,
                                                  storage::MAX_DOCUMENT_BYTES);
    // Tested only after a successful read, so that a reason already set by a failed read is not
    // overwritten.
    if (read && !storage::holdsSettings(doc)) doc.refusal = storage::NO_SETTINGS;
    if (!doc.refusal.empty()) platform::logRefusedFile(systemPath, doc.refusal);
    // Called even when nothing was read: walking the empty document is what gives the filter
    // tables their default curve.
    readCalDocument(data, panel, doc);
}

// The parse result and any refusal are not reported; text that fails to parse acts as an empty
// document.
void readCalText(CalibrationData& data, const PanelCalibration& panel, std::string_view text) {
    storage::LoadedDocument doc;
    storage::parseLoadedDocument(doc, text);
    readCalDocument(data, panel, doc);
}

// Channel c goes to register VOICE_DAC_FIRST_REGISTER + c. A failed write is counted and the loop
// goes on, so one absent device does not keep the other voices from getting their trims. It takes
// no lock itself.
int writeTrimDacs(const CalibrationData& data) {
    int failed = 0;
    for (std::size_t v = 0; v < data.voices.size(); ++v)
        for (std::size_t c = 0; c < CAL_DAC_CHANNELS; ++c)
            if (writeVoiceDac(static_cast<int>(v), VOICE_DAC_FIRST_REGISTER + static_cast<int>(c),
                              data.voices[v].calDac[c]) != 0)
                ++failed;
    return failed;
}

}  // namespace calibration
