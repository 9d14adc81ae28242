// The single owner of the user interface: every screen, the styles, the request flags other
// threads raise, the graphics-library timers, the encoder device and the UI ends of the router
// queues and of real-time port 5. Built before the entry point; init builds the screens, then
// only the pump thread touches the graphics library.
#pragma once

#include <poll.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <lvgl.h>

#include "storage/FirmwareUpdate.h"
#include "ui/UiEncoder.h"
#include "ui/UiPumpCalls.h"
#include "ui/UiRequests.h"
#include "ui/UiScreenBase.h"
#include "ui/UiStyleManager.h"

class BaseElement;
class PanelState;
class Sequencer;
class PylonSoundengine;
class Localizer;
class MidiRouter;
class V9Tuner;
namespace calibration {
class Calibrator;
}
namespace storage {
class PatchManager;
class UserSettingsManager;
}  // namespace storage

namespace ui {

class UiScreenValue;
class UiScreenProgModMap;
class UiScreenAssignMore;
class UiScreenAssign;
class UiScreenConfirmInitMore;
class UiScreenEditName;
class UiScreenChordLearn;
class UiScreenProgBank;
class UiScreenProgPatch;

// The start-up progress the boot-status screen shows. The loaders' counters are read where
// they count: the bring-up points these at them (each a single word written by its loader).
struct UiBootProgress {
    static inline const std::atomic<int> NO_COUNT{0};
    std::atomic<float> engine{0.0f};  // 0..1, set by the bring-up
    std::array<const std::atomic<int>*, 2> patchLoad{&NO_COUNT, &NO_COUNT};     // 0..256
    std::array<const std::atomic<int>*, 2> sequenceLoad{&NO_COUNT, &NO_COUNT};  // 0..256
};

// A clock divider's selected and requested division (-1: unknown).
struct UiDividerIndices {
    int selected = -1;
    int requested = -1;
};

// What the UI works with and does not own. Any may be null in a test; the UI then skips what
// needs it.
struct UiNeighbours {
    PylonSoundengine* engine = nullptr;
    PanelState* panelState = nullptr;
    Localizer* localizer = nullptr;
    storage::UserSettingsManager* settings = nullptr;
    // The patch store: current bank and patch, working names, recall flags.
    storage::PatchManager* patches = nullptr;
    // Recalls a patch slot into both timbres (compare end, program change), clearing the
    // touched marks afterwards when asked; empty: the patch store's recall request.
    std::function<void(int slot, bool clearTouched)> recallSlot;
    // The settings save timer: writes the current selection into the settings file.
    std::function<void()> saveSelection;
    // The sustain pedal's input level, read once a second after init; nothing while no period
    // has read the inputs yet.
    std::function<std::optional<float>()> sustainLevel;
    // The clock source the MIDI router detected in AUTO mode (0 internal, 1 analogue, 2 MIDI
    // in, 3 USB); empty: internal.
    std::function<int()> autoClockSource;
    // The arpeggiator's (0) or sequencer's (1) clock divider: selected and requested division;
    // empty: none known.
    std::function<UiDividerIndices(int which)> dividerIndices;
    // The MIDI router's per-step mode; empty: off.
    std::function<bool()> perStepMode;
    // The step sequencer the sequencer screens edit.
    Sequencer* sequencer = nullptr;
    // The MIDI monitor watches what it receives and sends.
    MidiRouter* router = nullptr;
    // The automatic calibration, CV passes and log export; the oscillator tuner.
    calibration::Calibrator* calibrator = nullptr;
    V9Tuner* tuner = nullptr;
};

// The order in which init builds the screens.
const std::array<int, 75>& screenConstructionOrder();

// A name handed between the pump and another thread (for example the current sequence name).
class SharedText {
  public:
    static constexpr std::size_t CAPACITY = 32;
    void set(const char* text);
    // Copies the text into out (always terminated); returns out.
    char* get(char* out, std::size_t size) const;

  private:
    mutable std::mutex mutex_;
    std::array<char, CAPACITY> text_{};
};

class PylonUiMain {
  public:
    static constexpr int SCREEN_COUNT = 75;
    static constexpr int MODE_COUNT = 18;
    static constexpr int PATCH_PAGE = 26;
    static constexpr int VALUE_SCREEN = 1;
    static constexpr int MOD_MAP_PAGE = 27;
    static constexpr int ASSIGN_SCREEN = 56;
    static constexpr int EDIT_NAME_SCREEN = 62;
    static constexpr int PUMP_INTERVAL_MS = 33;
    static constexpr const char* ROUTER_TO_UI_QUEUE = "/midi_router_ui_mqueue";
    static constexpr const char* UI_TO_ROUTER_QUEUE = "/ui_midi_router_mqueue";
    static constexpr const char* SETTINGS_FILE = "/mnt/nv_data/user_settings.dat";

