// The screen table: the class each screen id is built as, the set-up init gives the screens
// without a constructor of their own, the references between screens, the MORE-button pages'
// titles and section elements, and the mode table.
#include <array>
#include <memory>

#include "elements/PanelState.h"
#include "ui/PylonUiMain.h"
#include "ui/UiMorePageRows.h"
#include "ui/UiScreenConfirmClearKeyMap.h"
#include "ui/UiScreenConfirmInitModMap.h"
#include "ui/UiScreenConfirms.h"
#include "ui/UiScreenEditName.h"
#include "ui/UiScreenMorePages.h"
#include "ui/UiScreenProgPages.h"
#include "ui/UiScreenSeqScreens.h"
#include "ui/UiScreenSystemScreens.h"

namespace ui {
namespace {

using Args = ui_screen_construction_args_t;
using Button = GlobalPanelToggle PanelState::*;

// These four are text ids for makeSoftButton, not screen ids. Some of the numbers recur below as
// screens: 43, 50 and 58 are also cases in makeScreen, with no connection between the two uses.
constexpr int G_MOD_EDIT = 43;
constexpr int MIDI_PANIC = 969;
constexpr int CONFIRM = 58;
constexpr int CANCEL = 50;

// A MORE-button page: its title, the panel element of its MORE button, and soft button 0.
struct MorePage {
    // Index of the page's slot in screens_ and the key morePage searches for.
    int id;
    // Text id that makeScreen hands to the page's constructor through make.
    int titleText;
    // A pointer to member, so the table needs no PanelState to exist; handSectionElements applies
    // it to the real panel once the screens are built.
    Button moreButton;
    int softButton0Text;  // 0: none
    // Read only when softButton0Text is not 0, because setUpScreen must have made the button
    // before it presses it.
    bool softButton0Pressed;
    // Builds the page and passes ownership to the caller; each row points at its own instance of
    // makePage.
    std::unique_ptr<UiScreenBase> (*make)(const Args&, int title);
};

// Gives every page class the same plain function signature, so that a table row can hold its
// constructor as a pointer. Page must derive from UiScreenBase and take the arguments and a title.
template <class Page>
std::unique_ptr<UiScreenBase> makePage(const Args& args, int title) {
    return std::make_unique<Page>(args, title);
}

// A new page needs a row here and a matching array size. Too many rows for the size do not
// compile, but too few leave trailing entries with id 0 and a null make, which handSectionElements
// would still walk over. Rows are found by id and not by position, since the ids jump from 24 to
// 57 and 59.
const std::array<MorePage, 25> MORE_PAGES = {{
    {2, 72, &PanelState::lfo1MoreButton, G_MOD_EDIT, false, makePage<UiScreenLfo1More>},
    {3, 73, &PanelState::lfo2MoreButton, G_MOD_EDIT, false, makePage<UiScreenLfo2More>},
    {4, 74, &PanelState::pitchLfoMoreButton, 0, false, makePage<UiScreenPitchLfoMore>},
    {5, 76, &PanelState::modOscMoreButton, 0, false, makePage<UiScreenModOscMore>},
    {6, 97, &PanelState::osc1MoreButton, 0, false, makePage<UiScreenOsc1More>},
    {7, 98, &PanelState::osc2MoreButton, 0, false, makePage<UiScreenOsc2More>},
    {8, 78, &PanelState::assignMoreButton, G_MOD_EDIT, false, makePage<UiScreenAssignMore>},
    {9, 80, &PanelState::clockMoreButton, 0, false, makePage<UiScreenClockMore>},
    {10, 81, &PanelState::mixerMoreButton, 0, false, makePage<UiScreenMixerMore>},
    {11, 92, &PanelState::arpMoreButton, 0, false, makePage<UiScreenArpMore>},
    {12, 93, &PanelState::seqMoreButton, 0, false, makePage<UiScreenSeqMore>},
    {13, 82, &PanelState::filtersMoreButton, 0, false, makePage<UiScreenFiltersMore>},
    {14, 88, &PanelState::filterEgMoreButton, G_MOD_EDIT, false, makePage<UiScreenVcfEgMore>},
    {15, 87, &PanelState::ampEgMoreButton, G_MOD_EDIT, false, makePage<UiScreenVcaEgMore>},
    {16, 83, &PanelState::voiceControlMoreButton, 0, false, makePage<UiScreenVoiceControlMore>},
    {17, 85, &PanelState::chordMoreButton, 0, false, makePage<UiScreenChordMore>},
    {18, 86, &PanelState::vcaMoreButton, 0, false, makePage<UiScreenVcaMore>},
    {19, 96, &PanelState::delayMoreButton, 0, false, makePage<UiScreenDelayMore>},
    {20, 99, &PanelState::outputMoreButton, 0, false, makePage<UiScreenOutputMore>},
    // The global pages share the MORE button of the timbre page they replace.
    {21, 100, &PanelState::lfo1MoreButton, G_MOD_EDIT, true, makePage<UiScreenGlobalLfo1More>},
    {22, 101, &PanelState::lfo2MoreButton, G_MOD_EDIT, true, makePage<UiScreenGlobalLfo2More>},
    {23, 102, &PanelState::filterEgMoreButton, G_MOD_EDIT, true, makePage<UiScreenGlobalEg1More>},
    {24, 103, &PanelState::ampEgMoreButton, G_MOD_EDIT, true, makePage<UiScreenGlobalEg2More>},
    {57, 317, &PanelState::midiButton, MIDI_PANIC, false, makePage<UiScreenMidi>},
    {59, 318, &PanelState::cvButton, 0, false, makePage<UiScreenCv>},
}};

// The menu and tuning-menu pages are MORE-style pages too.
constexpr std::array<std::pair<int, Button>, 2> MENU_BUTTONS = {{
    {60, &PanelState::menuButton},
    {61, &PanelState::tuningButton},
}};

// Linear search; null means the id is not a MORE page, and the callers rely on that to go on to
// their other cases. For example, 59 finds the last row, while 25 gives null and is built by the
// switch in makeScreen.
const MorePage* morePage(int id) {
    for (const MorePage& page : MORE_PAGES) {
        if (page.id == id) return &page;
    }
    return nullptr;
}

// Soft-button texts of the screens init sets up itself: {id, {text of buttons 0..3}}.
struct SoftButtons {
    // Compared with the screen being set up; an id without an entry gets no buttons from this
    // table.
    int id;
    std::array<int, 4> texts;  // 0: no button
};
// The position in texts is the button number, so 43 gets button 0 with text 58 and button 3 with
// text 50, and 52 gets button 3 alone.
constexpr std::array<SoftButtons, 3> INIT_SOFT_BUTTONS = {{
    {43, {CONFIRM, 0, 0, CANCEL}},  // init of a More page
    {46, {CONFIRM, 0, 0, CANCEL}},  // init of a sequence bank
    {52, {0, 0, 0, 41}},            // "EXIT"
}};

// Unchecked downcast: T must be the class makeScreen builds for that id, or a base of it. A slot
// that is still empty yields null, so the caller must know that the screen has been built before
// it dereferences the result. Ownership stays with the unique_ptr.
template <class T>
T* as(const std::unique_ptr<UiScreenBase>& screen) {
    return static_cast<T*>(screen.get());
}

}  // namespace

// Creates the screen for an id but does not store it; installScreen does that. The MORE table is
// asked first, so an id listed there never reaches the switch. Some constructors take a reference
// to another screen, which makes the construction order part of this function's contract: 65 must
// be in screens_ before 25 to 28, and 35 before 29, 30 and 36.
std::unique_ptr<UiScreenBase> PylonUiMain::makeScreen(int id, const Args& args) {
    if (const MorePage* page = morePage(id)) return page->make(args, page->titleText);
    auto& s = screens_;
    switch (id) {
        case 1:
            return std::make_unique<UiScreenValue>(args);
        case 25:
            // Dereferences slot 65 right away, so building 25 before 65 would bind a reference
            // through a null pointer. The same holds for the next three cases.
            return std::make_unique<UiScreenProgBank>(args, *as<UiScreenProgSavePatch>(s[65]));
        case 26:
            return std::make_unique<UiScreenProgPatch>(args, *as<UiScreenProgSavePatch>(s[65]));
        case 27:
            return std::make_unique<UiScreenProgModMap>(args, *as<UiScreenProgSavePatch>(s[65]));
        case 28:
            return std::make_unique<UiScreenProgArp>(args, *as<UiScreenProgSavePatch>(s[65]));
        case 29:
            // Slot 35 must be filled by now, as it must for 30 and 36.
            return std::make_unique<UiScreenProgSeq>(args, *as<UiScreenProgSaveSeq>(s[35]));
        case 30:
            return std::make_unique<UiScreenProgStep>(args, *as<UiScreenProgSaveSeq>(s[35]));
        case 31:
            return std::make_unique<UiScreenManualCal>(args);
        case 32:
            return std::make_unique<UiScreenPanelCal>(args);
        case 33:
            return std::make_unique<UiScreenProgOrganizeSeq>(args);
        case 34:
            return std::make_unique<UiScreenProgCopySeq>(args);
        case 35:
            return std::make_unique<UiScreenProgSaveSeq>(args);
        case 36:
            return std::make_unique<UiScreenProgSeqBank>(args, *as<UiScreenProgSaveSeq>(s[35]));
        case 37:
            return std::make_unique<UiScreenProgOrganizeSeqBank>(args);
        case 38:
            return std::make_unique<UiScreenProgPanelUpdate>(args);
        case 39:
            return std::make_unique<UiScreenConfirmClearKeyMap>(args);
        case 40:
            return std::make_unique<UiScreenConfirmInitPatch>(args);
        case 41:
            return std::make_unique<UiScreenConfirmInitBank>(args);
        case 42:
            return std::make_unique<UiScreenConfirmInitModMap>(args);
        case 43:
            return std::make_unique<UiScreenConfirmInitMore>(args);
        case 44:
            return std::make_unique<UiScreenConfirmInitSeq>(args);
        case 45:
            return std::make_unique<UiScreenConfirmSeqPatchLock>(args);
        case 46:
            return std::make_unique<UiScreenConfirmInitSeqBank>(args);
        case 47:
            return std::make_unique<UiScreenConfirmTuning>(args);
        case 48:
            return std::make_unique<UiScreenConfirmAutocal>(args);
        case 49:
            return std::make_unique<UiScreenConfirmTuneAndCal>(args);
        case 50:
            return std::make_unique<UiScreenSeqProb>(args);
        case 51:
            return std::make_unique<UiScreenSeqSettings>(args);
        case 52:
            return std::make_unique<UiScreenSeqView>(args);
        case 53:
            return std::make_unique<UiScreenSeqGesture>(args);
        case 54:
            return std::make_unique<UiScreenSeqChain>(args);
        case 55:
            return std::make_unique<UiScreenSeqParamRec>(args);
        case 56:
            return std::make_unique<UiScreenAssign>(args);
        case 58:
            return std::make_unique<UiScreenMidiMonitor>(args, midiRouter_);
        case 60:
            return std::make_unique<UiScreenMenu>(args);
        case 61:
            return std::make_unique<UiScreenTuningMenu>(args, calibrator_);
        case 62:
            return std::make_unique<UiScreenEditName>(args);
        case 63:
            return std::make_unique<UiScreenProgOrganizePatch>(args);
        case 64:
            return std::make_unique<UiScreenProgOrganizeBank>(args);
        case 65:
            return std::make_unique<UiScreenProgSavePatch>(args);
        case 66:
            return std::make_unique<UiScreenProgCopyPatch>(args);
        case 67:
            return std::make_unique<UiScreenArrangement>(args);
        case 68:
            return std::make_unique<UiScreenChordLearn>(args);
        case 69:
            return std::make_unique<UiScreenTuning>(args, tuner_);
        case 70:
            return std::make_unique<UiScreenAutoCal>(args, calibrator_);
        case 71:
            return std::make_unique<UiScreenCvCal>(args, calibrator_);
        case 72:
            return std::make_unique<UiScreenClockTest>(args);
        case 73:
            return std::make_unique<UiScreenOledTest>(args);
        case 74:
            return std::make_unique<UiScreenFwUpdate>(args, firmwareUpdate_);
        default:
            // An id without a class of its own still gets a plain base screen, so its slot is not
            // left empty; setUpScreen dereferences the slot without a check.
            return std::make_unique<UiScreenBase>(args);
    }
}

// Works on the installed screen, so it must run after installScreen has filled the slot. The steps
// are independent: a screen can take its soft button from MORE_PAGES, its buttons from
// INIT_SOFT_BUTTONS and its rows from build, or none of these.
void PylonUiMain::setUpScreen(int id) {
    UiScreenBase* s = screens_[id].get();
    if (const MorePage* page = morePage(id); page != nullptr && page->softButton0Text != 0) {
        s->makeSoftButton(0, page->softButton0Text);
        // Set for the global pages 21 to 24 only; their timbre counterparts carry the same button
        // text without the press.
        if (page->softButton0Pressed) s->pressSoftButton0();
    }
    for (const SoftButtons& buttons : INIT_SOFT_BUTTONS) {
        if (buttons.id != id) continue;
        // The button number indexes texts, so SOFT_BUTTON_COUNT must not exceed its four entries.
        for (int i = 0; i < UiScreenBase::SOFT_BUTTON_COUNT; ++i) {
            if (buttons.texts[i] != 0) s->makeSoftButton(i, buttons.texts[i]);
        }
    }
    // Tests the type instead of looking in MORE_PAGES, because pages such as 51 and 61 derive from
    // UiScreenMoreBase without having a row in that table.
    if (auto* page = dynamic_cast<UiScreenMoreBase*>(s)) page->build(morePageRowNames(id));
    // takeTypedPointer sets bankPage_ when screen 25 is built, so 25 must come before 63 and 64 in
    // the construction order; otherwise these pages are handed a pointer that is not set yet.
    if (id == 63 || id == 64) as<UiScreenProgOrganizeBase>(screens_[id])->bankPage_ = bankPage_;
}

// Keeps typed, non-owning pointers to the screens that other code reaches directly; screens_
// remains the owner. Anything that replaces one of these screens must call this again for its id,
// or the pointer is left dangling. The class named in each case must match the one makeScreen
// builds.
void PylonUiMain::takeTypedPointer(int id) {
    switch (id) {
        case 1:
            valueScreen_ = as<UiScreenValue>(screens_[id]);
            break;
        case 8:
            assignMorePage_ = as<UiScreenAssignMore>(screens_[id]);
            break;
        case 25:
            bankPage_ = as<UiScreenProgBank>(screens_[id]);
            break;
        case 26:
            patchPage_ = as<UiScreenProgPatch>(screens_[id]);
            break;
        case 27:
            modMapPage_ = as<UiScreenProgModMap>(screens_[id]);
            break;
        case 43:
            confirmInitMoreScreen_ = as<UiScreenConfirmInitMore>(screens_[id]);
            break;
        case 56:
            assignScreen_ = as<UiScreenAssign>(screens_[id]);
            break;
        case 62:
            editNameScreen_ = as<UiScreenEditName>(screens_[id]);
            break;
        case 68:
            chordLearnScreen_ = as<UiScreenChordLearn>(screens_[id]);
            break;
        default:
            break;
    }
}

// References are handed at the points of construction where both ends exist.
void PylonUiMain::handScreenReferences(int builtId) {
    auto& s = screens_;
    // Each case is named after the screen whose completion triggers it, so every other screen it
    // reads must come earlier in the construction order. A target not built yet would be
    // dereferenced as null, and a missing source would be stored as null without notice. When the
    // order changes, check these cases as well.
    switch (builtId) {
        // Needs 30 and 50 to be built before 55.
        case 55: {
            auto* step = as<UiScreenProgStep>(s[30]);
            step->probScreen_ = as<UiScreenSeqProb>(s[50]);
            step->paramRecScreen_ = as<UiScreenSeqParamRec>(s[55]);
            break;
        }
        // The largest group: 25, 26, 29, 34, 35, 36, 41, 44, 45, 46, 54, 65 and 66 must all exist
        // when 62, the name editor, is built.
        case 62: {
            auto* editName = as<UiScreenEditName>(s[62]);
            auto* bank = as<UiScreenProgBank>(s[25]);
            bank->editNameScreen_ = editName;
            bank->confirmInitBankScreen_ = as<UiScreenConfirmInitBank>(s[41]);
            auto* patch = as<UiScreenProgPatch>(s[26]);
            patch->editNameScreen_ = editName;
            patch->copyPatchScreen_ = as<UiScreenProgCopyPatch>(s[66]);
            patch->bankPage_ = bank;
            auto* seq = as<UiScreenProgSeq>(s[29]);
            seq->editNameScreen_ = editName;
            seq->copySeqScreen_ = as<UiScreenProgCopySeq>(s[34]);
            seq->chainScreen_ = as<UiScreenSeqChain>(s[54]);
            seq->patchLockScreen_ = as<UiScreenConfirmSeqPatchLock>(s[45]);
            seq->initSeqScreen_ = as<UiScreenConfirmInitSeq>(s[44]);
            as<UiScreenProgSaveSeq>(s[35])->editNameScreen_ = editName;
            auto* seqBank = as<UiScreenProgSeqBank>(s[36]);
            seqBank->editNameScreen_ = editName;
            seqBank->confirmInitSeqBankScreen_ = as<UiScreenConfirmInitSeqBank>(s[46]);
            auto* savePatch = as<UiScreenProgSavePatch>(s[65]);
            savePatch->editNameScreen_ = editName;
            // Save and bank page refer to each other. The bank page takes the save page by
            // reference in its constructor, so the way back can only be set afterwards, through a
            // pointer.
            savePatch->bankPage_ = bank;
            as<UiScreenProgCopyPatch>(s[66])->bankPage_ = bank;
            break;
        }
        // Needs 27 to be built before 56.
        case 56:
            as<UiScreenAssign>(s[56])->modMapPage_ = as<UiScreenProgModMap>(s[27]);
            break;
        // Needs 47, 61 and 69 to be built before 49. All three targets get the same tuning screen,
        // so a flag such as quickTune_ set through one of them is seen by the others and lasts
        // until somebody sets it again.
        case 49: {
            auto* tuning = as<UiScreenTuning>(s[69]);
            as<UiScreenConfirmTuning>(s[47])->tuningScreen_ = tuning;
            as<UiScreenConfirmTuneAndCal>(s[49])->tuningScreen_ = tuning;
            as<UiScreenTuningMenu>(s[61])->tuningScreen_ = tuning;
            break;
        }
        default:
            break;
    }
}

// Runs after the construction loop, because it dereferences the slot of every page in both tables.
// Without a panel state the pages are left without a MORE button.
void PylonUiMain::handSectionElements() {
    if (panelState_ == nullptr) return;
    for (const MorePage& page : MORE_PAGES) {
        // Resolves the member pointer to the address of the element inside panelState_. Pages 2
        // and 21 therefore receive the same lfo1MoreButton object, and the PanelState must outlive
        // any page that keeps the address.
        as<UiScreenMoreBase>(screens_[page.id])->setMoreButton(&(panelState_->*page.moreButton));
    }
    for (const auto& [id, button] : MENU_BUTTONS) {
        as<UiScreenMoreBase>(screens_[id])->setMoreButton(&(panelState_->*button));
    }
}

// Builds every screen in the order screenConstructionOrder gives. The steps for one id depend on
// each other: the slot must be filled before the typed pointer is taken, and setUpScreen and
// handScreenReferences read the slots in turn. What needs the whole set of screens, the mode table
// and the section elements, waits until the loop has ended.
void PylonUiMain::buildScreens() {
    const Args args{this, &styleManager_, panelState_, engine_, localizer_};
    builtOrder_.clear();
    for (int id : screenConstructionOrder()) {
        installScreen(id, makeScreen(id, args));
        takeTypedPointer(id);
        setUpScreen(id);
        handScreenReferences(id);
        builtOrder_.push_back(id);
    }
    // The cast is unchecked, so the home screen of each mode from 0 to MODE_COUNT - 1 must derive
    // from UiScreenProgBase.
    for (int mode = 0; mode < MODE_COUNT; ++mode) {
        modeScreens_[mode] = as<UiScreenProgBase>(screens_[homeScreenForMode(mode)]);
    }
    handSectionElements();
}

}  // namespace ui
