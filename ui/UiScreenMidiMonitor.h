// The MIDI monitor: the last eight events the router received or sent, newest first, filtered
// to notes, value messages or all. The router thread fills the rings from construction on; the
// pump draws whichever ring is shown.
#pragma once

#include <alsa/asoundlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ui/UiComponentList.h"
#include "ui/UiComponentV9Rect.h"
#include "ui/UiScreenBase.h"

class MidiRouter;

namespace ui {

class UiScreenMidiMonitor : public UiScreenBase {
  public:
    static constexpr int RING_SIZE = 8;
    static constexpr int ROW_TEXT_SIZE = 32;
    enum Ring : int { RECEIVED = 0, SENT = 1 };
    enum Filter : int { FILTER_ALL = 1, FILTER_NOTES = 2, FILTER_VALUES = 3 };
    enum Kind : std::uint8_t { KIND_NONE = 0, KIND_TRANSPORT = 1, KIND_NOTE = 2, KIND_VALUE = 3 };

    struct Record {
        int type = 255;  // the sequencer event type; 255 empty
        std::uint8_t kind = KIND_NONE;
        std::uint8_t note = 0;
        std::uint8_t velocity = 0;
        unsigned parameter = 0;
        int value = 0;
    };

    // router may be null (no events then).
    UiScreenMidiMonitor(const ui_screen_construction_args_t& args, MidiRouter* router);
    // Takes the monitor's functions off the router.
    ~UiScreenMidiMonitor() override;

    // Router thread: an event into a ring; types the monitor does not show are dropped.
    void record(Ring ring, const snd_seq_event_t* event);

    void update() override;
    void onSoftButton0Press() override;
    void onSoftButton1Press() override;
    void onSoftButton3Press() override;
    void onBack() override;
    void onShow() override;
    void onHide() override;
    void redraw() override { list_->relocalizeAll(); }

    // The text of a record as a row shows it.
    static void formatRecord(const Record& record, char* out, std::size_t size);
    const char* rowText(int row) const { return rowTexts_[static_cast<std::size_t>(row)].data(); }
    int shownRing() const { return shownRing_; }
    // Events kept so far in a ring (any thread).
    int recordedCount(Ring ring);
    int filter() const { return filter_; }
    int thumbY() const { return scroll_.thumbY(); }

  private:
    void showRing(Ring ring);

    MidiRouter* router_;
    // Router thread writes the rings and write indexes under ringLock_; the pump copies the
    // shown ring under it and draws the copy.
    std::mutex ringLock_;
    std::array<std::array<Record, RING_SIZE>, 2> rings_{};
    std::array<int, 2> writeIndex_{};
    std::array<int, 2> recorded_{};
    UiComponentV9Rect<250, 54> frame_;
    UiComponentV9Scroll<4, 54> scroll_;
    std::unique_ptr<UiComponentList> list_;
    std::array<std::array<char, ROW_TEXT_SIZE>, RING_SIZE> rowTexts_{};
    int shownRing_ = RECEIVED;
    int filter_ = FILTER_ALL;
};

}  // namespace ui
