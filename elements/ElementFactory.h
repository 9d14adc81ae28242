// Builds control elements from catalogue rows: constructor arguments first, then the other fields.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "elements/CoarseFineKnob.h"
#include "elements/GlobalKnob.h"
#include "elements/GlobalToggle.h"
#include "elements/IncDec.h"
#include "elements/Knob.h"
#include "elements/MiscElements.h"
#include "elements/Toggle.h"
#include "elements/catalogue/CatalogueRow.h"

namespace factory {

using catalogue::CatalogueRow;

// Supplies the range argument of the per-timbre and global knob specialisations below, panel and
// virtual alike.
KnobRange knobRange(const CatalogueRow& row);
ValueCurve curveOf(catalogue::CurveId id);
ValueFormatter formatterOf(catalogue::FormatId id);
IntFormatter intFormatterOf(catalogue::FormatId id);
// Passed only to the virtual knobs here. GlobalPanelKnob takes no conversion from the row, since
// its constructor installs identityConversion.
Conversion conversionOf(const CatalogueRow& row);
// A default outside the element's own range is limited into it.
float limitedDefault(const CatalogueRow& row);
int offText(const CatalogueRow& row);
int onText(const CatalogueRow& row);
// The default as a single byte, used as the start state of virtual toggles and the start entry of
// virtual selectors.
std::uint8_t byteDefault(const CatalogueRow& row);

// Whole-number text of values that are neither fractions nor percentages (tempo, degrees).
void formatWhole(TextSpan out, float d);

}  // namespace factory

// Elements cannot be copied or moved: each is returned as a prvalue and built in place.
template <class T>
T makeElement(const catalogue::CatalogueRow& row);

