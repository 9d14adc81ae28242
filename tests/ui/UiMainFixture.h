// A UI main object built over a real panel state and localizer, with the graphics library on
// the host display and a fresh data root.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "contracts/SharedRates.h"
#include "contracts/TuningData.h"
#include "dsp/CurveTables.h"
#include "dsp/LookupTables.h"
#include "elements/PanelProcessor.h"
#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "engine/RtChannels.h"
#include "midi/ChordManager.h"
#include "platform/MessageQueue.h"
#include "platform/RtPort.h"
#include "storage/PatchManager.h"
#include "storage/UserSettingsManager.h"
#include "tests/support/TempRoot.h"
#include "ui/PylonUiMain.h"
#include "ui/text/Localizer.h"

namespace uitest {

class UiMainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::mqReset();
        platform::rtResetPorts();
        panel_ = std::make_unique<PanelState>();
        if (withEngine_) buildEngine();
        patches_ = std::make_unique<storage::PatchManager>(*panel_);
        settings_ =
            std::make_unique<storage::UserSettingsManager>(*panel_, *patches_, [](int, int) {});
        ui::UiNeighbours n;
        n.panelState = panel_.get();
        n.engine = engine_.get();
        n.patches = patches_.get();
        n.localizer = &localizer_;
        n.settings = settings_.get();
        if (!directRecall_) {
            n.recallSlot = [this](int slot, bool clearTouched) {
                recalled_.push_back(slot);
                recallClears_.push_back(clearTouched);
            };
        }
        ui_ = std::make_unique<ui::PylonUiMain>(std::move(n));
    }
    void TearDown() override {
        ui_.reset();
        settings_.reset();
        patches_.reset();
        engine_.reset();
        processor_.reset();
        panel_.reset();
        platform::mqReset();
        platform::rtResetPorts();
    }

    // The engine object over the panel state, not started: the UI's flows reach its
    // modulation map, voice groups and flags.
    void buildEngine() {
        static const bool tables = [] {
            buildCurveTables();
            buildLookupTables();
            return true;
        }();
        (void)tables;
        processor_ = std::make_unique<PanelProcessor>(panel_.get(), &rates_);
        engine_ = std::make_unique<PylonSoundengine>(
            EngineNeighbours{*panel_, *processor_, rates_, chords_, tuning_, offsets_});
    }

    bool withEngine_ = false;
    // True: recalls go straight to the patch store instead of being recorded.
    bool directRecall_ = false;
    testsupport::TempRoot root_;
    SharedRates rates_;
    TuningData tuning_;
    TuningOffsets offsets_{};
    ChordManager chords_;
    std::unique_ptr<PanelProcessor> processor_;
    std::unique_ptr<PylonSoundengine> engine_;
    Localizer localizer_;
    std::unique_ptr<PanelState> panel_;
    std::unique_ptr<storage::PatchManager> patches_;
    std::unique_ptr<storage::UserSettingsManager> settings_;
    std::vector<int> recalled_;
    std::vector<bool> recallClears_;  // whether each recall asked for the touched marks cleared
    std::unique_ptr<ui::PylonUiMain> ui_;
};

// The same with the engine object, its end of real-time port 5 open and the UI initialised.
class UiMainWithEngineTest : public UiMainTest {
  protected:
    UiMainWithEngineTest() { withEngine_ = true; }
    void SetUp() override {
        UiMainTest::SetUp();
        engineEnd_ = createXddpSocket(5, 4096);
        ui_->init();
    }
    void TearDown() override {
        platform::rtClose(engineEnd_);
        UiMainTest::TearDown();
    }
    int engineEnd_ = -1;
};

}  // namespace uitest
