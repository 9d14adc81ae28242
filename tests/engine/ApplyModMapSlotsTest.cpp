// Modulation-map slot edits through the real apply pass: the rules that keep a slot consistent,
// what reaches the slot table in the same pass, and the order of the change reports.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ApplyHelpers.h"
#include "engine/ApplyModMapSlots.h"
#include "engine/ParameterApply.h"
#include "tests/engine/EngineFixture.h"

namespace {

using S = ModMapSource;
using D = ModMapDest;
using F = ModMapFunction;
using FD = ModMapFunctionDest;
using Reports = std::vector<int>;

class ApplyModMapSlotsTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        for (int n = 0; n < MOD_MAP_SLOTS; ++n) panel_->initModMapSlotBoth(n);
        engine_->applyChangedParameters();
        engine_->callbacks_.modMapChangeCallback_ = [this](ModMapChange c) {
            reports_.push_back(static_cast<int>(c));
        };
        engine_->callbacks_.anyButtonCallback_ = [this](BaseElement*) { ++buttons_; };
    }

    Reports pass() {
        reports_.clear();
        buttons_ = 0;
        engine_->applyChangedParameters();
        return reports_;
    }

    const ModMapSlot& slot(int timbre, int n) {
        return engine_->modulation_.modMap_.slotTable(timbre).slots_[static_cast<std::size_t>(n)];
    }

    Reports reports_;
    int buttons_ = 0;
};

TEST_F(ApplyModMapSlotsTest, TwoInputFunctionsKeepTheirFunctionDestinationAtTheDestination) {
    VirtualIncDec& function = panel_->modMapFunction[2];
    VirtualIncDec& functionDest = panel_->modMapFunctionDest[2];
    function.setIndex(TIMBRE_A, modIndex(F::Sum));
    EXPECT_EQ(pass(), (Reports{2, 3}));
    EXPECT_EQ(functionDest.index(TIMBRE_A), modIndex(FD::Dest));
    EXPECT_EQ(slot(TIMBRE_A, 2).function_.load(), modIndex(F::Sum));
    EXPECT_EQ(slot(TIMBRE_A, 2).functionDest_.load(), modIndex(FD::Dest));

    // Back to a one-input function: the function destination falls back to the source, and
    // the slot record has both in the same pass, function first.
    function.setIndex(TIMBRE_A, modIndex(F::Slew));
    EXPECT_EQ(pass(), (Reports{2, 3}));
    EXPECT_EQ(functionDest.index(TIMBRE_A), modIndex(FD::Source));
    EXPECT_EQ(slot(TIMBRE_A, 2).function_.load(), modIndex(F::Slew));
    EXPECT_EQ(slot(TIMBRE_A, 2).functionDest_.load(), modIndex(FD::Source));
    EXPECT_EQ(pass(), Reports{});
}

TEST_F(ApplyModMapSlotsTest, AGlobalDestinationDropsAPerVoiceSourceAndReportsDestinationFirst) {
    panel_->modMapSource[0].setIndex(TIMBRE_A, modIndex(S::Lfo1Uni));
    panel_->modMapController[0].setIndex(TIMBRE_A, modIndex(S::VcaEnv));
    panel_->modMapDest[0].setIndex(TIMBRE_A, modIndex(D::Filter1Cutoff));
    pass();
    EXPECT_EQ(slot(TIMBRE_A, 0).sourceRow_.load(),
              modMapSourceRow(modIndex(S::Lfo1Uni), modIndex(D::Filter1Cutoff), 0, TIMBRE_A));
    EXPECT_NE(slot(TIMBRE_A, 0).sourceRow_.load(), 0);

    panel_->modMapDest[0].setIndex(TIMBRE_A, modIndex(D::CvOut1));
    const Reports reports = pass();
    EXPECT_EQ(panel_->modMapSource[0].index(TIMBRE_A), modIndex(S::None));
    EXPECT_EQ(panel_->modMapController[0].index(TIMBRE_A), modIndex(S::None));
    EXPECT_EQ(slot(TIMBRE_A, 0).destRow_.load(), modIndex(D::CvOut1));
    EXPECT_EQ(slot(TIMBRE_A, 0).sourceRow_.load(),
              modMapSourceRow(modIndex(S::None), modIndex(D::CvOut1), 0, TIMBRE_A));
    EXPECT_EQ(slot(TIMBRE_A, 0).controllerRow_.load(), 0);
    EXPECT_EQ(reports, (Reports{4, 0, 1}));
}

