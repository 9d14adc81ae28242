// A UI main object built over a real panel state and localizer, with the graphics library on
// the host display and a fresh data root.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "elements/PanelState.h"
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
        patches_ = std::make_unique<storage::PatchManager>(*panel_);
        settings_ =
            std::make_unique<storage::UserSettingsManager>(*panel_, *patches_, [](int, int) {});
        ui::UiNeighbours n;
        n.panelState = panel_.get();
        n.localizer = &localizer_;
        n.settings = settings_.get();
        n.recallSlot = [this](int slot) { recalled_.push_back(slot); };
        ui_ = std::make_unique<ui::PylonUiMain>(std::move(n));
    }
    void TearDown() override {
        ui_.reset();
        settings_.reset();
        patches_.reset();
        panel_.reset();
        platform::mqReset();
        platform::rtResetPorts();
    }

    testsupport::TempRoot root_;
    Localizer localizer_;
    std::unique_ptr<PanelState> panel_;
    std::unique_ptr<storage::PatchManager> patches_;
    std::unique_ptr<storage::UserSettingsManager> settings_;
    std::vector<int> recalled_;
    std::unique_ptr<ui::PylonUiMain> ui_;
};

}  // namespace uitest
