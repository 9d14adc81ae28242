// The user settings record: 60 little-endian bytes of global preferences and the selection.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace storage {

inline constexpr std::size_t USER_SETTINGS_SIZE = 60;
inline constexpr std::uint32_t USER_SETTINGS_VERSION = 9;
inline constexpr const char* USER_SETTINGS_FILE = "/mnt/nv_data/user_settings.dat";

// Offsets of the four selection bytes.
inline constexpr std::size_t SELECTED_PATCH_BANK = 39;
inline constexpr std::size_t SELECTED_PATCH = 40;
inline constexpr std::size_t SELECTED_SEQ_BANK = 41;
inline constexpr std::size_t SELECTED_SEQ = 42;

enum class SettingKind { Selector, Toggle, Integer, Float };

// One stored setting: its offset, the element (by catalogue name) and its message id.
struct SettingField {
    std::size_t offset;
    SettingKind kind;
    const char* element;
    int messageId;
};

// Every stored setting, in the order apply pushes them into the elements.
std::span<const SettingField> settingFields();

struct UserSettings {
    std::array<std::uint8_t, USER_SETTINGS_SIZE> bytes{};

    void setDefaults();
    std::uint32_t version() const;
    void setVersion(std::uint32_t version);
    float floatAt(std::size_t offset) const;
    void setFloat(std::size_t offset, float value);
};

// Why the bytes of a settings file are no record this system reads (empty, over 60 bytes, of
// version 0, 1 or above 9, a version 9 record shorter than 60 bytes); empty when they are one.
// An older record may be shorter: it keeps the defaults for the bytes it lacks. fileSize, the
// size the file was found to have where only its first bytes were read, names a longer file.
std::string userSettingsRefusal(std::span<const std::uint8_t> file, std::size_t fileSize = 0);

// The record a file gives: the defaults overlaid with the file (a missing or refused file
// gives the defaults; why receives the refusal, empty for a record read or no file),
// migrated to version 9, the selection bytes limited to 0..15 and non-finite floats back at
// their defaults.
UserSettings readUserSettings(std::span<const std::uint8_t> file, bool opened,
                              std::string* why = nullptr, std::size_t fileSize = 0);

// Stores a settings message (id 0..40) into the record: the low byte, or for the three float
// ids the whole value as a float. Other ids store nothing. Always asks for a write.
bool storeSettingsMessage(UserSettings& settings, std::uint32_t id, std::uint32_t value);

}  // namespace storage
