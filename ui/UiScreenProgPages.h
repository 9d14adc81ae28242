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
#include "ui/UiScreenProgCopySeq.h"
#include "ui/UiScreenProgModMap.h"
#include "ui/UiScreenProgOrganizeBank.h"
#include "ui/UiScreenProgOrganizeBase.h"
#include "ui/UiScreenProgOrganizePatch.h"
#include "ui/UiScreenProgOrganizeSeq.h"
#include "ui/UiScreenProgOrganizeSeqBank.h"
#include "ui/UiScreenProgPatch.h"
#include "ui/UiScreenProgSavePatch.h"
#include "ui/UiScreenProgSaveSeq.h"
#include "ui/UiScreenProgSeq.h"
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

}  // namespace ui