TEST_F(ApplyModMapSlotsTest, PerVoiceSourceUnderAGlobalDestinationJumpsByItsFormerRow) {
    VirtualIncDec& source = panel_->modMapSource[5];
    panel_->modMapDest[5].setIndexBoth(modIndex(D::DelayMix));
    pass();
    ASSERT_EQ(panel_->modMapSourceRow[5].index(TIMBRE_A), 0);

    // Row none: the source becomes the keyboard.
    source.setIndex(TIMBRE_A, modIndex(S::FilterEnv));
    pass();
    EXPECT_EQ(source.index(TIMBRE_A), modIndex(S::Kb));
    const int kbRow = modMapSourceRow(modIndex(S::Kb), modIndex(D::DelayMix), 5, TIMBRE_A);
    EXPECT_EQ(panel_->modMapSourceRow[5].index(TIMBRE_A), kbRow);
    EXPECT_EQ(slot(TIMBRE_A, 5).sourceRow_.load(), kbRow);

    // A row in use: the per-voice source becomes none.
    source.setIndex(TIMBRE_A, modIndex(S::Lfo2Bi));
    pass();
    EXPECT_EQ(source.index(TIMBRE_A), modIndex(S::None));
    EXPECT_EQ(slot(TIMBRE_A, 5).sourceRow_.load(),
              modMapSourceRow(modIndex(S::None), modIndex(D::DelayMix), 5, TIMBRE_A));
}

TEST_F(ApplyModMapSlotsTest, LinkedEditHandlesTimbreAThenBAndReportsEachTimbre) {
    panel_->modMapFunction[7].setIndexBoth(modIndex(F::Max));
    panel_->modMapMute[7].setTimbreState(TIMBRE_A, 1);
    panel_->modMapMute[7].setTimbreState(TIMBRE_B, 1);
    EXPECT_EQ(pass(), (Reports{2, 2, 3, 3, 8, 8}));
    // One button report per element, not per timbre: function, function destination, mute.
    EXPECT_EQ(buttons_, 3);
    for (int t : {TIMBRE_A, TIMBRE_B}) {
        EXPECT_EQ(slot(t, 7).function_.load(), modIndex(F::Max)) << t;
        EXPECT_EQ(slot(t, 7).functionDest_.load(), modIndex(FD::Dest)) << t;
        EXPECT_EQ(slot(t, 7).mute_.load(), 1) << t;
    }
}

TEST_F(ApplyModMapSlotsTest, SoloSetsOnlyItsTimbresMaskBit) {
    engine_->modulation_.modMap_.slotTable(TIMBRE_A).soloMask_.store(0x8001);
    panel_->modMapSolo[2].setTimbreState(TIMBRE_B, 1);
    EXPECT_EQ(pass(), Reports{9});
    EXPECT_EQ(engine_->modulation_.modMap_.slotTable(TIMBRE_B).soloMask_.load(), 0x0004);
    EXPECT_EQ(engine_->modulation_.modMap_.slotTable(TIMBRE_A).soloMask_.load(), 0x8001);
    EXPECT_EQ(slot(TIMBRE_B, 2).solo_.load(), 1);

    // Setting and clearing one slot keeps the other bits too.
    engine_->modulation_.modMap_.setSlotSolo(TIMBRE_B, 15, true);
    engine_->modulation_.modMap_.setSlotSolo(TIMBRE_B, 2, false);
    EXPECT_EQ(engine_->modulation_.modMap_.slotTable(TIMBRE_B).soloMask_.load(), 0x8000);
}

TEST_F(ApplyModMapSlotsTest, AmountsAreLimitedTogetherAndRoundedToFourDecimals) {
    VirtualCoarseFineKnob& depth = panel_->modMapFunctionDepth[9];
    VirtualCoarseFineKnob& amount = panel_->modMapControllerAmount[9];
    depth.setUnitValue(TIMBRE_B, 0.8f);
    pass();
    amount.setUnitValue(TIMBRE_B, 0.5f);
    // The amount is rewritten to 1 - 0.8 before it is copied, all in one pass.
    EXPECT_EQ(pass(), Reports{5});
    EXPECT_NEAR(amount.timbreDisplayValue(TIMBRE_B), 0.2f, 1e-4f);
    EXPECT_FLOAT_EQ(slot(TIMBRE_B, 9).controllerAmount_.load(), 0.2f);
    EXPECT_FLOAT_EQ(slot(TIMBRE_B, 9).depth_.load(), 0.8f);

    panel_->modMapFunctionParameter[9].setUnitValue(TIMBRE_B, 0.123456f);
    pass();
    EXPECT_FLOAT_EQ(slot(TIMBRE_B, 9).functionParameter_.load(), 0.1235f);
}

