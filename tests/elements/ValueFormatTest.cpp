// Display texts of every formatter, and the display/file conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "dsp/LookupTables.h"
#include "elements/ElementFactory.h"
#include "elements/ValueFormat.h"

namespace {

// Pins down the exact display texts and the conversions between displayed and stored values. Each
// row of FLOAT_CASES names a formatter, an input and the expected text, and becomes one run of
// FormatterTest through the format helper. Integer formatters have their own table, and further
// tests feed extreme values to check that the text still ends inside its fixed buffer. The rate
// conversions read a lookup table, so buildLookupTables has to run before them.
struct FloatCase {
    ValueFormatter formatter;
    const char* name;
    float input;
    const char* expected;
};

class FormatterTest : public ::testing::TestWithParam<FloatCase> {
  protected:
    // Static, so the tables are built once before the first row instead of once per row.
    static void SetUpTestSuite() { buildLookupTables(); }
};

std::string format(ValueFormatter formatter, float d) {
    TextBuffer out{};
    // The filler replaces the zero bytes of the initialiser. A formatter that forgets its
    // terminator then leaves '#' in the result instead of seeming correct.
    out.fill('#');
    formatter(out, d);
    return std::string(out.data());
}

// Percentages are cut, not rounded, and the sign is chosen after the cut, so -0.001 gives "+0%".
// Pan takes the whole percent first and doubles its distance from 50: 0.51 gives (51 - 50) x 2 =
// "2R", while 0.5099 is still 50 and shows the centre. Units and decimals are chosen from the
// unrounded magnitude, so 999.999 ms prints as "1000.00 ms" and 9.999 s as "10.00s". Tuning
// follows 440 x 2^(d / 12) and cutoff 20 x 1000^d, for instance 20 x 1000^0.5 = 632.46. Rate
// inputs are limited to 0 to 1000.
const FloatCase FLOAT_CASES[] = {
    {formatPercent, "percent", 0.5f, "50%"},
    {formatPercent, "percent", 0.0f, "0%"},
    {formatPercent, "percent", 1.0f, "100%"},
    {formatPercent, "percent", 0.999f, "99%"},
    {formatPercent, "percent", -0.255f, "-25%"},
    {formatSignedPercent, "signedPercent", 0.5f, "+50%"},
    {formatSignedPercent, "signedPercent", -0.5f, "-50%"},
    {formatSignedPercent, "signedPercent", 0.0f, "+0%"},
    {formatPan, "pan", 0.5f, "->|<-"},
    {formatPan, "pan", 0.505f, "->|<-"},
    {formatPan, "pan", 0.0f, "100L"},
    {formatPan, "pan", 1.0f, "100R"},
    {formatPan, "pan", 0.75f, "50R"},
    {formatPan, "pan", 0.25f, "50L"},
    {formatPan, "pan", 0.51f, "2R"},
    {formatCurveShape, "curveShape", 0.0f, "Linear"},
    {formatCurveShape, "curveShape", 0.009f, "Linear"},
    {formatCurveShape, "curveShape", -0.009f, "Linear"},
    {formatCurveShape, "curveShape", 0.62f, "62% Exponential"},
    {formatCurveShape, "curveShape", -0.25f, "25% Logarithmic"},
    {formatCurveShape, "curveShape", -1.0f, "100% Logarithmic"},
    {formatSeconds, "seconds", 9.5f, "9.50s"},
    {formatSeconds, "seconds", 10.0f, "10s"},
    {formatSeconds, "seconds", 2.0f, "2.00s"},
    {formatSeconds, "seconds", 12.6f, "13s"},
    {formatSeconds, "seconds", 0.001f, "0.00s"},
    {formatMilliseconds, "milliseconds", 6000.0f, "6.00 s"},
    {formatMilliseconds, "milliseconds", 999.5f, "999.50 ms"},
    {formatMilliseconds, "milliseconds", 0.0f, "0.00 ms"},
    {formatMilliseconds, "milliseconds", -1500.0f, "-1.50 s"},
    {formatSigned, "signed", 0.0f, "+0.00"},
    {formatSigned, "signed", -12.0f, "-12.00"},
    {formatSigned, "signed", 7.5f, "+7.50"},
    {formatRateHz, "rateHz", 0.0f, "0.00HZ"},
    {formatRateHz, "rateHz", 1.0f, "0.01HZ"},
    {formatRateHz, "rateHz", 0.5f, "0.01HZ"},
    {formatRateHz, "rateHz", 100.0f, "5.32HZ"},
    {formatRateHz, "rateHz", 500.0f, "88.39HZ"},
    {formatRateHz, "rateHz", 1000.0f, "1.00KHZ"},
    {formatRateHz, "rateHz", 2500.0f, "1.00KHZ"},
    {formatRateHz, "rateHz", -3.0f, "0.00HZ"},
    {formatTuneHz, "tuneHz", 0.0f, "440.00HZ"},
    {formatTuneHz, "tuneHz", 12.0f, "880.00HZ"},
    {formatTuneHz, "tuneHz", -12.0f, "220.00HZ"},
    {formatTuneHz, "tuneHz", 24.0f, "1.76KHZ"},
    {formatCutoffHz, "cutoffHz", 0.0f, "20.00HZ"},
    {formatCutoffHz, "cutoffHz", 0.25f, "112.47HZ"},
    {formatCutoffHz, "cutoffHz", 0.5f, "632.46HZ"},
    {formatCutoffHz, "cutoffHz", 0.75f, "3.56KHZ"},
    {formatCutoffHz, "cutoffHz", 1.0f, "20.00KHZ"},
    {formatHz, "hz", 20.0f, "20.00HZ"},
    {formatHz, "hz", 999.99f, "999.99HZ"},
    {formatHz, "hz", 11750.0f, "11.75KHZ"},
    {formatHz, "hz", 1015.0f, "1.01KHZ"},  // d / 1000, not d * 0.001f (1.02)
    {formatHz, "hz", -1500.0f, "-1.50KHZ"},
    // Edges: truncation toward zero, rounding just below a threshold, the unit switches.
    {formatPercent, "percent", -0.005f, "0%"},
    {formatPercent, "percent", 1.3333334f, "133%"},
    {formatSignedPercent, "signedPercent", -0.001f, "+0%"},
    {formatSignedPercent, "signedPercent", -1.0f, "-100%"},
    {formatPan, "pan", 0.495f, "2L"},
    {formatPan, "pan", 0.5099f, "->|<-"},
    {formatCurveShape, "curveShape", 0.01f, "1% Exponential"},
    {formatCurveShape, "curveShape", -0.01f, "1% Logarithmic"},
    {formatSeconds, "seconds", 9.999f, "10.00s"},
    {formatSeconds, "seconds", 9.994f, "9.99s"},
    {formatMilliseconds, "milliseconds", 999.999f, "1000.00 ms"},
    {formatMilliseconds, "milliseconds", 1000.0f, "1.00 s"},
    {formatMilliseconds, "milliseconds", 12000.0f, "12.00 s"},
    {formatSigned, "signed", -7.0f, "-7.00"},
    {formatSigned, "signed", 50.0f, "+50.00"},
    {formatRateHz, "rateHz", 194.0f, "20.03HZ"},
    {formatRateHz, "rateHz", 195.0f, "20.12HZ"},
    {formatRateHz, "rateHz", 90.005f, "4.31HZ"},
    {formatRateHz, "rateHz", 995.0f, "976.03HZ"},
    {formatRateHz, "rateHz", 999.9f, "999.52HZ"},
    {formatTuneHz, "tuneHz", -1.65f, "400.00HZ"},
    {formatTuneHz, "tuneHz", 1.5064f, "480.00HZ"},
    {formatTuneHz, "tuneHz", 14.2f, "999.24HZ"},
    {formatTuneHz, "tuneHz", 14.22f, "1.00KHZ"},
    {formatCutoffHz, "cutoffHz", 0.56f, "957.26HZ"},
    {formatCutoffHz, "cutoffHz", 0.57f, "1.03KHZ"},
    {formatHz, "hz", 999.996f, "1000.00HZ"},
    {formatHz, "hz", 1000.0f, "1.00KHZ"},
    {formatHz, "hz", 2000.0f, "2.00KHZ"},
    {factory::formatWhole, "whole", 25.7f, "25"},
    {factory::formatWhole, "whole", -3.5f, "-3"},
    {factory::formatWhole, "whole", 300.0f, "300"},
};

TEST_P(FormatterTest, WritesTheExactText) {
    const FloatCase& c = GetParam();
    // The parameterised test name holds just a row number, so the message adds the formatter name
    // and input.
    EXPECT_EQ(format(c.formatter, c.input), c.expected) << c.name << " of " << c.input;
}

INSTANTIATE_TEST_SUITE_P(AllFormatters, FormatterTest, ::testing::ValuesIn(FLOAT_CASES));

TEST(IntFormatterTest, NoteNamesAndIntegers) {
    struct Case {
        IntFormatter formatter;
        int input;
        const char* expected;
    };
    // The octave is n / 12 - 1 and the name comes from n % 12: 61 gives 5 - 1 = 4 with remainder
    // 1, "C#4". Numbers below 12 therefore fall in octave -1.
    const Case cases[] = {
        {formatNoteName, 60, "C4"},  {formatNoteName, 12, "C0"},  {formatNoteName, 96, "C7"},
        {formatNoteName, 21, "A0"},  {formatNoteName, 48, "C3"},  {formatNoteName, 61, "C#4"},
        {formatNoteName, 59, "B3"},  {formatNoteName, 9, "A-1"},  {formatNoteName, 0, "C-1"},
        {formatNoteName, 11, "B-1"}, {formatNoteName, 127, "G9"}, {formatNoteName, 108, "C8"},
        {formatInt, 16, "16"},       {formatInt, -3, "-3"},       {formatInt, 0, "0"},
    };
    for (const Case& c : cases) {
        TextBuffer out{};
        // Integer formatters take the number first and the buffer second, the reverse of the float
        // ones.
        c.formatter(c.input, out);
        EXPECT_STREQ(out.data(), c.expected) << c.input;
    }
}

// In C++ the remainder of a negative number is negative or zero, so -1 % 12 is -1 and would read
// in front of the name table. The lowest int is included because it cannot be negated.
TEST(IntFormatterTest, NoteNameOfANegativeNumberStaysInsideTheNameTable) {
    for (int n : {-1, -9, -100, std::numeric_limits<int>::min()}) {
        TextBuffer out{};
        formatNoteName(n, out);
        // No particular name is required, just more than one character: a note letter and
        // something after it.
        EXPECT_GT(std::string(out.data()).size(), 1u) << n;
    }
}

TEST(FormatterLimitsTest, ExtremeValuesStayInsideTheBuffer) {
    // The largest float has 39 digits before the decimal point, far longer than ordinary values,
    // and NaN and infinity pass neither range checks nor digit counts in the usual way.
    const float extremes[] = {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity()};
    // Kept by hand: a new formatter is not covered until it is added here.
    const ValueFormatter all[] = {
        formatPercent, formatSignedPercent, formatPan,    formatCurveShape,
        formatSeconds, formatMilliseconds,  formatSigned, formatRateHz,
        formatTuneHz,  formatCutoffHz,      formatHz,     factory::formatWhole};
    for (ValueFormatter formatter : all) {
        for (float d : extremes) {
            TextBuffer out{};
            out.fill('#');
            formatter(out, d);
            // strnlen returns the full size when it finds no terminator, so "less than" demands
            // one inside the buffer, and the '#' filler ensures that the formatter wrote it.
            EXPECT_LT(strnlen(out.data(), out.size()), out.size());
        }
    }
}

// Converting NaN or an out-of-range float to int is undefined in C++, so the formatter has to
// settle these cases before the cast: NaN becomes 0 and huge values stop at the int limits.
TEST(FormatterLimitsTest, WholeNumbersOfNaNAndHugeValuesAreDefined) {
    EXPECT_EQ(format(factory::formatWhole, std::numeric_limits<float>::quiet_NaN()), "0");
    EXPECT_EQ(format(factory::formatWhole, 1e20f), "2147483647");
    EXPECT_EQ(format(factory::formatWhole, -1e20f), "-2147483648");
}

TEST(ConversionTest, RateTableConversionBetweenIndexAndHz) {
    // This test is outside FormatterTest and does not get its suite set-up, so it builds the
    // tables itself and can run alone.
    buildLookupTables();
    // With false the function goes from Hz to a table index: 4.310422 Hz lies at index 90.005. Hz
    // values beyond the table give its end indices, 0 and 1000.
    EXPECT_NEAR(rateTableConversion(4.310422f, false), 90.005f, 0.001f);
    EXPECT_NEAR(rateTableConversion(336.5914f, false), 775.58f, 0.01f);
    EXPECT_FLOAT_EQ(rateTableConversion(1000.0f, false), 1000.0f);
    EXPECT_FLOAT_EQ(rateTableConversion(5000.0f, false), 1000.0f);
    EXPECT_FLOAT_EQ(rateTableConversion(-2.0f, false), 0.0f);

    EXPECT_FLOAT_EQ(rateTableConversion(1000.0f, true), 1000.0f);
    // With true it goes from index to Hz, here undoing the first conversion above.
    EXPECT_NEAR(rateTableConversion(90.005f, true), 4.310422f, 1e-4f);
    EXPECT_NEAR(rateTableConversion(775.58f, true), 336.5914f, 0.01f);
    // A whole index returns its table entry unchanged; a fraction interpolates, so 600.5 is the
    // mean of entries 600 and 601.
    EXPECT_EQ(rateTableConversion(100.0f, true), rateTable[100]);
    EXPECT_FLOAT_EQ(rateTableConversion(600.5f, true), 0.5f * (rateTable[600] + rateTable[601]));
    // Indices outside the table read its ends.
    EXPECT_FLOAT_EQ(rateTableConversion(1500.0f, true), 1000.0f);
    EXPECT_FLOAT_EQ(rateTableConversion(-1.0f, true), 0.0f);
    // NaN is read as index 0.
    EXPECT_FLOAT_EQ(rateTableConversion(std::numeric_limits<float>::quiet_NaN(), true), 0.0f);
    // What a save writes, a load reads back.
    for (float index : {0.5f, 1.0f, 50.25f, 194.5f, 195.0f, 500.75f, 999.5f})
        EXPECT_NEAR(rateTableConversion(rateTableConversion(index, true), false), index, 1e-3f)
            << index;
}

TEST(ConversionTest, IdentityAndTemperature) {
    // The direction flag makes no difference to the identity.
    EXPECT_FLOAT_EQ(identityConversion(0.37f, true), 0.37f);
    EXPECT_FLOAT_EQ(identityConversion(0.37f, false), 0.37f);
    // 0.08 of the 5 V span is 0.4 V, the offset that stands for 0 degrees.
    EXPECT_NEAR(temperatureConversion(0.08f), 0.0f, 1e-4f);
    // 19.5 mV per degree over a 5 V span: 0.4 V + 25 x 19.5 mV reads 25 degrees.
    EXPECT_NEAR(temperatureConversion((0.4f + 25.0f * 0.0195f) / 5.0f), 25.0f, 0.01f);
}

}  // namespace
