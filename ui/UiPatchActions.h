// What several program screens do with the patch store: store a sound under a name, make a
// slot the current patch, end a compare, and find out whether the sound is edited.
#pragma once

#include <string>

class PanelState;

namespace ui {

class PylonUiMain;
class UiScreenProgBank;

// "FAILURE": shown in a screen's message box when a card operation did not complete.
inline constexpr int FAILURE_TEXT = 1035;

enum class PatchSaveResult { Saved, NameRefused, DiskFailed };

// Names (bank, patch) and stores the sound there, slot and file. While a compare runs the
// parked edit is what is stored, not the stored patch being listened to. A name that is empty
// after the library's cleaning (blanks only) is refused and nothing changes.
PatchSaveResult savePatchAs(PylonUiMain& ui, int bank, int patch, const std::string& name);

// Renames the current patch and its file. A patch without a file gets one, written from its
// own stored values under the new name. A blank name is refused and nothing changes.
PatchSaveResult renameCurrentPatch(PylonUiMain& ui, const std::string& name);

// The slot left gets its stored name back, (bank, patch) becomes the current patch (0, 0 when
// out of range) and is recalled into both timbres with the edited marks cleared; the bank
// page follows and a compare ends.
void makeCurrentAfterStore(PylonUiMain& ui, UiScreenProgBank* bankPage, int bank, int patch);

// The bank page selects the bank and, while it is the mode page, returns to its first state.
void followBank(UiScreenProgBank* bankPage, int bank);

// PANEL COMPARE off (announced only when it was on), its float value 0 in either case.
void switchCompareOff(PanelState* panel);

// Compare off: the flag and the PANEL COMPARE toggle.
void endCompare(PylonUiMain& ui);

// Compare on the sequence and step pages: the sequencer's compare flag follows the button.
void holdSequenceCompare(PylonUiMain& ui, bool pressed);

// A compare held on the sequence or step page ends when a patch-side page is entered: the
// sequencer's compare flag and the PANEL COMPARE toggle.
void endSequenceCompare(PylonUiMain& ui);

// A page entered while compare is held ends it: PANEL COMPARE off and the parked edit back in
// both timbres, as a release would.
void endCompareKeepingEdit(PylonUiMain& ui);

// Compare held: the edit is parked in the compare slot and the stored patch recalled; on
// release the parked edit comes back. A second press while comparing does nothing.
void comparePatch(PylonUiMain& ui, bool pressed);

// Whether any element a patch stores carries the edited mark.
bool patchEdited(const PanelState& panel);

}  // namespace ui
