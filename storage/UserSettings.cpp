/*
 * Keeps the user settings as a fixed byte record and turns a settings file of any supported
 * version into a current one. Reading starts from the defaults, lays the file's bytes over them,
 * migrates by version and then repairs selection bytes and floats. Messages that arrive later
 * change single fields, found by message id in the same table that lists the stored settings.
 * Numbers wider than a byte go through the little-endian accessors.
 */
#include "storage/UserSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace storage {
namespace {

using K = SettingKind;

// Order of UserSettingsManager::apply; the selection and "SHOW PARAM CHANGES" (16) follow.
constexpr SettingField FIELDS[] = {
    {4, K::Selector, "keyboardMidiOutChannel", 0},
    {5, K::Selector, "lhcMidiOutChannel", 1},
    {6, K::Toggle, "midiMultiMode", 2},
    {7, K::Selector, "midiInChannel", 3},
    {8, K::Selector, "multiInBChannel", 4},
    {53, K::Selector, "seqProgramChangeChannel", 5},
    {9, K::Toggle, "localKeyboard", 6},
    {10, K::Toggle, "localLhc", 7},
    {11, K::Toggle, "sendCc", 8},
    {12, K::Toggle, "receiveCc", 9},
    {54, K::Toggle, "sendProgramChange", 10},
    {55, K::Toggle, "receiveProgramChange", 11},
    {13, K::Selector, "clockSource", 12},
    {14, K::Toggle, "arpStartStopIn", 13},
    {15, K::Toggle, "seqStartStopIn", 14},
    {17, K::Selector, "sustainInPolarity", 16},
    {18, K::Selector, "clockOutSource", 17},
    {19, K::Selector, "intClockDiv", 18},
    {20, K::Float, "paramChangeTime", 19},
    {24, K::Selector, "knobMode", 20},
    {25, K::Selector, "seqRecTimeQuant", 21},
    {26, K::Toggle, "seqGateLengthRec", 22},
    {28, K::Float, "seqDefaultGate", 23},
    {32, K::Integer, "seqDefaultVelocity", 24},
    {33, K::Toggle, "seqRecPitchQuant", 25},
    {34, K::Toggle, "seqTranspose", 26},
    {35, K::Toggle, "seqResetOnStop", 27},
    {36, K::Selector, "seqAdvQuant", 28},
    {37, K::Selector, "seqChainDirection", 29},
    {38, K::Toggle, "seqLiveRecMode", 30},
    {43, K::Toggle, "seqChange", 33},
    {44, K::Selector, "chordKeyMap", 34},
    {56, K::Selector, "aftertouchSensitivity", 35},
    {45, K::Selector, "clockInPpqn", 36},
    {46, K::Toggle, "midiStartStopOut", 37},
    {47, K::Selector, "midiClockOut", 38},
    {48, K::Float, "globalTune", 39},
    {52, K::Toggle, "clockInMode", 40},
    {16, K::Toggle, "showParamChanges", 15},
};

// The version here is already 9, so a record left at its defaults meets no migration row. Floats
// are written low byte first: 00 00 00 3f is 0x3f000000, which is 0.5.
constexpr std::array<std::uint8_t, USER_SETTINGS_SIZE> DEFAULTS = {
    0x09, 0,    0,    0,                                                     // version
    0x00, 0x01, 0x00, 0x10, 0x10, 0x01, 0x01, 0x01, 0x01, 0x04, 0x00, 0x00,  // 4..15
    0x00, 0x00, 0x00, 0x00,                                                  // 16..19
    0x00, 0x00, 0x00, 0x40,                                                  // 20: 2.0
    0x00, 0x00, 0x01, 0x00,                                                  // 24..27
    0x00, 0x00, 0x00, 0x3f,                                                  // 28: 0.5
    0x64, 0x00, 0x00, 0x01,                                                  // 32..35
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,                 // 36..45
    0x01, 0x02,                                                              // 46, 47
    0x00, 0x00, 0x00, 0x00,                                                  // 48: 0.0
    0x00, 0x0f, 0x01, 0x01,                                                  // 52..55
    0x00, 0x00, 0x00, 0x00,                                                  // 56..59
};

// Migration from the version a file was written with; a row applies to versions up to its
// limit, and every later row follows.
struct Migration {
    // Inclusive, and compared with the version the file carried, which stays unchanged while the
    // rows run.
    std::uint32_t maxVersion;
    void (*apply)(UserSettings& s);
};

// A version 5 record runs the rows for 6, 7 and 8; a version 2 record runs them all. The fixed
// values are needed even though most equal the defaults, because an old file may be long enough to
// have overwritten those offsets. The row for 6 changes byte 13 only if it is 4, which is also the
// default that a shorter old file leaves there.
constexpr Migration MIGRATIONS[] = {
    {2,
     [](UserSettings& s) {
         s.bytes[17] = 0;
         s.bytes[18] = 0;
         s.bytes[19] = 0;
     }},
    {4,
     [](UserSettings& s) {
         s.bytes[25] = 0;
         s.bytes[26] = 1;
         s.setFloat(28, 0.5f);
         s.bytes[32] = 100;
         s.bytes[33] = 0;
         s.bytes[34] = 0;
         s.bytes[35] = 1;
         s.bytes[36] = 0;
         s.bytes[37] = 0;
         s.bytes[38] = 0;
     }},
    {6, [](UserSettings& s) { s.bytes[13] = s.bytes[13] == 4 ? 0 : s.bytes[13]; }},
    {7, [](UserSettings& s) { s.setFloat(48, 0.0f); }},
    {8,
     [](UserSettings& s) {
         s.bytes[53] = 15;
         s.bytes[54] = 1;
         s.bytes[55] = 1;
         s.bytes[56] = 0;
     }},
};

}  // namespace

