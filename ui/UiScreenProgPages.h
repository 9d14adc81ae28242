// The pages that can be a mode's home page: the program pages, the organise pages, the two
// calibration pages and the panel-update page. Each stands as its base with the members the
// UI main object reads or writes and the references init hands it; their own behaviour is
// built on top.
#pragma once

#include <atomic>

#include "ui/UiScreenBase.h"
#include "ui/UiScreenManualCal.h"
#include "ui/UiScreenPanelCal.h"
#include "ui/UiScreenProgArp.h"
#include "ui/UiScreenProgBank.h"
#include "ui/UiScreenProgCopyPatch.h"
#include "ui/UiScreenProgModMap.h"
#include "ui/UiScreenProgOrganizeBank.h"
#include "ui/UiScreenProgOrganizeBase.h"
#include "ui/UiScreenProgOrganizePatch.h"
#include "ui/UiScreenProgOrganizeSeq.h"
#include "ui/UiScreenProgOrganizeSeqBank.h"
#include "ui/UiScreenProgPatch.h"
#include "ui/UiScreenProgSavePatch.h"
#include "ui/UiScreenProgSaveSeq.h"
#include "ui/UiScreenProgSeqBank.h"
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
    // ORGANIZE and SEQ BANK: the sequence organiser (mode 12) and the sequence-bank page
    // (mode 15) as home pages.
    void onSoftButton1Press() override { enterMode(33, SECTION_SEQ, 12); }
    void onSoftButton2Press() override { enterMode(36, SECTION_SEQ, 15); }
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

}  // namespace ui
