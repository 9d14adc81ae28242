// A panel state with a recording change callback, for element tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dsp/LookupTables.h"
#include "elements/PanelState.h"

// Text ids of the default table used by the tests.
inline constexpr int TEXT_ON = 25;
inline constexpr int TEXT_OFF = 26;

class ElementTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static const bool built = [] {
            buildLookupTables();
            return true;
        }();
        (void)built;
    }

    void SetUp() override {
        panel_ = std::make_unique<PanelState>();
        notified_.reserve(64);
        panel_->changedElementCallback_ = [this](BaseElement* e) { notified_.push_back(e); };
    }

    // A stand-alone element reports to the fixture's panel state, as the panel's own do.
    void attach(NamedElement& element) { element.panelState_ = panel_.get(); }

    std::size_t notifications() const { return notified_.size(); }
    void clearNotifications() { notified_.clear(); }

    std::unique_ptr<PanelState> panel_;
    std::vector<BaseElement*> notified_;
};
