// One row of the element catalogue: everything the panel state needs to build one element.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace catalogue {

// The concrete element class a row builds.
enum class ElementClass : std::uint8_t {
    PanelKnob,
    VirtualKnob,
    VirtualCoarseFineKnob,
    PanelToggle,
    VirtualToggle,
    PanelIncDec,
    VirtualIncDec,
    GlobalPanelKnob,
    GlobalVirtualKnob,
    GlobalPanelToggle,
    GlobalVirtualToggle,
    GlobalLatchingPanelToggle,
    GlobalPanelIncDec,
    GlobalVirtualIncDec,
    GlobalVirtualDiscreteRange,
    GlobalVirtualEndlessKnob,
    GlobalVirtualBitVector,
    GlobalPanelSensor,
    Panel360Pot,
};

enum class CurveId : std::uint8_t {
    None,
    Linear,
    ExpTaper,
    SteepExpTaper,
    WideBipolarLogTaper,
    BipolarLogTaper,
    BipolarExpTaper,
};

enum class FormatId : std::uint8_t {
    None,
    Percent,
    SignedPercent,
    Pan,
    CurveShape,
    Seconds,
    Milliseconds,
    Signed,
    RateHz,
    TuneHz,
    CutoffHz,
    Hz,
    Int,
    NoteName,
    // Whole units (tempo, degrees): percent would show 120 BPM as 12000%.
    Whole,
};

enum class ConversionId : std::uint8_t { Identity, RateTable, Temperature };

// Which panel layouts hold the row's LEDs and switches.
enum class LayoutUse : std::uint8_t { None, Both, FirstOnly, SecondOnly };

// Patch-file value type of a keyed row; NO_KEY for rows without a patch key.
inline constexpr int NO_KEY = -1;
inline constexpr int NONE = -1;

struct CatalogueRow {
    const char* name = nullptr;
    ElementClass elementClass = ElementClass::GlobalVirtualToggle;
    int textId = 0;

    // Knobs: display range; integer ranges: minimum and maximum.
    float min = 0.0f;
    float max = 1.0f;
    CurveId curve = CurveId::None;
    FormatId format = FormatId::None;
    ConversionId conversion = ConversionId::Identity;

    // Reset value in patch-file units, state or position index; only when hasDefault.
    bool hasDefault = false;
    float defaultValue = 0.0f;
    // Integer ranges: the value right after construction.
    int initial = 0;

    int controller = NONE;
    int pot = NONE;
    bool popup = false;

    // Selectors: number of positions.
    int count = 0;
    // Toggles: off and on text ids; selectors: one id per position (empty: no texts).
    std::span<const int> valueTextIds{};

    // LEDs (selectors: one per position, 0 where none) and switches (toggles: one; selectors:
    // down then up).
    LayoutUse layout = LayoutUse::None;
    int ledCount = 0;
    std::array<int, 5> leds{};
    int switchCount = 0;
    std::array<int, 2> switches{};

    // Range-record words that differ from the common ones.
    float offsetMin = -0.1f;
    float offsetMax = 0.1f;
    bool centreDetent = false;
    float detentWidth = 0.1f;
    std::uint8_t smoothingShift = 5;
    int fullScale = 16383;
    bool hasCalibration = false;
    std::array<float, 3> calibration{0.0f, 0.5f, 0.96685588f};

    // Global panel toggles.
    bool momentary = false;
    int ledMode = 0;

    // Knob, endless-knob and coarse-fine steps.
    float step = 1.0f;
    int coarseSteps = 0;

    int keyType = NO_KEY;
    // Stored value names of keyed selectors, position 0 first.
    std::span<const char* const> storedNames{};
};

}  // namespace catalogue