// The step's limit against the per-timbre helpers on the same values: sums exactly at -1 and 1
// (kept), one step beyond (rewritten), values that are not numbers, and a timbre out of range
// whose flags are down (left alone), in every flag pattern.
TEST_F(ApplyModMapSlotsTest, LimitMatchesThePerTimbreHelpers) {
    const float nan = std::nanf("");
    const float above = std::nextafter(0.75f, 1.0f);
    const float below = std::nextafter(0.25f, 0.0f);
    struct Values {
        float amountA, depthA, amountB, depthB;  // normalised, range -1..1
    };
    const Values cases[] = {
        {0.75f, 0.75f, 0.25f, 0.25f}, {0.75f, above, 0.5f, 0.5f}, {above, 0.75f, 0.25f, below},
        {0.5f, 0.5f, below, 0.25f},   {1.0f, 1.0f, 0.0f, 0.0f},   {nan, 1.0f, 1.0f, nan},
        {0.9f, 0.2f, 0.1f, 0.95f},    {-0.0f, 0.0f, 1.0f, 0.74f},
    };
    constexpr int SLOT = 6;
    VirtualCoarseFineKnob& amount = panel_->modMapControllerAmount[SLOT];
    VirtualCoarseFineKnob& depth = panel_->modMapFunctionDepth[SLOT];
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    const auto set = [&](const Values& v, unsigned flags) {
        amount.valueA_ = v.amountA;
        depth.valueA_ = v.depthA;
        amount.valueB_ = v.amountB;
        depth.valueB_ = v.depthB;
        amount.changedA_.store(flags & 1);
        amount.changedB_.store(flags >> 1 & 1);
        depth.changedA_.store(flags >> 2 & 1);
        depth.changedB_.store(flags >> 3 & 1);
    };
    for (const Values& v : cases) {
        for (unsigned flags = 0; flags < 16; ++flags) {
            set(v, flags);
            for (int t : {TIMBRE_A, TIMBRE_B})
                if (amount.isChanged(t)) apply_helpers::limitPair(amount, depth, t);
            for (int t : {TIMBRE_A, TIMBRE_B})
                if (depth.isChanged(t)) apply_helpers::limitPair(depth, amount, t);
            const std::uint32_t want[4] = {bits(amount.valueA_), bits(depth.valueA_),
                                           bits(amount.valueB_), bits(depth.valueB_)};
            set(v, flags);
            ApplyContext context{*engine_};
            apply_steps::modMapSlots(context);
            const std::uint32_t got[4] = {bits(amount.valueA_), bits(depth.valueA_),
                                          bits(amount.valueB_), bits(depth.valueB_)};
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(got[i], want[i])
                    << "value " << i << ", flags " << flags << ", case " << v.amountA << " "
                    << v.depthA << " " << v.amountB << " " << v.depthB;
        }
    }
}

// Random slot edits, each round with its own pattern of raised flags, through the slot step
// alone. Every callback the step makes is folded into a digest with what it could see at that
// moment: which callback and argument, and every mod-map element (values, indices, positions,
// flags) and both slot tables. The digests come from a build known to be right, so a reordered
// report, a store moved past its report, a flag cleared early or a changed value all show.
class ModMapSlotTraceTest : public ApplyModMapSlotsTest {
  protected:
    void SetUp() override {
        ApplyModMapSlotsTest::SetUp();
        elements_ = panel_->ModMapElements::elementList();
        for (std::size_t i = 0; i < elements_.size(); ++i) ids_[elements_[i]] = static_cast<int>(i);
        panel_->changedElementCallback_ = [this](BaseElement* e) { event(1, idOf(e)); };
        engine_->callbacks_.anyButtonCallback_ = [this](BaseElement* e) { event(2, idOf(e)); };
        engine_->callbacks_.modMapChangeCallback_ = [this](ModMapChange c) {
            event(3, static_cast<int>(c));
        };
    }

    int idOf(BaseElement* e) const {
        const auto it = ids_.find(e);
        return it == ids_.end() ? -1 : it->second;
    }

