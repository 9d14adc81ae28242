/*
 * Tests ClockDivider's two jobs: turning a 0..1 selection value into one of 24 divisions, and
 * working out the ticks at which each division fires. Divisions come in threes per base, longest
 * base first: dotted at 3e, straight at 3e + 1 and triplet at 3e + 2. The firing tests mostly run
 * one divider tick by tick through fireTicks and compare its lists with hand-written tables or
 * with beats computed separately from musicalPeriod. The later tests call tick directly, where
 * order matters because each call can move the pending beats on.
 */
#include "midi/ClockDivider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Flag e enables base e, whose straight period runs from 3072 ticks (two bars) at e = 0 down to 24
// ticks at e = 7.
constexpr std::array<bool, 8> ALL = {true, true, true, true, true, true, true, true};

ClockDivider divider(DivisionType type, std::array<bool, 8> enabled = ALL) {
    ClockDivider d;
    d.setEnabled(enabled);
    d.setType(type);
    return d;
}

// Selection value that lands in the middle of step m of the 3 x count - 1 steps.
float valueForStep(int m, int enabledCount) {
    // The half step keeps the value clear of step boundaries, where float rounding could tip it
    // either way. With 8 bases there are 23 steps, so step 16 gives 16.5 / 23, about 0.717. Step
    // 23 gives slightly more than 1 and relies on the value being held to 1.
    return (static_cast<float>(m) + 0.5f) / static_cast<float>(3 * enabledCount - 1);
}

TEST(ClockDividerIndex, ExamplesAndEveryType) {
    struct Case {
        DivisionType type;
        std::array<bool, 8> enabled;
        float x;
        int index;
    };
    // Only bases 3 and 4 are on, so there are 3 x 2 - 1 = 5 steps. A value of 1 gives step 5, and
    // 5 / 3 = 1 picks the second enabled base, 4: straight is 3 x 4 + 1 = 13 and triplet 14.
    constexpr std::array<bool, 8> QUARTER_EIGHTH = {false, false, false, true,
                                                    true,  false, false, false};
    const Case cases[] = {
        {DivisionType::Straight, ALL, 0.0f, 1},
        {DivisionType::Straight, ALL, 1.0f, 22},
        {DivisionType::Straight, ALL, 0.72f, 16},
        {DivisionType::Triplet, ALL, 0.72f, 17},
        {DivisionType::Dotted, ALL, 0.72f, 15},
        {DivisionType::Mixed, ALL, 0.72f, 16},
        {DivisionType::Triplet, ALL, 0.0f, 2},
        {DivisionType::Dotted, ALL, 1.0f, 21},
        {DivisionType::Straight, QUARTER_EIGHTH, 0.0f, 10},
        {DivisionType::Straight, QUARTER_EIGHTH, 1.0f, 13},
        {DivisionType::Triplet, QUARTER_EIGHTH, 1.0f, 14},
        {DivisionType::Dotted, QUARTER_EIGHTH, 0.0f, 9},
        // Nothing enabled falls back to the first base division.
        {DivisionType::Straight, {}, 0.5f, 1},
        {DivisionType::Dotted, {}, 1.0f, 0},
        // Stray selection values are held to 0..1.
        {DivisionType::Straight, ALL, -3.0f, 1},
        {DivisionType::Straight, ALL, 7.0f, 22},
        {DivisionType::Mixed, ALL, -0.5f, 0},
        {DivisionType::Straight, ALL, std::numeric_limits<float>::quiet_NaN(), 1},
    };
    for (const Case& c : cases) {
        const ClockDivider d = divider(c.type, c.enabled);
        const DivisionChoice choice = d.divisionIndex(c.x);
        EXPECT_EQ(choice.index, c.index) << "type " << static_cast<int>(c.type) << " x " << c.x;
        EXPECT_EQ(choice.type, c.type);
    }
    // 0.72 with all bases enabled: step 16 of 23, base 5.
    ClockDivider d = divider(DivisionType::Straight);
    // divisionIndex works on a const divider and only returns its choice; selectDivision stores
    // it, to be read back through requested().
    d.selectDivision(0.72f);
    EXPECT_EQ(d.requested(), 16);
    EXPECT_EQ(DIVISION_PERIODS[d.requested()], 96);
}

