// The panel's switch and LED tables: which element each button and LED belongs to.
// Every listed LED number is below 256, the size of the LED level array.
#pragma once

#include <array>
#include <vector>

class PanelIncDec;
class GlobalPanelIncDec;
class PanelToggle;
class GlobalPanelToggle;

// The LEDs of a selector's positions (0 where a position has no LED) and the selector.
template <class Selector>
struct SelectorLeds {
    std::array<int, 5> leds{};
    Selector* selector = nullptr;
};

// A switch or LED number and the element it belongs to.
template <class Element>
struct NumberedElement {
    int number = 0;
    Element* element = nullptr;
};

struct PanelLayout {
    std::vector<SelectorLeds<PanelIncDec>> timbreSelectorLeds_;
    std::vector<SelectorLeds<GlobalPanelIncDec>> globalSelectorLeds_;
    std::vector<NumberedElement<PanelIncDec>> timbreSelectorDownSwitches_;
    std::vector<NumberedElement<PanelIncDec>> timbreSelectorUpSwitches_;
    std::vector<NumberedElement<GlobalPanelIncDec>> globalSelectorDownSwitches_;
    std::vector<NumberedElement<GlobalPanelIncDec>> globalSelectorUpSwitches_;
    std::vector<NumberedElement<PanelToggle>> timbreToggleLeds_;
    std::vector<NumberedElement<GlobalPanelToggle>> globalToggleLeds_;
    std::vector<NumberedElement<PanelToggle>> timbreToggleSwitches_;
    std::vector<NumberedElement<GlobalPanelToggle>> globalToggleSwitches_;
};