    void mix(std::uint64_t v) {
        digest_ = (digest_ ^ v) * 0x100000001b3ull;
        digest_ ^= digest_ >> 29;
    }
    void mixFloat(float v) { mix(std::bit_cast<std::uint32_t>(v)); }

    void event(int kind, int arg) {
        ++events_;
        mix(static_cast<std::uint64_t>(kind) << 32 | static_cast<std::uint32_t>(arg));
        for (BaseElement* e : elements_) {
            auto* p = static_cast<PerTimbreElement*>(e);
            mix(p->changedA_.load() | p->changedB_.load() << 8);
            if (auto* s = dynamic_cast<BaseIncDec*>(e)) {
                mix(s->indexA_ | s->indexB_ << 8);
                mixFloat(s->positionA_);
                mixFloat(s->positionB_);
            } else if (auto* k = dynamic_cast<BaseKnob*>(e)) {
                for (float v :
                     {k->valueA_.load(), k->valueB_.load(), k->offsetA_.load(), k->offsetB_.load()})
                    mixFloat(v);
            } else if (auto* g = dynamic_cast<BaseToggle*>(e)) {
                mix(g->stateA_ | g->stateB_ << 8);
                mixFloat(g->floatA_);
                mixFloat(g->floatB_);
            }
        }
        for (int t : {TIMBRE_A, TIMBRE_B}) {
            ModMapSlotTable& table = engine_->modulation_.modMap_.slotTable(t);
            mix(table.soloMask_.load());
            for (const ModMapSlot& s : table.slots_) {
                mixFloat(s.depth_.load());
                mixFloat(s.controllerAmount_.load());
                mixFloat(s.functionParameter_.load());
                mix(s.sourceRow_.load() | s.controllerRow_.load() << 8 | s.function_.load() << 16 |
                    s.functionDest_.load() << 24);
                mix(s.destRow_.load() | s.mute_.load() << 8 | s.solo_.load() << 16);
            }
        }
    }

    std::uint32_t next() { return static_cast<std::uint32_t>(random_()); }
    bool chance(unsigned percent) { return next() % 100 < percent; }

    // A selector position: mostly inside its list, now and then a byte a damaged patch holds.
    void edit(VirtualIncDec& s, int t) {
        if (chance(40)) return;
        const unsigned v = chance(8) ? next() % 256 : next() % static_cast<unsigned>(s.count_);
        s.index(t) = static_cast<std::uint8_t>(v);
    }
    // Normalised knob values over the whole range, so the pair limit often acts; now and then
    // one that is not a number.
    void edit(VirtualKnob& k, int t) {
        if (chance(40)) return;
        k.value(t) = chance(3) ? NAN : static_cast<float>(next() % 10001) / 10000.0f;
    }
    void edit(VirtualToggle& g, int t) {
        if (!chance(40)) g.state(t) = static_cast<std::uint8_t>(next() % 2);
    }
    // None, A, B or both; most rounds raise nearly everything, as a recall does.
    void raise(PerTimbreElement& e, unsigned busy) {
        e.changedA_.store(chance(busy) ? 1 : 0);
        e.changedB_.store(chance(busy) ? 1 : 0);
    }

    void randomRound(unsigned busy) {
        ModMapElements& p = *panel_;
        for (std::size_t n = 0; n < MOD_MAP_SLOTS; ++n) {
            for (int t : {TIMBRE_A, TIMBRE_B}) {
                for (VirtualIncDec* s :
                     {&p.modMapSource[n], &p.modMapSourceRow[n], &p.modMapController[n],
                      &p.modMapControllerRow[n], &p.modMapFunction[n], &p.modMapFunctionDest[n],
                      &p.modMapDest[n]})
                    edit(*s, t);
                for (VirtualKnob* k : {static_cast<VirtualKnob*>(&p.modMapControllerAmount[n]),
                                       static_cast<VirtualKnob*>(&p.modMapFunctionParameter[n]),
                                       static_cast<VirtualKnob*>(&p.modMapFunctionDepth[n])})
                    edit(*k, t);
                edit(p.modMapMute[n], t);
                edit(p.modMapSolo[n], t);
            }
        }
        for (BaseElement* e : elements_) raise(*static_cast<PerTimbreElement*>(e), busy);
    }

