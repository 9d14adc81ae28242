// The nine states of the modulation-map page: slot selection, init of a slot or the whole map,
// copy of a slot, and the quick assignment of a source, controller or destination.
#pragma once

#include "ui/UiScreenProgModMap.h"

namespace ui {

class UiStateModMapNormal : public UiStateModMapBase {
  public:
    using UiStateModMapBase::UiStateModMapBase;
    void enter() override;
    void onProgStepPress() override;
    void onTimbreChangeFinished() override;
    void onCopyPress() override;
    void onEnterRelease() override;
    void onInitRelease() override;
};

class UiStateModMapInitHeldDown : public UiStateModMapBase {
  public:
    using UiStateModMapBase::UiStateModMapBase;
    void onInitRelease() override;
    void onModMapButton() override;
};

class UiStateModMapInitingEntireModMap : public UiStateModMapBase {
  public:
    using UiStateModMapBase::UiStateModMapBase;
    void onInitRelease() override;
};

class UiStateModMapInitingElsewhere : public UiStateModMapBase {
  public:
    using UiStateModMapBase::UiStateModMapBase;
    void onInitRelease() override;
};

// The two copy states: choosing the slot to copy onto, then ENTER to copy.
class UiStateModMapCopySelectingDest : public UiStateModMapBase {
  public:
    using UiStateModMapBase::UiStateModMapBase;
    void enter() override;
    void exit() override;
    void onProgStepPress() override;
    void onTimbreChangeFinished() override;
    void onInitRelease() override;
};

class UiStateModMapCopyWaitingForConfirm : public UiStateModMapCopySelectingDest {
  public:
    using UiStateModMapCopySelectingDest::UiStateModMapCopySelectingDest;
    void enter() override;
    void onEnterRelease() override;
};

// Quick assign of one field: the field blinks and takes what the player touches next.
class UiStateModMapQuickAssign : public UiStateModMapBase {
  public:
    UiStateModMapQuickAssign(UiScreenProgModMap* screen, UiScreenProgModMap::Field field)
        : UiStateModMapBase(screen), field_(field) {}
    void enter() override;
    void exit() override;
    void update() override;
    void onProgStepPress() override;
    void onTimbreChangeFinished() override;
    void onEnterRelease() override;
    void onInitRelease() override;
    void onFieldDefocused() override;
    void onSourceOffered(int source) override;

  private:
    UiScreenProgModMap::Field field_;
};

}  // namespace ui
