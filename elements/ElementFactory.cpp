/*
 * Translates catalogue rows into what the control elements need. One group of functions resolves a
 * row's ids to curves, formatters and conversions and derives its range, default and on/off texts.
 * configureElement then fills in the fields of an element that already exists, choosing them by
 * the row's element class. Ids without an entry of their own fall back to a plain choice such as
 * the linear curve or the percent format, so a lookup returns a usable function for them.
 */
#include "elements/ElementFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "elements/ValueCurves.h"
#include "elements/ValueFormat.h"

namespace factory {

using catalogue::ConversionId;
using catalogue::CurveId;
using catalogue::ElementClass;
using catalogue::FormatId;

// The switch has no default label, so a compiler can warn when a new id is not handled. None and
// Linear leave the switch and share the final return.
ValueCurve curveOf(CurveId id) {
    switch (id) {
        case CurveId::ExpTaper:
            return expTaperCurve;
        case CurveId::SteepExpTaper:
            return steepExpTaperCurve;
        case CurveId::WideBipolarLogTaper:
            return wideBipolarLogTaperCurve;
        case CurveId::BipolarLogTaper:
            return bipolarLogTaperCurve;
        case CurveId::BipolarExpTaper:
            return bipolarExpTaperCurve;
        case CurveId::None:
        case CurveId::Linear:
            break;
    }
    return linearCurve;
}

ValueFormatter formatterOf(FormatId id) {
    switch (id) {
        case FormatId::SignedPercent:
            return formatSignedPercent;
        case FormatId::Pan:
            return formatPan;
        case FormatId::CurveShape:
            return formatCurveShape;
        case FormatId::Seconds:
            return formatSeconds;
        case FormatId::Milliseconds:
            return formatMilliseconds;
        case FormatId::Signed:
            return formatSigned;
        case FormatId::RateHz:
            return formatRateHz;
        case FormatId::TuneHz:
            return formatTuneHz;
        case FormatId::CutoffHz:
            return formatCutoffHz;
        case FormatId::Hz:
            return formatHz;
        case FormatId::Whole:
            return formatWhole;
        case FormatId::None:
        case FormatId::Percent:
        case FormatId::Int:
        // Int and NoteName belong to intFormatterOf, whose formatters have another type; a knob
        // row that carries one of them shows percent.
        case FormatId::NoteName:
            break;
    }
    return formatPercent;
}

// Any format other than NoteName, Percent and None included, is shown as a plain integer.
IntFormatter intFormatterOf(FormatId id) {
    return id == FormatId::NoteName ? formatNoteName : formatInt;
}

Conversion conversionOf(const CatalogueRow& row) {
    // Only RateTable changes the value; every other conversion id passes it through.
    if (row.conversion == ConversionId::RateTable) return rateTableConversion;
    return identityConversion;
}

KnobRange knobRange(const CatalogueRow& row) {
    // Fields not assigned below keep the defaults of KnobRange, including the other settings of
    // potFilter.
    KnobRange range;
    range.min = row.min;
    range.max = row.max;
    range.offsetMin = row.offsetMin;
    range.offsetMax = row.offsetMax;
    range.centreDetent = row.centreDetent ? 1 : 0;
    range.detentWidth = row.detentWidth;
    range.potFilter.smoothingShift = row.smoothingShift;
    range.fullScale = row.fullScale;
    range.curve = curveOf(row.curve);
    return range;
}

float limitedDefault(const CatalogueRow& row) {
    switch (row.elementClass) {
        case ElementClass::GlobalVirtualDiscreteRange:
            // A default outside the range is pulled to its nearer end: with 1..16, a default of 0
            // becomes 1. The row must have min no greater than max, as std::clamp requires.
            return std::clamp(row.defaultValue, row.min, row.max);
        // A selector keeps its default as given: one past its positions is ignored by
        // setIndex, so a reset then leaves the position where it is.
        default:
            return row.defaultValue;
    }
}

// Two text ids are read as off, then on. With any other count both functions return 0, so a
// selector's longer list is never mistaken for a pair.
int offText(const CatalogueRow& row) {
    return row.valueTextIds.size() == 2 ? row.valueTextIds[0] : 0;
}

int onText(const CatalogueRow& row) {
    return row.valueTextIds.size() == 2 ? row.valueTextIds[1] : 0;
}

std::uint8_t byteDefault(const CatalogueRow& row) {
    // The conversion drops the fraction, so 1.9 gives 1. The default must lie within 0..255 once
    // truncated, because converting a float beyond that to a byte is undefined.
    return static_cast<std::uint8_t>(limitedDefault(row));
}

void formatWhole(TextSpan out, float d) {
    // Converting NaN or a value beyond int to int is undefined; NaN shows 0, the rest saturate.
    int whole = 0;
    // This is the largest float below 2^31; the next one up no longer fits an int.
    if (d >= 2147483520.0f) {
        whole = 2147483647;
    } else if (d <= -2147483648.0f) {
        // Written as a subtraction because 2147483648 does not fit an int, so negating it would
        // not give an int constant.
        whole = -2147483647 - 1;
    } else if (!std::isnan(d)) {
        // Truncation is toward zero, so 2.9 shows 2 and -0.7 shows 0.
        whole = static_cast<int>(std::trunc(d));
    }
    std::snprintf(out.data(), out.size(), "%.1d", whole);
}

namespace {

// A template because it is used on both PanelKnob and GlobalPanelKnob and needs only the three
// calibration fields. A row without calibration leaves the knob's own values untouched.
template <class Knob>
void calibrate(Knob& knob, const CatalogueRow& row) {
    if (!row.hasCalibration) return;
    knob.calLow_ = row.calibration[0];
    knob.calCentre_ = row.calibration[1];
    knob.calHigh_ = row.calibration[2];
}

template <class Selector>
void positionTexts(Selector& selector, const CatalogueRow& row) {
    // The shorter list sets the end: surplus ids in the row are dropped, and positions without an
    // id keep the text id they had.
    for (std::size_t i = 0; i < row.valueTextIds.size() && i < selector.valueTextIds_.size(); ++i) {
        selector.valueTextIds_[i] = row.valueTextIds[i];
    }
}

}  // namespace

}  // namespace factory

