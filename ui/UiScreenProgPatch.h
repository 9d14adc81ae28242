// The patch page (screen 26, mode 1, the start-up screen): the current library patch with its
// bank, name, edited marker and voice meters; patches are chosen with the encoder or the
// program buttons, compared, renamed, and the save, copy, organise and arrangement screens
// open from here.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "ui/UiComponentV9Rect.h"
#include "ui/UiScreenBase.h"

namespace ui {

class UiScreenEditName;
class UiScreenProgBank;
class UiScreenProgCopyPatch;
class UiScreenProgSavePatch;

class UiScreenProgPatch : public UiScreenProgBase {
  public:
    static constexpr int VOICE_COUNT = 8;
    UiScreenProgPatch(const ui_screen_construction_args_t& args, UiScreenProgSavePatch& save);
    ~UiScreenProgPatch() override;

    // Recalls library patch (bank, patch) into both timbres and makes it the current patch.
    void selectPatch(int bank, int patch);
    // The encoder: one library slot back (LV_KEY_LEFT) or on (LV_KEY_RIGHT), wrapping.
    void stepPatch(std::uint32_t key);

    void update() override;
    void onSoftButton0Press() override { editName(); }
    void onSoftButton1Press() override { enterMode(63, SECTION_PATCH, 8); }
    void onSoftButton2Press() override;
    void onShow() override;
    void redraw() override;
    void onInitUsedElsewhere() override { initHold_ = 2; }
    void onProgStepPress() override;
    void onInitPress() override { initHold_ = 1; }
    void onInitRelease() override;
    void onCopyPress() override;
    void onSavePress() override;
    void onCompare(bool pressed) override;
    void enterPage() override;
    void updatePage() override;

    void editName();
    // The name editor's confirm: renames the current patch.
    void renamePatch(const std::string& name);

    const char* titleText() const { return titleText_.data(); }
    bool editedMarkerShown() const;
    bool titleShown() const;
    lv_obj_t* listCanvas() const { return listCanvas_.canvas(); }

    UiScreenProgSavePatch& savePatchScreen_;
    UiScreenEditName* editNameScreen_ = nullptr;
    UiScreenProgCopyPatch* copyPatchScreen_ = nullptr;
    UiScreenProgBank* bankPage_ = nullptr;
    int initHold_ = 0;
    std::function<void(std::string)> renamePatchCallback_;
    int blinkCount_ = 0;
    bool titleShown_ = false;
    bool refreshRequest_ = false;

    const UiComponentV9Rect<15, 12>& voiceMeter(int voice) const { return *voiceMeters_[voice]; }

  private:
    static void onListKey(lv_event_t* event);
    void lightProgButtons(bool bankTest);
    int selectedBank() const;
    void sendProgramChange(int bank, int patch);

    UiComponentV9Rect<124, 16> headerLeft_;
    UiComponentV9Rect<131, 16> headerRight_;
    UiComponentV9Rect<256, 37> listCanvas_;
    std::array<std::unique_ptr<UiComponentV9Rect<15, 12>>, VOICE_COUNT> voiceMeters_{};
    std::array<lv_obj_t*, VOICE_COUNT> voiceNumberLabels_{};
    // The grey each meter shows; -1 before its first fill.
    std::array<int, VOICE_COUNT> meterGreys_{-1, -1, -1, -1, -1, -1, -1, -1};
    lv_obj_t* titleLabel_ = nullptr;
    lv_obj_t* nameLabel_ = nullptr;
    lv_obj_t* editedMarker_ = nullptr;
    std::array<char, 32> titleText_{};
};

}  // namespace ui
