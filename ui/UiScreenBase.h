// The base of every screen: a full-display screen object with a hidden cover, a message pop-up,
// a focus group for the encoder and up to four soft buttons; its virtual operations are the
// events the UI pump delivers. UiScreenProgBase adds the program-section events of a home page.
#pragma once

#include <array>

#include <lvgl.h>

class PanelState;
class PylonSoundengine;
class Localizer;

namespace ui {

class PylonUiMain;
class UiStyleManager;

// What every screen constructor takes.
struct ui_screen_construction_args_t {
    PylonUiMain* uiMain;
    UiStyleManager* styleManager;
    PanelState* panelState;
    PylonSoundengine* engine;
    Localizer* localizer;
};

// The home page of each mode, the page its inputs go to; any other mode gives the patch page.
int homeScreenForMode(int mode);

class UiScreenBase {
  public:
    static constexpr int SOFT_BUTTON_COUNT = 4;
    static constexpr int SOFT_BUTTON_WIDTH = 60;
    static constexpr int SOFT_BUTTON_HEIGHT = 9;

    explicit UiScreenBase(const ui_screen_construction_args_t& args);
    virtual ~UiScreenBase();
    UiScreenBase(const UiScreenBase&) = delete;
    UiScreenBase& operator=(const UiScreenBase&) = delete;

    virtual void update() {}
    virtual void onSoftButton0Press() {}
    virtual void onSoftButton1Press() {}
    virtual void onSoftButton2Press() {}
    virtual void onSoftButton3Press() {}
    virtual void onSoftButton0Release() {}
    virtual void onSoftButton1Release() {}
    virtual void onSoftButton2Release() {}
    virtual void onSoftButton3Release() {}
    virtual void onEnterPress() {}
    virtual void onEnterRelease() {}
    virtual void onEncoderPress() {}
    virtual void onEncoderRelease() {}
    virtual void onBack();
    virtual void onTimbreChangeFinished() {}
    virtual void onShow() {}
    virtual void onHide() {}
    virtual void redraw() {}
    // Values changed under the screen: shown again, also where it would wait to be shown.
    virtual void refreshValues() {}

    void makeSoftButton(int index, int textId);
    void refreshSoftButtons();
    void pressSoftButton0() { pressSoftButton(0); }
    void pressSoftButton2() { pressSoftButton(2); }
    // Gives a soft button its pressed look unless it has it.
    void pressSoftButton(int index);
    // Shows a soft button pressed or released, sending the press or release event only when its
    // state differs.
    void setSoftButtonPressed(int index, bool pressed);
    bool softButtonPressed(int index) const;
    // A new text for a soft button (shown at the next refresh).
    void setSoftButtonText(int index, int textId);

    // The message pop-up: text, in front, visible.
    void setPopupText(const char* text);
    void hidePopup();
    void showCover();
    void hideCover();

    lv_obj_t* screenObject() const { return screenObject_; }
    lv_group_t* group() const { return group_; }
    lv_obj_t* cover() const { return cover_; }
    lv_obj_t* popup() const { return popup_; }
    lv_obj_t* defaultFocus() const { return defaultFocus_; }
    lv_obj_t* softButton(int index) const;
    int softButtonText(int index) const;

  protected:
    PylonUiMain* uiMain_;
    UiStyleManager* styleManager_;
    PanelState* panelState_;
    PylonSoundengine* engine_;
    lv_group_t* group_ = nullptr;
    Localizer* localizer_;
    lv_obj_t* screenObject_ = nullptr;
    lv_obj_t* cover_ = nullptr;
    lv_obj_t* defaultFocus_ = nullptr;
    int softButtonSpacing_ = 3;
    struct SoftButton {
        lv_obj_t* button = nullptr;
        lv_obj_t* label = nullptr;
        int textId = 0;
    };
    std::array<SoftButton, SOFT_BUTTON_COUNT> softButtons_{};
    lv_obj_t* popup_ = nullptr;
    lv_obj_t* popupLabel_ = nullptr;
};

// A page that can be a mode's home page. The operations a concrete page must give are left as
// doing nothing here, so a page not built yet stands as its base.
class UiScreenProgBase : public UiScreenBase {
  public:
    // The program-section buttons in the order their lights are set.
    static constexpr int SECTION_BANK = 0;
    static constexpr int SECTION_PATCH = 1;
    static constexpr int SECTION_MOD_MAP = 2;
    static constexpr int SECTION_ARP = 3;
    static constexpr int SECTION_SEQ = 4;
    static constexpr int SECTION_STEP = 5;

    using UiScreenBase::UiScreenBase;

    virtual void showBankPage() { selectPage(0); }
    virtual void showPatchPage() { selectPage(1); }
    virtual void showSeqPage() { selectPage(4); }
    virtual void showStepPage() { selectPage(5); }
    virtual void showArpPage() { selectPage(3); }
    virtual void showModMapPage() { selectPage(2); }
    // Engine thread: only note what the pump draws later.
    virtual void onSeqChaseLight() {}
    virtual void onMoreButton(int /*moreButton*/) {}
    virtual void onInitUsedElsewhere() {}
    virtual void onProgStepPress() {}
    virtual void onProgStepRelease() {}
    virtual void onInitPress() {}
    virtual void onInitRelease() {}
    virtual void onCopyPress() {}
    virtual void onCopyRelease() {}
    virtual void onSavePress() {}
    virtual void onSaveRelease() {}
    virtual void onPageIncPress() {}
    virtual void onPageIncRelease() {}
    virtual void onPageDecPress() {}
    virtual void onPageDecRelease() {}
    virtual void onCompare(bool /*pressed*/) {}
    virtual void enterPage() {}
    virtual void leavePage() {}
    virtual void updatePage() {}

    void setSoftButton2Pressed(bool pressed);
    // The mode switch (PylonUiMain::enterMode).
    void enterMode(int screenId, int sectionButton, int mode);

  protected:
    void selectPage(int page);
};

}  // namespace ui