// The casts below are unchecked, so the row must be the one that describes this element: a class
// that differs from the element's real type is undefined behaviour. Adding an element class means
// adding a case here, even if it has nothing to set.
void configureElement(BaseElement& element, const catalogue::CatalogueRow& row) {
    using catalogue::ElementClass;
    switch (row.elementClass) {
        case ElementClass::PanelKnob: {
            auto& knob = static_cast<PanelKnob&>(element);
            knob.formatter_ = factory::formatterOf(row.format);
            factory::calibrate(knob, row);
            break;
        }
        case ElementClass::VirtualKnob:
        case ElementClass::VirtualCoarseFineKnob:
            // Both classes are reached through BaseKnob, where the formatter lives, so one case
            // serves them.
            static_cast<BaseKnob&>(element).formatter_ = factory::formatterOf(row.format);
            break;
        case ElementClass::GlobalPanelKnob: {
            auto& knob = static_cast<GlobalPanelKnob&>(element);
            knob.formatter_ = factory::formatterOf(row.format);
            // The step comes from the row for the two global knob classes only; the per-timbre
            // knobs get none here.
            knob.step_ = row.step;
            factory::calibrate(knob, row);
            break;
        }
        case ElementClass::GlobalVirtualKnob: {
            auto& knob = static_cast<GlobalVirtualKnob&>(element);
            knob.formatter_ = factory::formatterOf(row.format);
            knob.step_ = row.step;
            break;
        }
        case ElementClass::PanelToggle:
            static_cast<PanelToggle&>(element).ledMode_ = row.ledMode;
            break;
        case ElementClass::GlobalPanelToggle: {
            auto& toggle = static_cast<GlobalPanelToggle&>(element);
            toggle.ledMode_ = row.ledMode;
            toggle.momentary_ = row.momentary ? 1 : 0;
            break;
        }
        case ElementClass::PanelIncDec:
            static_cast<PanelIncDec&>(element).ledMode_ = row.ledMode;
            // The cast to the base class lets the panel and virtual selectors share one instance
            // of positionTexts; the LED mode is set separately as only the panel one receives it.
            factory::positionTexts(static_cast<BaseIncDec&>(element), row);
            break;
        case ElementClass::VirtualIncDec:
            factory::positionTexts(static_cast<BaseIncDec&>(element), row);
            break;
        case ElementClass::GlobalPanelIncDec:
            static_cast<GlobalPanelIncDec&>(element).ledMode_ = row.ledMode;
            factory::positionTexts(static_cast<GlobalBaseIncDec&>(element), row);
            break;
        case ElementClass::GlobalVirtualIncDec:
            factory::positionTexts(static_cast<GlobalBaseIncDec&>(element), row);
            break;
        case ElementClass::GlobalVirtualDiscreteRange:
            // This class takes an integer formatter, so its format id goes through intFormatterOf
            // rather than formatterOf.
            static_cast<GlobalVirtualDiscreteRange&>(element).formatter_ =
                factory::intFormatterOf(row.format);
            break;
        case ElementClass::GlobalPanelSensor:
            static_cast<GlobalPanelSensor&>(element).formatter_ = factory::formatterOf(row.format);
            break;
        // Nothing is taken from the row for these classes at this stage. They are listed so that
        // the switch names them and needs no default.
        case ElementClass::VirtualToggle:
        case ElementClass::GlobalVirtualToggle:
        case ElementClass::GlobalVirtualEndlessKnob:
        case ElementClass::GlobalVirtualBitVector:
        case ElementClass::GlobalLatchingPanelToggle:
        case ElementClass::Panel360Pot:
            break;
    }
}