TEST(ClockDividerIndex, EachBaseGivesItsVariantPerType) {
    for (int e = 0; e < 8; ++e) {
        // Step 3e + 1 is the middle one of base e's three steps, so the value falls inside that
        // base whatever the type, and the type alone decides the variant.
        const float x = valueForStep(3 * e + 1, 8);
        EXPECT_EQ(divider(DivisionType::Straight).divisionIndex(x).index, 3 * e + 1);
        EXPECT_EQ(divider(DivisionType::Triplet).divisionIndex(x).index, 3 * e + 2);
        EXPECT_EQ(divider(DivisionType::Dotted).divisionIndex(x).index, 3 * e);
    }
}

TEST(ClockDividerIndex, MixedListRunsByFallingPeriod) {
    const ClockDivider d = divider(DivisionType::Mixed);
    // Steps and indexes part here: the dotted division at index 3 lasts 2304 ticks, longer than
    // the 2048 of the triplet at index 2, so the falling order swaps them.
    EXPECT_EQ(d.divisionIndex(valueForStep(2, 8)).index, 3);
    EXPECT_EQ(d.divisionIndex(valueForStep(3, 8)).index, 2);
    EXPECT_EQ(d.divisionIndex(valueForStep(23, 8)).index, 23);

    std::vector<int> periods;
    std::array<bool, 24> seen{};
    for (int m = 0; m < 24; ++m) {
        const int index = d.divisionIndex(valueForStep(m, 8)).index;
        periods.push_back(DIVISION_PERIODS[index]);
        seen[index] = true;
    }
    EXPECT_EQ(periods,
              (std::vector<int>{4608, 3072, 2304, 2048, 1536, 1152, 1024, 768, 576, 512, 384, 288,
                                256,  192,  144,  128,  96,   72,   64,   48,  36,  32,  24,  16}));
    // With 24 steps and 24 divisions, every flag set means each division is reachable exactly
    // once.
    for (bool s : seen) EXPECT_TRUE(s);
}

// Ticks at which each division fires when ticked once per tick from a reload at 0.
std::vector<std::vector<int>> fireTicks(float swing, int lastTick) {
    ClockDivider d;
    d.setSwing(swing);
    d.reset(0);
    std::vector<std::vector<int>> fired(DIVISION_COUNT);
    for (int t = 0; t <= lastTick; ++t) {
        // The due ticks are read before tick() runs, because tick() moves a division that fires on
        // to its next beat and the firing would be missed. One run collects the lists of all
        // divisions together.
        for (int div = 0; div < DIVISION_COUNT; ++div)
            if (d.due(div) <= t) fired[div].push_back(t);
        d.tick(t);
    }
    return fired;
}

TEST(ClockDividerBeats, FiringTablesWithAndWithoutSwing) {
    const int twoBars = 2 * 4 * TICKS_PER_QUARTER;
    struct Case {
        float swing;
        int division;
        std::vector<int> ticks;
    };
    // Swing moves the even beats after beat 0. At 0.5, division 10 with a period of 384 has beat 2
    // at 768 + 192 = 960. At -0.25, division 13 with a period of 192 has it at 384 - 48 = 336.
    const Case cases[] = {
        {0.0f, 10, {0, 384, 768, 1152, 1536, 1920, 2304, 2688, 3072}},
        {0.5f, 10, {0, 384, 960, 1152, 1728, 1920, 2496, 2688}},
        {0.0f, 4, {0, 1536, 3072}},
        {0.5f, 4, {0, 1536}},  // the swung third beat lands at 3840
        {0.0f, 11, {0, 256, 512, 768, 1024, 1280, 1536, 1792, 2048, 2304, 2560, 2816, 3072}},
        {-0.25f,
         13,
         {0, 192, 336, 576, 720, 960, 1104, 1344, 1488, 1728, 1872, 2112, 2256, 2496, 2640, 2880,
          3024}},
        {0.5f, 0, {0}},
        {0.0f, 1, {0, 3072}},
        {0.0f, 0, {0}},
    };
    for (float swing : {0.0f, 0.5f, -0.25f}) {
        const auto fired = fireTicks(swing, twoBars);
        for (const Case& c : cases) {
            // Exact float comparison works here because both sides come from the same literals.
            if (c.swing != swing) continue;
            EXPECT_EQ(fired[c.division], c.ticks) << "division " << c.division;
        }
    }
}