// The primary template is only declared, so an element class without a specialisation has no body
// to link against. Each specialisation passes null as the first argument, which for the global
// knobs and toggles is the Localizer pointer.
template <>
inline PanelKnob makeElement<PanelKnob>(const catalogue::CatalogueRow& row) {
    return PanelKnob(nullptr, row.textId, factory::knobRange(row));
}
template <>
inline VirtualKnob makeElement<VirtualKnob>(const catalogue::CatalogueRow& row) {
    return VirtualKnob(nullptr, row.textId, factory::knobRange(row), row.defaultValue,
                       factory::conversionOf(row));
}
template <>
inline VirtualCoarseFineKnob makeElement<VirtualCoarseFineKnob>(
    const catalogue::CatalogueRow& row) {
    // The one specialisation that passes no text id from the row; it hands over the number of
    // coarse steps instead.
    return VirtualCoarseFineKnob(nullptr, factory::knobRange(row), row.coarseSteps,
                                 factory::conversionOf(row));
}
template <>
inline GlobalPanelKnob makeElement<GlobalPanelKnob>(const catalogue::CatalogueRow& row) {
    return GlobalPanelKnob(nullptr, row.textId, factory::knobRange(row));
}
template <>
inline GlobalVirtualKnob makeElement<GlobalVirtualKnob>(const catalogue::CatalogueRow& row) {
    // The default goes in as the row holds it, not through limitedDefault.
    // GlobalVirtualKnob::resetToDefault later runs it through the conversion with toFile false, so
    // the row's default must be in patch-file units, not display units.
    return GlobalVirtualKnob(nullptr, row.textId, factory::knobRange(row), row.defaultValue,
                             factory::conversionOf(row));
}
template <>
inline PanelToggle makeElement<PanelToggle>(const catalogue::CatalogueRow& row) {
    return PanelToggle(nullptr, row.textId, factory::offText(row), factory::onText(row));
}
template <>
inline VirtualToggle makeElement<VirtualToggle>(const catalogue::CatalogueRow& row) {
    return VirtualToggle(nullptr, row.textId, factory::offText(row), factory::onText(row),
                         factory::byteDefault(row));
}
template <>
inline GlobalPanelToggle makeElement<GlobalPanelToggle>(const catalogue::CatalogueRow& row) {
    // GlobalPanelToggle takes both texts as plain ints, off before on. Swapping them would still
    // compile and would show the wrong text for each state.
    return GlobalPanelToggle(nullptr, row.textId, factory::offText(row), factory::onText(row));
}
template <>
inline GlobalVirtualToggle makeElement<GlobalVirtualToggle>(const catalogue::CatalogueRow& row) {
    return GlobalVirtualToggle(nullptr, row.textId, factory::offText(row), factory::onText(row),
                               factory::byteDefault(row));
}
template <>
inline GlobalLatchingPanelToggle makeElement<GlobalLatchingPanelToggle>(
    const catalogue::CatalogueRow& row) {
    return GlobalLatchingPanelToggle(nullptr, row.textId, factory::offText(row),
                                     factory::onText(row));
}
template <>
inline PanelIncDec makeElement<PanelIncDec>(const catalogue::CatalogueRow& row) {
    return PanelIncDec(nullptr, row.textId, row.count);
}
template <>
inline VirtualIncDec makeElement<VirtualIncDec>(const catalogue::CatalogueRow& row) {
    return VirtualIncDec(nullptr, row.textId, row.count, factory::byteDefault(row));
}
template <>
inline GlobalPanelIncDec makeElement<GlobalPanelIncDec>(const catalogue::CatalogueRow& row) {
    // The count needs no check here, because the GlobalBaseIncDec constructor limits the count it
    // receives to 1..MAX_SELECTOR_POSITIONS.
    return GlobalPanelIncDec(nullptr, row.textId, row.count);
}
template <>
inline GlobalVirtualIncDec makeElement<GlobalVirtualIncDec>(const catalogue::CatalogueRow& row) {
    return GlobalVirtualIncDec(nullptr, row.textId, row.count, factory::byteDefault(row));
}
template <>
inline GlobalVirtualDiscreteRange makeElement<GlobalVirtualDiscreteRange>(
    const catalogue::CatalogueRow& row) {
    // The casts drop the fraction towards zero, so a maximum of 10.7 becomes 10. Limiting the
    // default before its cast keeps it inside the truncated bounds: 12 is first limited to 10.7
    // and then becomes 10. The row's values must fit an int, as a float outside that range has no
    // defined conversion.
    return GlobalVirtualDiscreteRange(nullptr, row.textId, static_cast<int>(row.min),
                                      static_cast<int>(row.max),
                                      static_cast<int>(factory::limitedDefault(row)));
}
template <>
inline GlobalVirtualEndlessKnob makeElement<GlobalVirtualEndlessKnob>(
    const catalogue::CatalogueRow& row) {
    return GlobalVirtualEndlessKnob(nullptr, row.textId, row.step);
}
template <>
inline GlobalVirtualBitVector makeElement<GlobalVirtualBitVector>(
    const catalogue::CatalogueRow& row) {
    return GlobalVirtualBitVector(nullptr, row.textId);
}
template <>
inline GlobalPanelSensor makeElement<GlobalPanelSensor>(const catalogue::CatalogueRow& row) {
    // The formatter is given at construction, and the conversion is fixed to temperatureConversion
    // whatever the row says.
    return GlobalPanelSensor(nullptr, row.textId, factory::formatterOf(row.format),
                             temperatureConversion);
}
template <>
inline Panel360Pot makeElement<Panel360Pot>(const catalogue::CatalogueRow& row) {
    return Panel360Pot(nullptr, row.textId);
}

namespace factory {
template <class T, std::size_t... I>
std::array<T, sizeof...(I)> makeRun(std::span<const CatalogueRow> rows, std::size_t first,
                                    std::index_sequence<I...>) {
    // Each prvalue initialises its array entry directly, which is what lets a T that can be
    // neither copied nor moved live in the array. Storing an element in a local variable first
    // would not compile. The span does not check its subscript, so first + N must not exceed
    // rows.size().
    return {{makeElement<T>(rows[first + I])...}};
}
}  // namespace factory

// N elements of one class from consecutive rows.
template <class T, std::size_t N>
std::array<T, N> makeElements(std::span<const catalogue::CatalogueRow> rows, std::size_t first) {
    // Only T is named; the indices 0..N-1 are deduced from the sequence argument.
    return factory::makeRun<T>(rows, first, std::make_index_sequence<N>{});
}

// Sets the fields no constructor takes: formatter, texts, LED mode, momentary flag, calibration,
// step. The controller number is the panel state's (from its controller map).
void configureElement(BaseElement& element, const catalogue::CatalogueRow& row);