    std::array<BaseElement*, ModMapElements::COUNT> elements_{};
    std::unordered_map<BaseElement*, int> ids_;
    std::mt19937 random_{20261218};
    std::uint64_t digest_ = 0xcbf29ce484222325ull;
    int events_ = 0;
};

TEST_F(ModMapSlotTraceTest, CallbacksAndWhatTheySeeStayTheSame) {
    struct Round {
        unsigned busy;  // percent of flags raised
        int events;
        std::uint64_t digest;
    };
    const Round rounds[] = {
        {100, 492, 0x83d8adda3309b099ull}, {100, 498, 0x138c87b1e91a7516ull},
        {90, 482, 0x77f32314ef963dbaull},  {60, 379, 0x0ef08f1e46e7fad7ull},
        {30, 239, 0xc06ad998668486e7ull},  {10, 71, 0xa87294bd00459c9full},
        {100, 517, 0x14fb433749186895ull}, {75, 446, 0xe5ad88a456a5e846ull},
        {50, 336, 0x4ab40e5745d3dfefull},  {100, 510, 0xd4b35a52a7d3a762ull},
        {5, 33, 0x220dac76307e3b84ull},    {100, 516, 0x1a631ebcfcda8388ull},
    };
    ApplyContext context{*engine_};
    std::string actual;
    for (std::size_t r = 0; r < std::size(rounds); ++r) {
        randomRound(rounds[r].busy);
        digest_ = 0xcbf29ce484222325ull;
        events_ = 0;
        apply_steps::modMapSlots(context);
        char line[64];
        std::snprintf(line, sizeof line, "{%u, %d, 0x%016llxull}, ", rounds[r].busy, events_,
                      static_cast<unsigned long long>(digest_));
        actual += line;
        EXPECT_EQ(events_, rounds[r].events) << "round " << r;
        EXPECT_EQ(digest_, rounds[r].digest) << "round " << r;
    }
    // A pass with nothing raised calls nothing.
    for (BaseElement* e : elements_) raise(*static_cast<PerTimbreElement*>(e), 0);
    events_ = 0;
    apply_steps::modMapSlots(context);
    EXPECT_EQ(events_, 0);
    if (HasFailure()) std::printf("this build's rounds: %s\n", actual.c_str());
}

}  // namespace

// A source byte a damaged patch left beyond the list, and a depth that is not a number, reach
// the slot table as none and 0.
TEST_F(ApplyModMapSlotsTest, DamagedSourceAndDepthReachTheTableAsNone) {
    PanelState& p = *panel_;
    p.modMapSource[6].index(TIMBRE_A) = 250;
    p.modMapFunctionDepth[6].valueA_ = std::numeric_limits<float>::quiet_NaN();
    p.modMapSource[6].markChanged(TIMBRE_A);
    p.modMapFunctionDepth[6].markChanged(TIMBRE_A);
    pass();
    const ModMapSlot& a = slot(TIMBRE_A, 6);
    EXPECT_EQ(a.sourceRow_.load(), 0);
    EXPECT_EQ(a.depth_.load(), 0.0f);
}

// Selector bytes a damaged patch left beyond their lists reach the slot table as none, as the
// modulation thread reads anything outside its tables: a destination beyond the 74, a function
// destination beyond the five and a function beyond the 19.
TEST_F(ApplyModMapSlotsTest, DamagedDestinationAndFunctionBytesReachTheTableAsNone) {
    struct Case {
        const char* what;
        std::array<VirtualIncDec, MOD_MAP_SLOTS> ModMapElements::*element;
        std::uint8_t value;
        std::atomic<std::uint8_t> ModMapSlot::*field;
    };
    const Case cases[] = {
        {"destination 99", &ModMapElements::modMapDest, 99, &ModMapSlot::destRow_},
        {"function destination 9", &ModMapElements::modMapFunctionDest, 9,
         &ModMapSlot::functionDest_},
        {"function 200", &ModMapElements::modMapFunction, 200, &ModMapSlot::function_},
    };
    for (const Case& c : cases) {
        for (int t : {TIMBRE_A, TIMBRE_B}) {
            VirtualIncDec& element = ((*panel_).*c.element)[6];
            element.index(t) = c.value;
            element.markChanged(t);
            pass();
            EXPECT_EQ(static_cast<int>((slot(t, 6).*c.field).load()), 0)
                << c.what << " of timbre " << t;
            EXPECT_EQ(slot(t, 6).sourceRow_.load(), 0) << c.what;
        }
    }
}
