// The pages that can be a mode's home page: the program pages, the organise pages, the two
// calibration pages and the panel-update page. Each stands as its base with the members the
// UI main object reads or writes and the references init hands it; their own behaviour is
// built on top.
#pragma once

#include <atomic>

#include "ui/UiScreenBase.h"
#include "ui/UiScreenProgArp.h"
#include "ui/UiScreenProgBank.h"
#include "ui/UiScreenProgCopyPatch.h"
#include "ui/UiScreenProgModMap.h"
#include "ui/UiScreenProgPatch.h"
#include "ui/UiScreenProgSavePatch.h"
#include "ui/UiScreenProgSaveSeq.h"
#include "ui/UiScreenProgStep.h"
#include "ui/UiState.h"

namespace ui {

class UiScreenEditName;
class UiScreenProgCopySeq;
class UiScreenProgOrganizeBase;
class UiScreenConfirmInitSeq;
class UiScreenConfirmInitSeqBank;
class UiScreenConfirmSeqPatchLock;
class UiScreenSeqChain;
class UiScreenSeqParamRec;
class UiScreenSeqProb;

// --- Sequence pages (modes 4, 5, 13, 15) ---
class UiScreenProgSeq : public UiScreenProgBase {
  public:
    UiScreenProgSeq(const ui_screen_construction_args_t& args, UiScreenProgSaveSeq& save)
        : UiScreenProgBase(args), saveSeqScreen_(save) {}
    UiScreenProgSaveSeq& saveSeqScreen_;
    UiScreenEditName* editNameScreen_ = nullptr;
    UiScreenProgCopySeq* copySeqScreen_ = nullptr;
    UiScreenSeqChain* chainScreen_ = nullptr;
    UiScreenConfirmSeqPatchLock* patchLockScreen_ = nullptr;
    UiScreenConfirmInitSeq* initSeqScreen_ = nullptr;
};

class UiScreenProgCopySeq : public UiScreenProgBase {
  public:
    using UiScreenProgBase::UiScreenProgBase;
};

class UiScreenProgSeqBank : public UiScreenProgBase {
  public:
    UiScreenProgSeqBank(const ui_screen_construction_args_t& args, UiScreenProgSaveSeq& save)
        : UiScreenProgBase(args), saveSeqScreen_(save) {}
    UiScreenProgSaveSeq& saveSeqScreen_;
    UiScreenEditName* editNameScreen_ = nullptr;
    UiScreenConfirmInitSeqBank* confirmInitSeqBankScreen_ = nullptr;
};

// --- Organise pages (modes 8, 9, 12, 16) ---
enum class OrganizeState {
    SelectSource,
    SelectSourceBank,
    ConfirmSource,
    ConfirmSourceBank,
    SelectDestination,
    SelectDestinationBank,
    ReadyToConfirm,
    ReadyToConfirmBank
};
class UiStateOrganizeBase : public UiStateBase<UiScreenProgOrganizeBase> {
  public:
    using UiStateBase::UiStateBase;
};

class UiScreenProgOrganizeBase : public UiScreenProgBase,
                                 public UiStateContext<UiStateOrganizeBase, OrganizeState, 8> {
  public:
    static constexpr int STATE_COUNT = 8;
    // Takes the eight states in OrganizeState order.
    UiScreenProgOrganizeBase(const ui_screen_construction_args_t& args, int titleTextId,
                             std::array<std::unique_ptr<UiStateOrganizeBase>, 8> states);
    int titleTextId() const { return titleTextId_; }
    // The bank page the patch and bank organisers' states work with.
    UiScreenProgBank* bankPage_ = nullptr;

  protected:
    int titleTextId_;
};

// Eight states doing nothing yet, bound to their screen after it exists.
std::array<std::unique_ptr<UiStateOrganizeBase>, 8> organizeStates();

class UiScreenProgOrganizePatch : public UiScreenProgOrganizeBase {
  public:
    using UiScreenProgOrganizeBase::UiScreenProgOrganizeBase;
};
class UiScreenProgOrganizeBank : public UiScreenProgOrganizeBase {
  public:
    using UiScreenProgOrganizeBase::UiScreenProgOrganizeBase;
};
class UiScreenProgOrganizeSeqBank : public UiScreenProgOrganizeBase {
  public:
    using UiScreenProgOrganizeBase::UiScreenProgOrganizeBase;
};
class UiScreenProgOrganizeSeq : public UiScreenProgOrganizeBase {
  public:
    static constexpr int TITLE_TEXT = 925;  // "ORGANIZE SEQ"
    explicit UiScreenProgOrganizeSeq(const ui_screen_construction_args_t& args)
        : UiScreenProgOrganizeBase(args, TITLE_TEXT, organizeStates()) {}
};

// --- Calibration pages (modes 6, 7) ---
class UiScreenManualCal : public UiScreenProgBase {
  public:
    using UiScreenProgBase::UiScreenProgBase;
};
class UiScreenPanelCal : public UiScreenProgBase {
  public:
    using UiScreenProgBase::UiScreenProgBase;
};

}  // namespace ui
