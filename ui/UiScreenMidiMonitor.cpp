/*
 * Keeps two rings of MIDI events, one per direction, and shows one of them as text rows. The
 * callbacks set on the router run record, which reduces an event to a Record and stores it under
 * ringLock_; update copies the shown ring under the same lock, then filters and formats the copy
 * outside it. Both rings fill whichever is shown, so after a switch with soft button 0 or 1 the
 * next update brings up that direction's past events.
 */
#include "ui/UiScreenMidiMonitor.h"

#include <cstdio>

#include "elements/PanelState.h"
#include "midi/MidiRouter.h"
#include "ui/PylonUiMain.h"

namespace ui {
namespace {

constexpr int MIDI_PAGE = 57;
constexpr int MIDI_IN_TEXT = 394;
constexpr int MIDI_OUT_TEXT = 395;
constexpr int THUMB_TRAVEL = 38;
// Soft button 3's text for filters 1, 2 and 3: "ALL", "NOTE", "CC".
constexpr std::array<int, 4> FILTER_TEXTS = {0, 23, 557, 396};
constexpr std::array<const char*, 12> NOTE_NAMES = {"A",  "A#", "B", "C",  "C#", "D",
                                                    "D#", "E",  "F", "F#", "G",  "G#"};

// The table starts at A, so note 9 maps to entry 0. Note 60 gives 51 % 12 = 3, "C". Note 0 gives
// -9 % 12 = -9 in C++, and the added 12 turns that into 3, "C" again, instead of a negative index.
const char* noteName(int note) {
    return NOTE_NAMES[static_cast<std::size_t>(((note - 9) % 12 + 12) % 12)];
}

}  // namespace

UiScreenMidiMonitor::UiScreenMidiMonitor(const ui_screen_construction_args_t& args,
                                         MidiRouter* router)
    : UiScreenBase(args),
      router_(router),
      frame_(screenObject_),
      scroll_(screenObject_),
      list_(std::make_unique<UiComponentList>(localizer_, styleManager_, engine_, screenObject_,
                                              group_)) {
    frame_.setPos(0, 0);
    scroll_.placeAtRightEdge();
    // One row per ring slot, so a full ring shown without a filter has a row for each record.
    // Pressing a row does nothing.
    for (auto& text : rowTexts_) list_->addButton(text.data(), [] {});
    lv_obj_set_size(list_->container(), 246, 50);
    lv_obj_set_pos(list_->container(), 2, 2);
    defaultFocus_ = list_->rowObject(0);
    makeSoftButton(0, MIDI_IN_TEXT);
    makeSoftButton(1, MIDI_OUT_TEXT);
    makeSoftButton(3, FILTER_TEXTS[FILTER_ALL]);
    if (router_ != nullptr) {
        // Set at the end, when the list and its rows exist, because events can arrive on the
        // router thread from here on.
        router_->receivedCallback_ = [this](const snd_seq_event_t& ev) { record(RECEIVED, &ev); };
        router_->sentCallback_ = [this](const snd_seq_event_t& ev) { record(SENT, &ev); };
    }
}

UiScreenMidiMonitor::~UiScreenMidiMonitor() {
    if (router_ != nullptr) {
        // The callbacks set by the constructor captured this, so they are replaced with ones that
        // do nothing before the members go.
        router_->receivedCallback_ = [](const snd_seq_event_t&) {};
        router_->sentCallback_ = [](const snd_seq_event_t&) {};
    }
}

void UiScreenMidiMonitor::record(Ring ring, const snd_seq_event_t* event) {
    if (event == nullptr) return;
    Record r;
    r.type = event->type;
    switch (event->type) {
        case SND_SEQ_EVENT_NOTEON:
            // Only a note-on keeps its velocity; the note number is read below for both note
            // types.
            r.velocity = event->data.note.velocity;
            [[fallthrough]];
        case SND_SEQ_EVENT_NOTEOFF:
            r.note = event->data.note.note;
            r.kind = KIND_NOTE;
            break;
        case SND_SEQ_EVENT_CONTROLLER:
            r.parameter = event->data.control.param;
            [[fallthrough]];
        case SND_SEQ_EVENT_CHANPRESS:
        case SND_SEQ_EVENT_PITCHBEND:
            r.value = event->data.control.value;
            r.kind = KIND_VALUE;
            break;
        case SND_SEQ_EVENT_START:
        case SND_SEQ_EVENT_CONTINUE:
        case SND_SEQ_EVENT_STOP:
            r.kind = KIND_TRANSPORT;
            break;
        default:
            // Leaves before the lock, so a dropped event neither takes a slot nor counts.
            return;
    }
    std::lock_guard<std::mutex> lock(ringLock_);
    int& index = writeIndex_[static_cast<std::size_t>(ring)];
    rings_[static_cast<std::size_t>(ring)][static_cast<std::size_t>(index)] = r;
    // The index names the next slot to write: after slot 7 it returns to 0, where a full ring has
    // its oldest record. recorded_ goes on counting past eight.
    index = (index + 1) % RING_SIZE;
    ++recorded_[static_cast<std::size_t>(ring)];
}

int UiScreenMidiMonitor::recordedCount(Ring ring) {
    std::lock_guard<std::mutex> lock(ringLock_);
    return recorded_[static_cast<std::size_t>(ring)];
}

void UiScreenMidiMonitor::formatRecord(const Record& r, char* out, std::size_t size) {
    switch (r.type) {
        case SND_SEQ_EVENT_NOTEON:
            std::snprintf(out, size, "%s%d ON, VEL:%d", noteName(r.note), r.note / 12 - 1,
                          r.velocity);
            break;
        case SND_SEQ_EVENT_NOTEOFF:
            std::snprintf(out, size, "%s%d OFF", noteName(r.note), r.note / 12 - 1);
            break;
        case SND_SEQ_EVENT_CONTROLLER:
            std::snprintf(out, size, "CC: %u, %d", r.parameter, r.value);
            break;
        case SND_SEQ_EVENT_CHANPRESS:
            std::snprintf(out, size, "A.P. %d", r.value);
            break;
        case SND_SEQ_EVENT_PITCHBEND:
            std::snprintf(out, size, "P.B. %d", r.value);
            break;
        case SND_SEQ_EVENT_START:
            std::snprintf(out, size, "START");
            break;
        case SND_SEQ_EVENT_CONTINUE:
            std::snprintf(out, size, "CONT (START)");
            break;
        case SND_SEQ_EVENT_STOP:
            std::snprintf(out, size, "STOP");
            break;
        default:
            if (size > 0) out[0] = '\0';
            break;
    }
}

void UiScreenMidiMonitor::update() {
    std::array<Record, RING_SIZE> ring;
    int newest = 0;
    {
        std::lock_guard<std::mutex> lock(ringLock_);
        ring = rings_[static_cast<std::size_t>(shownRing_)];
        // The newest record lies one slot behind the write index; adding 8 first makes index 0
        // give 7 rather than -1.
        newest = (writeIndex_[static_cast<std::size_t>(shownRing_)] + RING_SIZE - 1) % RING_SIZE;
    }
    std::size_t row = 0;
    for (int i = 0; i < RING_SIZE; ++i) {
        const Record& r = ring[static_cast<std::size_t>((newest - i + RING_SIZE) % RING_SIZE)];
        // Kinds and filters share their numbers: notes are 2 and values 3 in both enums. Transport
        // records are 1, the number of FILTER_ALL, so they appear under that filter only. Skipped
        // records leave no gap, since row advances only on a match.
        if (r.kind == KIND_NONE || (filter_ != FILTER_ALL && r.kind != filter_)) continue;
        formatRecord(r, rowTexts_[row].data(), ROW_TEXT_SIZE);
        ++row;
    }
    // Rows past the last match are emptied, or they would keep text from an earlier pass.
    for (; row < rowTexts_.size(); ++row) rowTexts_[row][0] = '\0';
    list_->relocalizeAll();
    // Row 3 of 8 gives 3 / 7 * 38 = 16.28, cut to 16; row 7 gives the full 38.
    const int y = static_cast<int>(static_cast<float>(list_->focusedIndex()) /
                                   static_cast<float>(RING_SIZE - 1) * THUMB_TRAVEL);
    if (y != scroll_.thumbY()) scroll_.setThumbY(y);
}

void UiScreenMidiMonitor::showRing(Ring ring) {
    shownRing_ = ring;
    setSoftButtonPressed(0, ring == RECEIVED);
    setSoftButtonPressed(1, ring == SENT);
}

void UiScreenMidiMonitor::onSoftButton0Press() {
    showRing(RECEIVED);
}

void UiScreenMidiMonitor::onSoftButton1Press() {
    showRing(SENT);
}

void UiScreenMidiMonitor::onSoftButton3Press() {
    // Steps from 1 to 2 to 3 and back to 1, so entry 0 of FILTER_TEXTS is not reached.
    filter_ = filter_ % 3 + 1;
    setSoftButtonText(3, FILTER_TEXTS[static_cast<std::size_t>(filter_)]);
    refreshSoftButtons();
}

void UiScreenMidiMonitor::onBack() {
    if (uiMain_ != nullptr) uiMain_->showScreen(MIDI_PAGE);
}

void UiScreenMidiMonitor::onShow() {
    if (panelState_ != nullptr) panelState_->midiButton.ledLevel_.store(127);
    // The chosen ring survives hiding; this brings the two soft buttons back in line with it.
    showRing(static_cast<Ring>(shownRing_));
}

void UiScreenMidiMonitor::onHide() {
    if (panelState_ != nullptr) panelState_->midiButton.ledLevel_.store(0);
}

}  // namespace ui