// Period of a division from its musical value: a straight base is two bars halved base times,
// dotted is half as long again, a triplet two thirds.
int musicalPeriod(int division) {
    // The shift applies to the whole product, 3072 ticks. Division 15 gives 3072 >> 5 = 96, and as
    // a dotted one 96 x 3 / 2 = 144.
    const int straight = 2 * 4 * TICKS_PER_QUARTER >> (division / 3);
    switch (division % 3) {
        case 0:
            return straight * 3 / 2;
        case 1:
            return straight;
        default:
            return straight * 2 / 3;
    }
}

TEST(ClockDividerBeats, EveryDivisionOverSeveralBars) {
    for (int d = 0; d < DIVISION_COUNT; ++d) EXPECT_EQ(DIVISION_PERIODS[d], musicalPeriod(d)) << d;

    // Beats counted from the reload: the even ones after beat 0 move by the period times the
    // swing, truncated toward zero (no period is a multiple of 5, so 0.1 never divides evenly).
    const int fourBars = 4 * 4 * TICKS_PER_QUARTER;
    for (float swing : {0.0f, 0.25f, 0.5f, -0.1f, -0.75f}) {
        const auto fired = fireTicks(swing, fourBars);
        for (int d = 0; d < DIVISION_COUNT; ++d) {
            const int period = musicalPeriod(d);
            const int sw = static_cast<int>(std::trunc(period * static_cast<double>(swing)));
            std::vector<int> expected;
            for (int k = 0;; ++k) {
                const int at = k * period + (k % 2 == 0 && k > 0 ? sw : 0);
                // Stopping at the first beat past the end is enough: these swings are all shorter
                // than one period, so beats still rise with k.
                if (at > fourBars) break;
                expected.push_back(at);
            }
            EXPECT_EQ(fired[d], expected) << "division " << d << " swing " << swing;
        }
    }
}

TEST(ClockDividerBeats, FirstBeatsOfEveryDivisionWithHalfSwing) {
    const std::array<std::array<int, 6>, DIVISION_COUNT> table = {{
        {0, 4608, 11520, 13824, 20736, 23040},
        {0, 3072, 7680, 9216, 13824, 15360},
        {0, 2048, 5120, 6144, 9216, 10240},
        {0, 2304, 5760, 6912, 10368, 11520},
        {0, 1536, 3840, 4608, 6912, 7680},
        {0, 1024, 2560, 3072, 4608, 5120},
        {0, 1152, 2880, 3456, 5184, 5760},
        {0, 768, 1920, 2304, 3456, 3840},
        {0, 512, 1280, 1536, 2304, 2560},
        {0, 576, 1440, 1728, 2592, 2880},
        {0, 384, 960, 1152, 1728, 1920},
        {0, 256, 640, 768, 1152, 1280},
        {0, 288, 720, 864, 1296, 1440},
        {0, 192, 480, 576, 864, 960},
        {0, 128, 320, 384, 576, 640},
        {0, 144, 360, 432, 648, 720},
        {0, 96, 240, 288, 432, 480},
        {0, 64, 160, 192, 288, 320},
        {0, 72, 180, 216, 324, 360},
        {0, 48, 120, 144, 216, 240},
        {0, 32, 80, 96, 144, 160},
        {0, 36, 90, 108, 162, 180},
        {0, 24, 60, 72, 108, 120},
        {0, 16, 40, 48, 72, 80},
    }};
    // 23040 is beat 5 of the slowest division, 5 x 4608, so even that one reaches six firings.
    // With half swing each row reads 0, 1, 2.5, 3, 4.5 and 5 periods.
    const auto fired = fireTicks(0.5f, 23040);
    for (int d = 0; d < DIVISION_COUNT; ++d) {
        // This has to stop the test on a short list, since begin() + 6 below would run past its
        // end.
        ASSERT_GE(fired[d].size(), 6u) << d;
        EXPECT_EQ(std::vector<int>(fired[d].begin(), fired[d].begin() + 6),
                  std::vector<int>(table[d].begin(), table[d].end()))
            << "division " << d;
    }
    // Negative swing truncates toward zero: a 64th triplet of 16 ticks moves by -1.6 -> -1.
    const auto early = fireTicks(-0.1f, 100);
    EXPECT_EQ(early[23], (std::vector<int>{0, 16, 31, 48, 63, 80, 95}));
}