    explicit PylonUiMain(UiNeighbours neighbours);
    virtual ~PylonUiMain();
    PylonUiMain(const PylonUiMain&) = delete;
    PylonUiMain& operator=(const PylonUiMain&) = delete;

    // Builds the user interface (bring-up thread, after the boot-status thread ended).
    void init();
    bool initialised() const { return initialised_; }

    // --- Screens (pump thread) ---
    void showScreen(int id);
    static int moreScreenFor(int moreButton, bool globalPages);
    int moreScreenFor(int moreButton) const { return moreScreenFor(moreButton, globalMorePages_); }
    UiScreenBase* screen(int id) const;
    UiScreenProgBase* modeScreen(int mode) const;
    // The home page of the current mode.
    UiScreenProgBase* homePage() const;
    // Puts a screen at an id, deleting the one there (construction, and tests' stand-ins).
    void installScreen(int id, std::unique_ptr<UiScreenBase> screen);
    void showPopup(int textId);
    // No element stays under the endless encoder across a screen switch.
    void clearEncoderTarget();

    int currentScreen() const { return currentScreen_.load(std::memory_order_acquire); }
    int previousScreen() const { return previousScreen_; }
    int currentMode() const { return currentMode_.load(std::memory_order_acquire); }
    void setCurrentMode(int mode) { currentMode_.store(mode, std::memory_order_release); }
    void setPageLeds(int page);
    // The mode switch every page makes: show the screen, light one program-section button
    // (0 bank, 1 patch, 2 mod map, 3 arpeggiator, 4 sequence, 5 step), leave the old mode
    // page, set the mode and enter the new mode page.
    void enterMode(int screenId, int sectionButton, int mode);
    // The same without showing a screen (a more button shows its own page).
    void switchMode(int sectionButton, int mode);
    // Recalls a patch slot into both timbres (the engine thread does it in the running
    // system); clearTouched clears the edited marks afterwards.
    void recallSlot(int slot, bool clearTouched);
    // Makes a library patch the current one: the left slot's shown name reset, bank and
    // patch set (0, 0 when either is out of range), recalled into both timbres, edited marks
    // cleared, settings save timer restarted.
    void recallPatch(int bank, int patch);
    // The sustain polarity position after the start-up check.
    static int sustainPolarityAfter(int position, float level, int positions);
    // Ids in the order they were built (for checks).
    const std::vector<int>& builtOrder() const { return builtOrder_; }
    // What the changed-element handler gave the value screen.
    std::atomic<BaseElement*> valueElement_{nullptr};
    // Milliseconds of the realtime clock; the count of changes reported, so the value screen
    // redraws once per change.
    std::atomic<double> valueTime_{0.0};
    std::atomic<unsigned> valueChanges_{0};

    // --- Threads ---
    // The pump's start and one loop; the thread body runs them until stopPump.
    void pumpStart();
    void pumpOnce();
    static void* pumpThread(void* self);
    void stopPump() { pumpRunning_.store(false, std::memory_order_release); }
    static void* bootStatusThread(void* self);
    // The bring-up calls it once to end the boot-status thread; the thread wakes at once rather
    // than at the end of its round's pause.
    void endBootStatus();
    std::atomic<bool> bootStatusRunning_{true};
    UiBootProgress bootProgress_;

    // A file there asks the pump to write the current screen to SCREENSHOT_FILE (both under the
    // data root); the pump removes the request.
    static constexpr const char* SCREENSHOT_REQUEST_FILE = "/run/pylon/ui-screenshot";
    static constexpr const char* SCREENSHOT_FILE = "/run/pylon/ui-screen.png";
    // Writes the current screen to a PNG at a system path under the data root at the next pump
    // loop (any thread).
    void requestScreenshot(std::string systemFile);

    // --- Bindings ---
    // Installs the callbacks into the localizer, engine and panel state.
    void installBindings();
    // Puts do-nothing callbacks back, so nothing calls into the UI while it is torn down.
    void removeBindings();
    // Every screen shows its values again (after the settings were reset under them).
    void refreshScreens();
    // The changed-element handler, in the thread that changed the element.
    void onChangedElement(BaseElement* element);
    // Sequencer, chord manager: bound by the bring-up to their callbacks.
    void onSequencerLoadPatch(int bank, int patch);
    void onSequenceLoaded() { requests_.seqLoaded_.raise(); }
    void onKeyMapChanged() { requests_.saveKeyMapRequest_.raise(); }
    // The chord manager accepted a learnt chord's key (any thread).
    void onChordKeyAccepted();
    // The quick-assign flow for a source an assign button offers (pump thread).
    void serveAssign(int source);
    // On the mod-map page quick-assigning a destination: the touched control becomes the
    // selected slot's destination (the thread that changed the element).
    void quickAssignDestination(BaseElement* element);
    // Saves the chord manager's current key map (pump thread); false when the card refused it.
    std::function<bool()> saveKeyMap_;
    // Saves it and shows the player a refused write on the current screen (pump thread).
    void saveKeyMap();
    // Writes one command byte to the engine over real-time port 5 (pump thread).
    void sendEngineCommand(std::uint8_t command);
    // Flips which page of each LFO and envelope pair the MORE buttons open, switches the
    // engine's controller map to match and makes the G MOD EDIT buttons of the mod-map and
    // ASSIGN pages follow (pump thread).
    void toggleGlobalMorePages();
    // The text naming a MORE page in the init confirmation, 0 for none.
    static int initPageText(int moreButton);
    static constexpr int COMPARE_SLOT = 256;
    // Set by the patch page while a compare runs; set by a whole-patch recall.
    std::atomic<bool> comparePending_{false};
    std::atomic<bool> recallInProgress_{false};

