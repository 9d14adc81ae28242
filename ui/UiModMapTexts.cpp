/*
 * Maps the choice values of a modulation slot to text ids, through a table where the ids are
 * irregular and by adding an offset where they run in sequence. Value 0 and values out of range
 * both end at NONE, so callers need no check of their own.
 */
#include "ui/UiModMapTexts.h"

#include <array>

namespace ui {
namespace {

constexpr int NONE = 599;

constexpr std::array<int, 35> SOURCE_TEXTS = {
    599, 600, 601, 602, 603, 604, 605, 621, 622, 606, 607, 608, 623, 624, 609, 610, 611, 612,
    613, 614, 626, 627, 628, 629, 630, 631, 632, 633, 634, 635, 615, 616, 617, 618, 625};
// Not SOURCE_TEXTS plus a constant: most ids are 36 higher, those at 14 to 30 partly 34, and 623
// and 624 are shared.
constexpr std::array<int, 35> CONTROLLER_TEXTS = {
    599, 636, 637, 638, 639, 640, 641, 657, 658, 642, 643, 644, 623, 624, 645, 646, 647, 648,
    649, 650, 660, 661, 662, 663, 664, 665, 666, 667, 668, 669, 651, 652, 653, 654, 659};
constexpr std::array<int, 5> FUNCTION_DEST_TEXTS = {599, 722, 723, 724, 725};
// Counts value 0 as well, so the highest function is 18, with text 721.
constexpr int FUNCTIONS = 19;
constexpr int DESTINATIONS = 74;

template <std::size_t N>
int fromTable(const std::array<int, N>& table, int value) {
    return value >= 0 && value < static_cast<int>(N) ? table[static_cast<std::size_t>(value)]
                                                     : NONE;
}

}  // namespace

int modMapSourceText(int value) {
    return fromTable(SOURCE_TEXTS, value);
}

int modMapControllerText(int value) {
    return fromTable(CONTROLLER_TEXTS, value);
}

int modMapFunctionText(int value) {
    return value >= 1 && value < FUNCTIONS ? 703 + value : NONE;
}

int modMapFunctionDestText(int value) {
    return fromTable(FUNCTION_DEST_TEXTS, value);
}

// The destination texts run in four blocks, with KEYBRD and DETUNE taken from elsewhere.
int modMapDestinationText(int value) {
    if (value >= 1 && value <= 7) return 725 + value;
    if (value == 8) return 608;
    // Value 8 uses no id of the run, so the offset drops by one: 7 gives 732 and 9 gives 733.
    if (value >= 9 && value <= 22) return 724 + value;
    if (value == 23) return 772;
    if (value >= 24 && value <= 48) return 723 + value;
    // The offset rises again because 772 already belongs to value 23: 48 gives 771 and 49 gives
    // 773.
    if (value >= 49 && value < DESTINATIONS) return 724 + value;
    return NONE;
}

}  // namespace ui
