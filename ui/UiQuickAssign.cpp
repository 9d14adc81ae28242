// Quick assign: a source offered by an assign button opens the assign screen and puts the
// source into a free slot of the edited timbre(s); on the mod-map page, touching a control
// makes it the selected slot's destination.
#include <array>

#include "elements/BaseElement.h"
#include "elements/IncDec.h"
#include "elements/PanelState.h"
#include "engine/ModMapRows.h"
#include "engine/PylonSoundengine.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenProgPages.h"
#include "ui/UiScreenSystemScreens.h"

namespace ui {
namespace {

constexpr int MOD_MAP_A_FULL = 865;
constexpr int MOD_MAP_B_FULL = 866;
constexpr int MOD_MAP_BOTH_FULL = 867;
constexpr int VCF_CUTOFF_DEST = 34;
constexpr int VCF_CUTOFFS_LINKED_DEST = 37;
constexpr int DELAY_DEST = 64;
constexpr int DELAY_LINKED_DEST = 65;

int fullText(int timbre) {
    return timbre == 0 ? MOD_MAP_A_FULL : MOD_MAP_B_FULL;
}

// A per-voice source (1..10) or one above 34 cannot drive a global destination as it is.
bool sourceNeedsGlobalForm(int source) {
    // So 7 and 40 need it, while 0 and 11 to 34 pass unchanged.
    return (source >= 1 && source <= 10) || source > 34;
}

}  // namespace

// Handles an offered source in one of three ways: a first offer takes a free slot and opens the
// assign screen, a different source replaces the one in that same slot, and the same source again
// drops the assignment. assignButton_ holds the source last offered, 0 for none, and tells the
// cases apart.
void PylonUiMain::serveAssign(int source) {
    if (engine_ == nullptr || panelState_ == nullptr || assignScreen_ == nullptr) return;
    if (engine_->timbreChangePending_.load() != 0) return;
    // On the mod-map page these two states take the source themselves; in its other states the
    // offer goes on to the assign screen.
    if (currentScreen() == MOD_MAP_PAGE && modMapPage_ != nullptr) {
        const ProgModMapMode state = modMapPage_->currentIndex();
        if (state == ProgModMapMode::QuickAssignSource ||
            state == ProgModMapMode::QuickAssignController) {
            modMapPage_->currentState()->onSourceOffered(source);
            return;
        }
    }
    ModMapPool& modMap = engine_->modulation_.modMap_;
    const bool linked = panelState_->linkedEdit_.load();
    const int shown = panelState_->displayTimbre_.load() == 1 ? 1 : 0;
    const int previous = assignScreen_->assignButton_;

    if (source == previous) {  // offered again: the assignment is dropped
        panelState_->turnOffButtonLight(previous);
        assignScreen_->assignButton_ = 0;
        // 2 stands for both timbres here, otherwise it is the index of the shown one.
        modMap.clearPendingAssign(linked ? 2 : shown);
        requests_.returnToPreviousRequest_.raise();
        return;
    }
    std::array<int, 2> freeSlot{-1, -1};
    if (previous == 0) {
        // Free slots are looked up only on a first offer and before anything changes, so a refusal
        // leaves the lights and the maps as they were. With timbre 0 shown and linked edit on,
        // {-1, 3} is refused, while {3, -1} goes on for timbre 0 alone.
        freeSlot = {modMap.firstFreeSlot(0), modMap.firstFreeSlot(1)};
        if (linked && freeSlot[0] < 0 && freeSlot[1] < 0) {
            showPopup(MOD_MAP_BOTH_FULL);
            return;
        }
        if (freeSlot[static_cast<std::size_t>(shown)] < 0) {
            showPopup(fullText(shown));
            return;
        }
        showScreen(ASSIGN_SCREEN);
        const int other = 1 - shown;
        if (linked && freeSlot[static_cast<std::size_t>(other)] < 0) showPopup(fullText(other));
    }
    panelState_->turnOffButtonLight(previous);
    assignScreen_->assignButton_ = source;
    if (GlobalPanelToggle* button = panelState_->assignButtonFor(source)) button->ledLevel_ = 127;

    for (int timbre : {0, 1}) {
        if (!linked && timbre != shown) continue;
        ModMapSlotTable& table = modMap.slotTable(timbre);
        int slot = table.quickAssignSlot_.load();
        // A full timbre gets -1 stored as well, so a later change of source skips it too. With a
        // previous source the stored slot is used again.
        if (previous == 0) {
            slot = freeSlot[static_cast<std::size_t>(timbre)];
            modMap.setQuickAssignSlot(timbre, slot);
        }
        if (slot < 0 || slot >= MOD_MAP_SLOTS) continue;  // this timbre's map is full
        VirtualIncDec& element = panelState_->modMapSource[static_cast<std::size_t>(slot)];
        // setIndex marks the timbre changed, announces it and sets the position value.
        if (source < element.count_ && source != element.index(timbre)) {
            element.setIndex(timbre, source);
        }
    }
}

// Works on the slot selected on the mod-map page, and only in that page's destination state. The
// shown timbre's entries decide what happens; with linked edit the result is written to both
// timbres.
void PylonUiMain::quickAssignDestination(BaseElement* e) {
    if (modMapPage_ == nullptr || panelState_ == nullptr || engine_ == nullptr) return;
    if (modMapPage_->currentIndex() != ProgModMapMode::QuickAssignDestination) return;
    if (e->changeOrigin_ == ORIGIN_MIDI) return;
    const auto code = panelState_->quickAssignDestinations_.find(e);
    if (code == panelState_->quickAssignDestinations_.end()) return;
    const int slot = modMapPage_->currentSlot_.load();
    if (slot < 0 || slot >= MOD_MAP_SLOTS) return;
    const bool linked = panelState_->linkedEdit_.load();
    const int shown = panelState_->displayTimbre_.load() == 1 ? 1 : 0;

    int dest = code->second;
    // A linked control stands for its linked destination, so the code is exchanged before it is
    // compared or stored: 34 becomes 37 here, and 64 becomes 65 below.
    if (dest == VCF_CUTOFF_DEST && panelState_->filtersLinkCutoffs.state(shown) != 0)
        dest = VCF_CUTOFFS_LINKED_DEST;
    if (dest == DELAY_DEST && panelState_->delayLink.state_ != 0) dest = DELAY_LINKED_DEST;

    VirtualIncDec& destElement = panelState_->modMapDest[static_cast<std::size_t>(slot)];
    const int current = destElement.index(shown);
    auto& groups = engine_->voices_;
    if (linked) {
        if (dest != current) {
            groups.group(0).restoreModDestination(current);
            groups.group(1).restoreModDestination(current);
        }
        // Written even when dest equals current, which was read from the shown timbre only; the
        // other timbre may hold something else.
        destElement.setIndexBoth(dest);
    } else {
        if (dest == current) return;
        groups.group(shown).restoreModDestination(current);
        destElement.setIndex(shown, dest);
    }

    if (!modMapDestIsGlobal(dest)) return;
    VirtualIncDec& sourceElement = panelState_->modMapSource[static_cast<std::size_t>(slot)];
    const int source = sourceElement.index(shown);
    if (!sourceNeedsGlobalForm(source)) return;
    // Reached only for a global destination with a source of 1 to 10 or above 34, which is swapped
    // for its global form; source 20 has already returned above.
    const int global = modMapGlobalSource(source);
    if (linked)
        sourceElement.setIndexBoth(global);
    else
        sourceElement.setIndex(shown, global);
}

}  // namespace ui