// The span views a constant table that lasts as long as the program, so callers may keep it.
std::span<const SettingField> settingFields() {
    return FIELDS;
}

// Replaces the whole record, version and selection bytes included.
void UserSettings::setDefaults() {
    bytes = DEFAULTS;
}

// Built by shifts, so the result does not depend on the byte order of the machine. The casts come
// before the shifts because a plain byte would be promoted to a signed int.
std::uint32_t UserSettings::version() const {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void UserSettings::setVersion(std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Gathers the bits low byte first and copies them into a float, which avoids an unaligned or
// wrongly typed read of the array. The offset is not checked and must leave room for four bytes.
float UserSettings::floatAt(std::size_t offset) const {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The inverse of floatAt, with the same demand on the offset.
void UserSettings::setFloat(std::size_t offset, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::string userSettingsRefusal(std::span<const std::uint8_t> file, std::size_t fileSize) {
    const std::string size = std::to_string(file.size()) + " bytes";
    if (file.empty()) return "empty";
    if (file.size() > USER_SETTINGS_SIZE) {
        // The larger size is reported because the caller may pass only the start of a long file:
        // 61 bytes read from a file of 200 are reported as 200.
        return "too large (" + std::to_string(std::max(file.size(), fileSize)) +
               " bytes, at most " + std::to_string(USER_SETTINGS_SIZE) + ")";
    }
    // The version takes the first four bytes, so anything shorter cannot be judged further.
    if (file.size() < 4) return "truncated (" + size + ")";
    UserSettings s;
    std::copy_n(file.begin(), 4, s.bytes.begin());
    const std::uint32_t version = s.version();
    if (version > USER_SETTINGS_VERSION || version < 2) {
        return "of version " + std::to_string(version) + ", which this system does not read";
    }
    // Only an older record may be shorter: the current one is written whole.
    if (version == USER_SETTINGS_VERSION && file.size() < USER_SETTINGS_SIZE) {
        return "truncated (" + size + ", a version " + std::to_string(version) + " record has " +
               std::to_string(USER_SETTINGS_SIZE) + ")";
    }
    return {};
}

// The steps depend on their order: the defaults must lie beneath the file, the migrations need the
// file's version, and the repairs come last so that they see the final bytes.
UserSettings readUserSettings(std::span<const std::uint8_t> file, bool opened, std::string* why,
                              std::size_t fileSize) {
    UserSettings s;
    s.setDefaults();
    std::string refusal = opened ? userSettingsRefusal(file, fileSize) : std::string();
    if (opened && refusal.empty()) {
        // A version 5 file of 40 bytes replaces bytes 0..39, its version among them, and leaves
        // the defaults in 40..59.
        std::copy_n(file.begin(), std::min(file.size(), USER_SETTINGS_SIZE), s.bytes.begin());
    }
    if (why) *why = std::move(refusal);
    for (const Migration& m : MIGRATIONS) {
        if (s.version() <= m.maxVersion) m.apply(s);
    }
    // Set only after the loop; any earlier, the migration rows would no longer match.
    s.setVersion(USER_SETTINGS_VERSION);
    for (std::size_t i : {SELECTED_PATCH_BANK, SELECTED_PATCH, SELECTED_SEQ_BANK, SELECTED_SEQ}) {
        // An invalid selection goes back to the first entry, not to the nearest valid one: 16
        // becomes 0.
        if (s.bytes[i] > 15) s.bytes[i] = 0;
    }
    // A float the file got wrong must never reach an element as NaN or infinity.
    UserSettings defaults;
    defaults.setDefaults();
    for (std::size_t offset : {20u, 28u, 48u}) {
        // Each float is replaced on its own, so one bad value leaves the other two as read.
        if (!std::isfinite(s.floatAt(offset))) s.setFloat(offset, defaults.floatAt(offset));
    }
    return s;
}

// Looks the id up instead of using it as an index, because ids and table positions differ: id 15
// is in the last row.
bool storeSettingsMessage(UserSettings& settings, std::uint32_t id, std::uint32_t value) {
    for (const SettingField& f : FIELDS) {
        if (static_cast<std::uint32_t>(f.messageId) != id) continue;
        if (f.kind == SettingKind::Float) {
            float v;
            // The value carries the bits of the float, not a number to convert: 0x3f800000 is
            // stored as 1.0.
            std::memcpy(&v, &value, sizeof v);
            settings.setFloat(f.offset, v);
        } else {
            settings.bytes[f.offset] = static_cast<std::uint8_t>(value & 0xFF);
        }
        break;
    }
    return true;
}

}  // namespace storage
