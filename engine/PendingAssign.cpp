// The end of a pending quick assignment, asked for by the user interface's assign screen.
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"

void PylonSoundengine::clearPendingAssign() {
    const bool linked = panelState_.linkedEdit_.load();
    const int shown = panelState_.displayTimbre_.load();
    for (int timbre : {0, 1}) {
        if (!linked && shown != timbre) continue;
        ModMapSlotTable& table = modulation_.modMap_.slotTable(timbre);
        const int slot = table.quickAssignSlot_.load();
        if (slot < 0 || slot >= MOD_MAP_SLOTS) continue;
        modulation_.modMap_.setQuickAssignSlot(timbre, -1);
        voices_.group(timbre).restoreModDestination(
            panelState_.modMapDest[static_cast<std::size_t>(slot)].index(timbre));
    }
}
