// Owner of the user settings record: loads it at start-up, pushes it into the elements and
// writes it back to the data partition.
#pragma once

#include <functional>

#include "storage/UserSettings.h"

class PanelState;

namespace storage {

class PatchManager;

class UserSettingsManager {
  public:
    // selectSequence(bank, sequence) asks the sequencer to select a sequence (no patch lock).
    UserSettingsManager(PanelState& panel, PatchManager& patches,
                        std::function<void(int, int)> selectSequence);
    virtual ~UserSettingsManager();

    // Reads, migrates and applies the file (start-up).
    void load();
    // Pushes the record into the elements; at start-up also restores the selection.
    void apply(bool startup);
    // Defaults with the selection kept, applied, written; then the screens refresh.
    void resetToDefaults();
    // A settings message of the engine: stores it; the caller then requests a write.
    bool storeMessage(std::uint32_t id, std::uint32_t value);
    // The save timer: the selected patch and sequence go into the record, and the record into
    // the file when it changed.
    bool saveSelection(int patchBank, int patch, int sequenceBank, int sequence);
    // A write request: the record goes into the file only when it differs from the one last
    // loaded or written. The start-up's echo of the loaded settings then writes nothing, and
    // defaults that replaced a missing or unreadable file are written only once something
    // changes. True when the file holds the record.
    bool saveIfChanged();
    // Writes the 60 bytes through a temporary file; false (record kept) when that failed.
    bool writeFile();

    UserSettings settings_;
    // The record as last loaded (after migration) or written.
    UserSettings saved_;
    // Called after a reset so the screens show the new values.
    std::function<void()> refreshScreens_ = [] {};

  private:
    void applyField(const SettingField& field);

    PanelState& panel_;
    PatchManager& patches_;
    std::function<void(int, int)> selectSequence_;
};

}  // namespace storage
