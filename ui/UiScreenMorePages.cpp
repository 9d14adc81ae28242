/*
 * Gives single pages what they do beyond their parameter rows: extra button rows, soft button
 * actions and the clock page's line for the detected source. The addRows overrides call the base
 * version for the named rows and place their own button among or after them. The clock page also
 * keeps the index of its line, which its update uses to fill and show the line or to hide it
 * before the base update runs.
 */
#include "ui/UiScreenMorePages.h"

#include <cstdio>

#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "ui/PylonUiMain.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int SWAP_TIMBRE_SETTINGS = 509;
constexpr int CLEAR_CURRENT_KEY_MAP = 497;
constexpr int CLEAR_KEY_MAP_SCREEN = 39;
constexpr int MIDI_MONITOR = 968;
constexpr int MIDI_MONITOR_SCREEN = 58;
constexpr int AUTO_SOURCE = 391;
constexpr int CLOCK_SOURCE_AUTO = 4;

// The names of the sources the router can detect: internal, analogue, MIDI in, USB.
int autoSourceTextId(int source) {
    static constexpr std::array<int, 4> TEXTS = {392, 393, 394, 397};
    // Source 2 gives text 394; values outside the table, such as -1 or 4, give text 0.
    return source >= 0 && source < static_cast<int>(TEXTS.size())
               ? TEXTS[static_cast<std::size_t>(source)]
               : 0;
}

}  // namespace

void UiScreenMoreBase::toggleGlobalPages(int normalPage, int globalPage) {
    if (uiMain_ == nullptr) return;
    // The flag flips first, so it changes even when a pending timbre change stops the page switch,
    // and the target below follows the new state. With the pair 2 and 21 and the flag turning on,
    // the target is 21; if 21 is already shown, the mode's home screen is taken instead.
    uiMain_->toggleGlobalMorePages();
    if (engine_ != nullptr && engine_->timbreChangePending_.load() != 0) return;
    int target = uiMain_->globalMorePages_ ? globalPage : normalPage;
    if (uiMain_->currentScreen() == target) target = homeScreenForMode(uiMain_->currentMode());
    uiMain_->showScreen(target);
}

void UiScreenAssignMore::onSoftButton0Press() {
    if (uiMain_ != nullptr) uiMain_->toggleGlobalMorePages();
}

void UiScreenVoiceControlMore::addRows(std::span<const char* const> rowNames) {
    UiScreenMoreBase::addRows(rowNames);
    addButtonRow(SWAP_TIMBRE_SETTINGS, [this] {
        if (panelState_ != nullptr) panelState_->swapTimbres();
    });
}

void UiScreenChordMore::addRows(std::span<const char* const> rowNames) {
    UiScreenMoreBase::addRows(rowNames);
    addButtonRow(CLEAR_CURRENT_KEY_MAP, [this] {
        if (uiMain_ != nullptr) uiMain_->showScreen(CLEAR_KEY_MAP_SCREEN);
    });
}

void UiScreenMidi::addRows(std::span<const char* const> rowNames) {
    UiScreenMoreBase::addRows(rowNames);
    addButtonRow(MIDI_MONITOR, [this] {
        if (uiMain_ != nullptr) uiMain_->showScreen(MIDI_MONITOR_SCREEN);
    });
}

void UiScreenMidi::onSoftButton0Press() {
    if (panelState_ == nullptr) return;
    // The mark is set before the callback gets the element, and the release order makes earlier
    // writes visible to a thread that reads the mark with acquire.
    panelState_->midiPanic.changed_.store(1, std::memory_order_release);
    panelState_->changedElementCallback_(&panelState_->midiPanic);
}

void UiScreenClockMore::formatAutoSource(const char* source) {
    // A caption at its full 63 characters leaves 29 for the source beside the brackets and the
    // colon; snprintf cuts off anything longer.
    std::snprintf(autoSourceText_.data(), autoSourceText_.size(), "(%s:%s)",
                  autoSourceCaption_.data(), source);
}

void UiScreenClockMore::addRows(std::span<const char* const> rowNames) {
    // first(1) needs at least one name. On an empty span the row index stays -1 and update leaves
    // the line alone.
    if (rowNames.empty()) return;
    UiScreenMoreBase::addRows(rowNames.first(1));
    std::snprintf(autoSourceCaption_.data(), autoSourceCaption_.size(), "%s",
                  localizer_ != nullptr ? localizer_->lookup(AUTO_SOURCE) : "");
    formatAutoSource("");
    // The index is taken from the list rather than assumed to be 1, because the first name may
    // have added no row.
    autoSourceRow_ = addButtonRow(autoSourceText_.data(), [] {});
    list_->row(autoSourceRow_)->setTextAlign(LV_TEXT_ALIGN_CENTER);
    UiScreenMoreBase::addRows(rowNames.subspan(1));
}

void UiScreenClockMore::update() {
    if (panelState_ != nullptr && autoSourceRow_ >= 0) {
        lv_obj_t* row = list_->rowObject(static_cast<unsigned>(autoSourceRow_));
        if (panelState_->clockSource.index_ == CLOCK_SOURCE_AUTO) {
            lv_obj_clear_flag(row, LV_OBJ_FLAG_HIDDEN);
            const int source = uiMain_ != nullptr ? uiMain_->autoClockSource_() : 0;
            formatAutoSource(localizer_ != nullptr ? localizer_->lookup(static_cast<unsigned>(
                                                         autoSourceTextId(source)))
                                                   : "");
            list_->row(autoSourceRow_)->relocalize();
        } else {
            list_->hideRow(autoSourceRow_);
        }
    }
    UiScreenMoreBase::update();
}

// Replaces the base version without refreshing the whole list; update still refreshes the rows on
// the display.
void UiScreenClockMore::onShow() {
    setMoreLed(127);
}

// A clock offset keeps the CLOCK MORE light on as a reminder.
void UiScreenClockMore::onHide() {
    // Without a panel state the offset is unknown and the LED is left as it is.
    if (panelState_ != nullptr && panelState_->midiClockOffsetBpm.displayValue() == 0.0f) {
        setMoreLed(0);
    }
}

void UiScreenClockMore::redraw() {
    // Only the caption changes here; the line itself takes it up when update next formats it,
    // which happens while the automatic source is selected.
    std::snprintf(autoSourceCaption_.data(), autoSourceCaption_.size(), "%s",
                  localizer_ != nullptr ? localizer_->lookup(AUTO_SOURCE) : "");
    UiScreenMoreBase::relocalize();
}

}  // namespace ui
