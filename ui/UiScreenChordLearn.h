// The chord-learn screen: it collects a chord from played keys (state StageNotes) and either
// makes it the current chord or hands it to a key (state AssignKey). The screen hands every event
// to its current state and always restarts at StageNotes when shown; the chord manager and the
// engine report key events through two bytes the states read and clear.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "ui/UiComponentTitledRect.h"
#include "ui/UiComponentV9Rect.h"
#include "ui/UiComponentV9Value.h"
#include "ui/UiScreenBase.h"
#include "ui/UiState.h"

class GlobalElement;
class PanelState;

namespace ui {

enum class ChordLearnState { StageNotes = 0, AssignKey = 1 };

class UiScreenChordLearn;

// The events a chord-learn state handles; each does nothing here.
class UiStateChordLearnBase : public UiStateBase<UiScreenChordLearn> {
  public:
    using UiStateBase::UiStateBase;
    virtual void update() {}
    virtual void redraw() {}
    virtual void onSoftButton0Press() {}
    virtual void onSoftButton2Press() {}
    virtual void onSoftButton3Press() {}
    virtual void onEnterPress() {}
    virtual void onBack() {}
};

class UiStateChordLearnStageNotes : public UiStateChordLearnBase {
  public:
    using UiStateChordLearnBase::UiStateChordLearnBase;
    void enter() override;
    void exit() override;
    void update() override;
    void redraw() override;
    void onSoftButton0Press() override { confirm(); }
    void onSoftButton2Press() override;
    void onSoftButton3Press() override;
    void onEnterPress() override { confirm(); }
    void onBack() override { onSoftButton3Press(); }

  private:
    void confirm();
};

class UiStateChordLearnAssignKey : public UiStateChordLearnBase {
  public:
    using UiStateChordLearnBase::UiStateChordLearnBase;
    void enter() override;
    void exit() override;
    void update() override;
    void redraw() override;
    void onSoftButton3Press() override;
    void onBack() override;
};

// The name of a MIDI note as the screen shows it: letter, sharp and octave digit (empty for
// the octave below 0, which has no digit).
using ChordNoteName = NoteName;
inline ChordNoteName chordNoteName(int note) {
    return noteName(note);
}

class UiScreenChordLearn : public UiScreenBase,
                           public UiStateContext<UiStateChordLearnBase, ChordLearnState, 2> {
  public:
    static constexpr int COLUMNS = 8;

    explicit UiScreenChordLearn(const ui_screen_construction_args_t& args);
    ~UiScreenChordLearn() override;

    void update() override { currentState()->update(); }
    void onSoftButton0Press() override { currentState()->onSoftButton0Press(); }
    void onSoftButton2Press() override { currentState()->onSoftButton2Press(); }
    void onSoftButton3Press() override { currentState()->onSoftButton3Press(); }
    void onEnterPress() override { currentState()->onEnterPress(); }
    void onEncoderPress() override { onEnterPress(); }
    void onBack() override { currentState()->onBack(); }
    void onShow() override;
    void onHide() override;
    void redraw() override { currentState()->redraw(); }

    // The chord manager accepted a key (any thread).
    void onKeyAccepted() { keyAccepted_.store(1, std::memory_order_release); }
    // The engine reports a chord key pressed (true) or released (false) (engine thread).
    void onChordKeyPress(bool pressed) {
        if (!pressed) keyReleased_.store(1, std::memory_order_release);
    }

    // --- For the states (pump thread) ---
    PanelState* panelStateOf() const { return panelState_; }
    PylonUiMain* uiMain() const { return uiMain_; }
    const char* text(int id) const;
    // Marks a chord command element changed and tells the engine's parameter pass.
    void trigger(GlobalElement& element);
    void showHomePage();
    // StageNotes' look (true) or AssignKey's (false).
    void showStagingView(bool staging);
    // The staged keys into the eight columns.
    void showStagedNotes();
    void setHeaderText(const char* text);
    void setAssignTexts(const char* title, const char* line1, const char* line2);
    void setSoftButtonHidden(int index, bool hidden);

    // For checks: the texts a column shows (empty when hidden).
    struct ColumnTexts {
        const char* empty;
        const char* letter;
        const char* sharp;
        const char* octave;
    };
    ColumnTexts columnTexts(int column) const;
    lv_obj_t* headerLabel() const { return headerLabel_; }
    lv_obj_t* messageLabel(int line) const { return messageLabels_[line & 1]; }

    // Written by the reporting threads, read and cleared by the states in the pump.
    std::atomic<std::uint8_t> keyAccepted_{0};
    std::atomic<std::uint8_t> keyReleased_{0};

  private:
    struct Column {
        lv_obj_t* empty = nullptr;
        lv_obj_t* letter = nullptr;
        lv_obj_t* sharp = nullptr;
        lv_obj_t* octave = nullptr;
    };
    // Leaves the current state and puts its LED modes back.
    void leaveState();
    void showEmptyColumn(Column& column);
    lv_obj_t* makeLabel(int style, int x, int y, const char* text);

    std::unique_ptr<UiComponentTitledRect> titleBox_;
    std::unique_ptr<UiComponentV9Rect<256, 16>> headerBox_;
    std::array<std::unique_ptr<UiComponentV9Rect<32, 36>>, COLUMNS> noteBoxes_{};
    lv_obj_t* headerLabel_ = nullptr;
    std::array<Column, COLUMNS> columns_{};
    std::array<lv_obj_t*, 2> messageLabels_{};
};

}  // namespace ui
