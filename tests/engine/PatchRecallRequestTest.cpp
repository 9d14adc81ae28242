// A whole-patch recall asked for by another thread: the engine thread serves it at the start of
// its next period and the same period's apply pass takes the recalled values.
#include <thread>
#include <utility>
#include <vector>

#include "tests/engine/EngineFixture.h"
#include "tests/support/RealTimeScope.h"

namespace {

constexpr int SLOT = 37;
constexpr int OTHER_SLOT = 38;

class PatchRecallRequests : public EngineTest {
  protected:
    // Stores the volumes into a slot, then moves the live values elsewhere.
    void storeVolumes(int slot, float a, float b) {
        panel_->timbreVolume.setTimbreValue(TIMBRE_A, a);
        panel_->timbreVolume.setTimbreValue(TIMBRE_B, b);
        ASSERT_TRUE(panel_->storeCurrentToSlot(slot));
        panel_->timbreVolume.setTimbreValue(TIMBRE_BOTH, 0.9f);
    }
    void period() { engine_->runOnePeriod(counter_++); }
    float appliedVolume(int timbre) {
        return engine_->voices_.group(timbre).settings_.timbreVolume_;
    }
    std::uint32_t counter_ = 0;
};

TEST_F(PatchRecallRequests, PostedFromAnotherThreadServedInTheNextPeriodWithoutAllocating) {
    storeVolumes(SLOT, 0.25f, 0.5f);
    period();
    ASSERT_FLOAT_EQ(appliedVolume(TIMBRE_A), 0.9f);
    // The recall's own announcements say so; the apply pass's later ones do not.
    int volumeInRecall = 0;
    int volumeOutsideRecall = 0;
    panel_->changedElementCallback_ = [&](BaseElement* e) {
        if (e == &panel_->timbreVolume)
            ++(engine_->recallRunning() ? volumeInRecall : volumeOutsideRecall);
    };
    std::thread([&] { engine_->requestPatchRecall(SLOT, true); }).join();
    // Nothing is written on the asking thread.
    EXPECT_FLOAT_EQ(panel_->timbreVolume.getTimbreValue(TIMBRE_A), 0.9f);

    testsupport::RealTimeScope scope;
    period();
    EXPECT_TRUE(scope.clean()) << scope.describe();
    EXPECT_FLOAT_EQ(panel_->timbreVolume.getTimbreValue(TIMBRE_A), 0.25f);
    EXPECT_FLOAT_EQ(panel_->timbreVolume.getTimbreValue(TIMBRE_B), 0.5f);
    EXPECT_FLOAT_EQ(appliedVolume(TIMBRE_A), 0.25f);
    EXPECT_FLOAT_EQ(appliedVolume(TIMBRE_B), 0.5f);
    EXPECT_EQ(panel_->timbreVolume.touched_, 0);
    EXPECT_GT(volumeInRecall, 0);
    EXPECT_EQ(volumeOutsideRecall, 0);
    EXPECT_FALSE(engine_->recallRunning());

    // Served once: the next period recalls nothing.
    panel_->timbreVolume.setTimbreValue(TIMBRE_A, 0.75f);
    period();
    EXPECT_FLOAT_EQ(appliedVolume(TIMBRE_A), 0.75f);
}

TEST_F(PatchRecallRequests, RequestsBeforeOnePeriod) {
    storeVolumes(SLOT, 0.25f, 0.5f);
    storeVolumes(OTHER_SLOT, 0.125f, 0.375f);
    struct Case {
        const char* what;
        std::vector<std::pair<int, bool>> requests;
        float volumeA;  // after the period
        std::uint8_t touched;
    };
    const Case cases[] = {
        {"touched marks kept", {{SLOT, false}}, 0.25f, 1},
        {"the later request wins", {{SLOT, true}, {OTHER_SLOT, true}}, 0.125f, 0},
        {"a slot beyond the patch slots recalls nothing", {{5000, true}}, 0.9f, 0},
        {"a negative slot is no request", {{-1, true}}, 0.9f, 0},
    };
    for (const Case& c : cases) {
        panel_->timbreVolume.setTimbreValue(TIMBRE_BOTH, 0.9f);
        panel_->timbreVolume.touched_ = 0;
        period();
        for (const auto& [slot, clear] : c.requests) engine_->requestPatchRecall(slot, clear);
        period();
        EXPECT_FLOAT_EQ(appliedVolume(TIMBRE_A), c.volumeA) << c.what;
        EXPECT_EQ(panel_->timbreVolume.touched_, c.touched) << c.what;
    }
}

}  // namespace