    // The screens some operations reach with their own class; set as the screens are built.
    UiScreenValue* valueScreen_ = nullptr;
    UiScreenProgModMap* modMapPage_ = nullptr;
    UiScreenAssignMore* assignMorePage_ = nullptr;
    UiScreenAssign* assignScreen_ = nullptr;
    UiScreenConfirmInitMore* confirmInitMoreScreen_ = nullptr;
    UiScreenEditName* editNameScreen_ = nullptr;
    UiScreenChordLearn* chordLearnScreen_ = nullptr;
    UiScreenProgBank* bankPage_ = nullptr;
    UiScreenProgPatch* patchPage_ = nullptr;

    UiRequests requests_;
    // Calls other threads run on the pump, served at the end of every pump loop.
    UiPumpCalls pumpCalls_;
    // The firmware-update worker's record: its thread and the update screen share it.
    storage::FirmwareUpdateState firmwareUpdate_;
    UiStyleManager styleManager_;
    SharedText sequenceName_;
    // The sequence bank the sequence page's program buttons choose from; -1 until one is
    // chosen: the current sequence's bank (pump thread).
    int seqNextBank_ = -1;

    PylonSoundengine* engine_;
    PanelState* panelState_;
    Localizer* localizer_;
    storage::UserSettingsManager* userSettingsManager_;
    storage::PatchManager* patches_;
    Sequencer* sequencer_;
    MidiRouter* midiRouter_;
    calibration::Calibrator* calibrator_;
    V9Tuner* tuner_;

    int routerToUiQueue_ = -1;
    int uiToRouterQueue_ = -1;
    pollfd rtPipe_{-1, 0, 0};
    lv_timer_t* popupTimer_ = nullptr;
    lv_timer_t* screenSaverTimer_ = nullptr;
    lv_timer_t* settingsSaveTimer_ = nullptr;
    lv_timer_t* startupTimer_ = nullptr;
    lv_indev_t* encoderIndev_ = nullptr;
    bool globalMorePages_ = false;
    int initHoldState_ = 0;
    std::function<int()> autoClockSource_;
    std::function<UiDividerIndices(int)> dividerIndices_;
    std::function<bool()> perStepMode_;
    bool panelUpdateRunning_ = false;
    // The flash tool's status when the engine reported the end of the panel update; 0 success.
    int panelUpdateStatus_ = 0;

  private:
    void buildScreens();
    std::unique_ptr<UiScreenBase> makeScreen(int id, const ui_screen_construction_args_t& args);
    void setUpScreen(int id);
    void handScreenReferences(int builtId);
    void takeTypedPointer(int id);
    void handSectionElements();
    void serveButtons();
    void serveInit();
    void serveMore();
    void serveSeqRecord();
    void drainRouterQueue();
    void drainEngineMessages();
    void servePanelUpdate();
    void writeScreenshotIfAsked();
    static void onPopupTimer(lv_timer_t* timer);
    static void onScreenSaverTimer(lv_timer_t* timer);
    static void onSettingsSaveTimer(lv_timer_t* timer);
    static void onStartupTimer(lv_timer_t* timer);

    std::function<void(int, bool)> recallSlot_;
    std::function<void()> saveSelection_;
    std::function<std::optional<float>()> sustainLevel_;
    std::vector<int> builtOrder_;
    std::array<std::unique_ptr<UiScreenBase>, SCREEN_COUNT> screens_{};
    std::array<UiScreenProgBase*, MODE_COUNT> modeScreens_{};
    std::atomic<int> currentMode_{1};
    int previousScreen_ = 0;
    std::atomic<int> currentScreen_{0};
    // Set from construction, so a stop that comes before the thread runs still ends it.
    std::atomic<bool> pumpRunning_{true};
    // The boot-status thread's pause between rounds, cut short by endBootStatus.
    std::mutex bootStatusMutex_;
    std::condition_variable bootStatusWake_;
    std::atomic<bool> screenSaverArmed_{true};
    bool initialised_ = false;
    lv_indev_drv_t encoderDriver_{};
    std::mutex screenshotMutex_;
    std::string screenshotFile_;
    std::atomic<bool> screenshotRequest_{false};
};

}  // namespace ui