TEST(ClockDividerBeats, TickReturnsSelectedDueAndGrowsWhenItFires) {
    ClockDivider d;
    d.setSwing(0.5f);
    d.setSelected(10);
    d.reset(0);
    EXPECT_TRUE(d.reloaded());
    EXPECT_EQ(d.tick(0), 384);
    EXPECT_EQ(d.tick(100), 384);
    // Beat 1 fires and the swung beat 2 becomes due at 768 + 192. Beats 3 and 4 follow at 1152 and
    // 1536 + 192 = 1728.
    EXPECT_EQ(d.tick(384), 960);
    EXPECT_EQ(d.lastFired(), 384);
    EXPECT_EQ(d.following(10), 1152);
    EXPECT_EQ(d.afterNext(10), 960 + 768);
    // Switching division keeps the grid already running.
    d.setSelected(13);
    // Division 13 has swung beats at 480 and 864 around a straight one at 576, so 576 is next
    // after tick 500.
    EXPECT_EQ(d.tick(500), 576);
    // A number past the end is held to the last division.
    d.setSelected(99);
    EXPECT_EQ(d.selected(), DIVISION_COUNT - 1);
}

TEST(ClockDividerBeats, LongPauseFiresOnceAndSkipsMissedBeats) {
    ClockDivider d;
    d.setSelected(10);
    d.reset(0);
    d.tick(0);
    EXPECT_EQ(d.tick(10000), 10368);  // next beat after the pause, 27 x 384
    // The latest beat at or before tick 10000 is 26 x 384 = 9984. It stands for the whole pause,
    // and beats 1 to 25 are dropped.
    EXPECT_EQ(d.lastFired(), 9984);
    EXPECT_EQ(d.tick(10001), 10368);  // the skipped beats do not fire again
}

TEST(ClockDividerBeats, FreshDividerAlignsToTickCountAndPendingReloadMovesGrid) {
    ClockDivider fresh;
    EXPECT_EQ(fresh.selected(), DEFAULT_DIVISION);
    // Without a reset the beats lie on multiples of the period: 3 x 384 = 1152 here, and 11 x 96 =
    // 1056 for division 16.
    EXPECT_EQ(fresh.tick(1000), 1152);
    EXPECT_EQ(fresh.due(16), 1056);

    ClockDivider d;
    d.reset(0);
    // Clearing the flag left by reset(0) means that reloaded() below can only report the requested
    // reload.
    d.clearReloaded();
    d.requestReload(1000);
    // The pending reload makes tick 1000 the new beat 0, so the next beats are at 1384 and 1768
    // instead of on multiples of 384.
    EXPECT_EQ(d.tick(1000), 1384);
    EXPECT_TRUE(d.reloaded());
    EXPECT_EQ(d.lastFired(), 1000);
    EXPECT_EQ(d.tick(1383), 1384);
    EXPECT_EQ(d.tick(1384), 1768);
}

TEST(ClockDividerBeats, SwingIsHeldToOnePeriod) {
    ClockDivider d;
    // At a swing of 1, beat 2 already lands on beat 3; anything larger would put beats out of
    // order. NaN becomes no swing.
    d.setSwing(3.0f);
    EXPECT_EQ(d.swing(), 1.0f);
    d.setSwing(std::nanf(""));
    EXPECT_EQ(d.swing(), 0.0f);
}

TEST(ClockDividerBeats, RetimeLaysPendingBeatsOutWithTheNewSwing) {
    ClockDivider d;
    d.setSelected(10);
    d.reset(0);
    d.tick(0);  // beat 1 (straight) pending at 384
    d.setSwing(0.5f);
    // Retiming keeps each pending beat's number. Beat 1 is odd and stays at 384, while beat 2
    // behind it moves to 960.
    d.retimeSelected();
    EXPECT_EQ(d.due(10), 384);
    EXPECT_EQ(d.following(10), 960);
    EXPECT_EQ(d.afterNext(10), 1152);
    d.tick(384);  // beat 2 (swung) pending
    d.setSwing(0.25f);
    // Beat 2 was pending at 960 and is pulled in to 768 + 96 = 864; beat 4 goes to 1536 + 96 =
    // 1632.
    d.retimeSelected();
    EXPECT_EQ(d.due(10), 864);
    EXPECT_EQ(d.following(10), 1152);
    EXPECT_EQ(d.afterNext(10), 1632);
    EXPECT_EQ(d.tick(900), 1152);  // the swung beat fired at 864
}

}  // namespace
