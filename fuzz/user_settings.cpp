// Fuzzes the user settings reader: any bytes as the settings file, read, migrated and pushed
// into the elements.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "dsp/LookupTables.h"
#include "elements/PanelState.h"
#include "storage/PatchManager.h"
#include "storage/UserSettingsManager.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

storage::UserSettingsManager& manager() {
    static storage::UserSettingsManager* m = [] {
        buildLookupTables();
        auto* panel = new PanelState();
        panel->changedElementCallback_ = [](BaseElement*) {};
        auto* patches = new storage::PatchManager(*panel);
        return new storage::UserSettingsManager(*panel, *patches, [](int bank, int seq) {
            check(bank >= 0 && bank < 16 && seq >= 0 && seq < 16);
        });
    }();
    return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte says whether the file opened at all.
    if (size == 0) return 0;
    const storage::UserSettings s =
        storage::readUserSettings(std::span(data + 1, size - 1), data[0] & 1);
    check(s.version() == storage::USER_SETTINGS_VERSION);
    for (std::size_t i = storage::SELECTED_PATCH_BANK; i <= storage::SELECTED_SEQ; ++i) {
        check(s.bytes[i] < 16);
    }
    for (std::size_t offset : {20u, 28u, 48u}) check(std::isfinite(s.floatAt(offset)));
    storage::UserSettingsManager& m = manager();
    m.settings_ = s;
    m.apply(true);
    return 0;
}
