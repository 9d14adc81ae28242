// A UI main object built over a real panel state and localizer, with the graphics library on
// the host display and a fresh data root.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "elements/PanelState.h"
#include "platform/MessageQueue.h"
#include "platform/RtPort.h"
#include "tests/support/TempRoot.h"
#include "ui/PylonUiMain.h"
#include "ui/text/Localizer.h"

namespace uitest {

class UiMainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::mqReset();
        panel_ = std::make_unique<PanelState>();
        ui::UiNeighbours n;
        n.panelState = panel_.get();
        n.localizer = &localizer_;
        n.recallSlot = [this](int slot) { recalled_.push_back(slot); };
        ui_ = std::make_unique<ui::PylonUiMain>(std::move(n));
    }
    void TearDown() override {
        ui_.reset();
        panel_.reset();
        platform::mqReset();
    }

    testsupport::TempRoot root_;
    Localizer localizer_;
    std::unique_ptr<PanelState> panel_;
    std::vector<int> recalled_;
    std::unique_ptr<ui::PylonUiMain> ui_;
};

}  // namespace uitest
