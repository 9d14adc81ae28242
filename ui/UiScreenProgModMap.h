// The modulation-map page (mode 2): one of the 16 slots of the shown timbre, its seven value
// fields edited through the focus and the data knob, the function destination, solo, mute and
// global editing on the soft buttons, and the program/step buttons choosing the slot. The
// page's nine states (UiStateModMap.h) decide what the slot, copy, init and ENTER inputs do.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "ui/UiComponentV9Rect.h"
#include "ui/UiScreenBase.h"
#include "ui/UiState.h"

class BaseElement;
class PerTimbreElement;

namespace ui {

class UiScreenProgModMap;
class UiScreenProgSavePatch;

enum class ProgModMapMode {
    Normal,
    InitHeldDown,
    InitingEntireModMap,
    InitingElsewhere,
    CopySelectingDest,
    CopyWaitingForConfirm,
    QuickAssignSource,
    QuickAssignController,
    QuickAssignDestination
};

// The page's fields in the order the engine reports their changes; Slot is the page's own.
enum class ModMapField {
    Source,
    Controller,
    Function,
    FunctionDest,
    Destination,
    ControllerAmount,
    FunctionParameter,
    Depth,
    Mute,
    Solo,
    Slot
};
inline constexpr int MOD_MAP_FIELD_COUNT = 11;

// The inputs a mod-map state handles; each does nothing unless the state says otherwise, but
// the mod-map button, which shows the page afresh.
class UiStateModMapBase : public UiStateBase<UiScreenProgModMap> {
  public:
    using UiStateBase::UiStateBase;
    virtual void update() {}
    virtual void onProgStepPress() {}
    virtual void onTimbreChangeFinished() {}
    virtual void onCopyPress() {}
    virtual void onEnterRelease() {}
    virtual void onInitRelease() {}
    virtual void onModMapButton();
    virtual void onFieldDefocused() {}
    // The assign flow's offered source while the page assigns a source or controller.
    virtual void onSourceOffered(int /*source*/) {}
};

class UiScreenProgModMap : public UiScreenProgBase,
                           public UiStateContext<UiStateModMapBase, ProgModMapMode, 9> {
  public:
    static constexpr int SCREEN_ID = 27;
    static constexpr int MODE = 2;
    static constexpr int SLOTS = 16;
    // The value fields in the order the encoder walks them.
    enum Field {
        SOURCE,
        FUNCTION,
        FUNCTION_PARAMETER,
        CONTROLLER,
        CONTROLLER_AMOUNT,
        DESTINATION,
        DEPTH,
        FIELD_COUNT
    };

    UiScreenProgModMap(const ui_screen_construction_args_t& args, UiScreenProgSavePatch& save);
    ~UiScreenProgModMap() override;

    // --- Screen events ---
    void update() override;
    void onSoftButton0Press() override { solo(); }
    void onSoftButton1Press() override { stepFunctionDest(); }
    void onSoftButton2Press() override;
    void onSoftButton3Press() override { mute(); }
    void onEnterRelease() override { currentState()->onEnterRelease(); }
    void onEncoderRelease() override { currentState()->onEnterRelease(); }
    void onBack() override { changeState(ProgModMapMode::Normal); }
    void onTimbreChangeFinished() override;
    void onShow() override;
    void onHide() override { changeState(ProgModMapMode::Normal); }
    void redraw() override;

    // --- Mode-page events ---
    void showModMapPage() override;
    void onInitUsedElsewhere() override { changeState(ProgModMapMode::InitingElsewhere); }
    void onProgStepPress() override;
    void onInitPress() override { changeState(ProgModMapMode::InitHeldDown); }
    void onInitRelease() override { currentState()->onInitRelease(); }
    void onCopyPress() override { currentState()->onCopyPress(); }
    void onSavePress() override;
    void onCompare(bool pressed) override;
    void enterPage() override;
    void leavePage() override;

    // Makes slot (0..15) current: focus, slot label, every field redrawn.
    void selectSlot(int slot);
    // The engine applied a change of a mod-map element (engine thread).
    void onModMapChange(int change);

    // --- For the states (pump thread) ---
    int displayTimbre() const;
    bool linked() const;
    // Resets the current slot's fields for the edited timbre(s) (not solo or mute).
    void initCurrentSlot();
    // The slot lights: in-use slots dim, the current one bright.
    void showSlotLights(UiStateModMapBase& state);
    // Copy lights: COPY lit, the given slots blinking, the others dark.
    void showCopyLights(UiStateModMapBase& state, int first, int second);
    // Shows the page afresh through the mode change (page re-entry).
    void reenter();
    // The quick-assign blink of one value label; the field's focus look off and back on.
    void blink(Field field);
    void setQuickAssignLook(Field field, bool armed);
    Field focusedField() const;
    // Writes a source or controller value for the edited timbre(s), in its global form for a
    // timbre whose destination is global.
    void assignSource(bool controller, int source);
    // The destination knob gets its own value back; the engine's knobs apply again.
    void endDestinationPick();
    void startDestinationPick();

    PylonUiMain* uiMain() const { return uiMain_; }
    PanelState* panelStateOf() const { return panelState_; }
    lv_obj_t* valueLabel(Field field) const { return fields_[field].label; }
    lv_obj_t* valueBox(Field field) const { return fields_[field].box; }
    lv_obj_t* slotLabel() const { return slotLabel_; }
    lv_obj_t* timbreLabel() const { return timbreLabel_; }
    lv_obj_t* functionDestLabel() const { return functionDestLabel_; }
    BaseElement* fieldElement(Field field, int slot) const;

    UiScreenProgSavePatch& savePatchScreen_;
    // The slot shown and edited; written by the pump, read by the changed-element handler in
    // the thread that changed an element.
    std::atomic<int> currentSlot_{0};
    // Raised by the assign screen's ADD CNTRL: the next show or slot selection focuses the
    // controller field (pump thread).
    std::atomic<std::uint8_t> controllerAssignRequest_{0};
    int copySourceSlot_ = 0;
    int copyDestSlot_ = 0;
    int blinkCount_ = 0;
    bool blinkPhase_ = false;

  private:
    struct FieldView {
        UiScreenProgModMap* screen = nullptr;
        Field field = SOURCE;
        lv_obj_t* box = nullptr;
        lv_obj_t* label = nullptr;
    };
    static void onFieldEvent(lv_event_t* event);
    void onFieldFocused(Field field);
    void focusForSlot();
    void drawFields();
    void drawChoice(Field field, int textId);
    void drawKnob(Field field, ModMapField kind, bool threshold);
    void drawTimbreLetter();
    void syncToggleButton(int button, ModMapField kind);
    bool slotDiffers(int slot) const;
    // Copies the shown timbre's slot onto the other timbre's when they differ.
    void unifySlot();
    void solo();
    void mute();
    void stepFunctionDest();
    void setAllDirty();
    lv_obj_t* makeLabel(int x, int y, int style);

    std::unique_ptr<UiComponentV9Rect<256, 54>> background_;
    lv_obj_t* slotFrame_ = nullptr;
    lv_obj_t* slotLabel_ = nullptr;
    std::array<char, 12> slotText_{};
    std::array<lv_obj_t*, 4> headers_{};  // source, controller, function, destination
    lv_obj_t* functionDestLabel_ = nullptr;
    lv_obj_t* timbreLabel_ = nullptr;
    std::array<FieldView, FIELD_COUNT> fields_{};
    std::array<std::array<char, 16>, 3> knobTexts_{};  // amount, parameter, depth
    std::array<lv_obj_t*, 5> lines_{};
    std::array<std::array<lv_point_t, 2>, 5> linePoints_{};
    lv_obj_t* corner_ = nullptr;
    // Set by the engine thread's change reports, the slot selection and a timbre change; each
    // cleared by the update step that redraws its field (pump thread).
    std::array<std::atomic<bool>, MOD_MAP_FIELD_COUNT> dirty_{};
};

}  // namespace ui
