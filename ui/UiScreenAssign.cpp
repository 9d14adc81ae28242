/*
 * Shows the mod-map slot waiting for a quick assignment and lets the soft buttons extend, flip or
 * cancel it. update() finds the pending slot, compares its source, destination and amount with the
 * cached values, and hands what differs to showSource(), showDestination() and showAmount(), which
 * draw it and refresh the cache. The button handlers write to the panel elements and the mod map,
 * so their effect reaches the labels through a later update(). onElementChanged() arrives on the
 * engine thread and shares active_, keepOnHide_ and assignButton_ with the screen, which is why
 * these are atomics. Leaving goes through endAssignment(), which raises a request instead of
 * switching screens itself.
 */
#include "ui/UiScreenAssign.h"

#include <cmath>
#include <cstdio>

#include "elements/PanelState.h"
#include "engine/PylonSoundengine.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenProgPages.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int ADD_CNTRL = 46;
constexpr int DASH = 38;
constexpr int BI_POLAR = 47;
constexpr int ADD_DEST = 49;
constexpr int CANCEL = 50;
constexpr int SOURCE_CAPTION = 595;
constexpr int DEST_CAPTION = 598;

// The position is the source index, so entries cannot be reordered or inserted without shifting
// the ranges in bipolarCapable(). A short list would still compile, its missing tail being filled
// with 0, which shows as an empty name.
constexpr std::array<int, UiScreenAssign::SOURCE_COUNT> SOURCE_TEXTS = {
    599, 670, 671, 672, 673, 674, 675, 691, 692, 676, 677, 678, 623, 624, 679, 680, 681, 682,
    683, 684, 694, 695, 696, 697, 698, 699, 700, 701, 702, 703, 685, 686, 687, 688, 693};

// Destinations 0..67, then 68..71 unnamed and 72 DELAY MIX.
constexpr std::array<int, 73> DESTINATION_TEXTS = {
    599, 798, 799, 800, 801, 802, 803, 804, 678, 805, 806, 807, 808, 809, 810, 811, 812, 813, 814,
    815, 816, 817, 818, 844, 819, 820, 821, 822, 823, 824, 825, 826, 827, 828, 829, 830, 831, 832,
    833, 834, 835, 836, 837, 838, 839, 840, 841, 842, 843, 845, 846, 847, 848, 849, 850, 851, 852,
    853, 854, 855, 856, 857, 858, 859, 860, 861, 862, 863, 0,   0,   0,   0,   864};

constexpr std::array<const char*, 5> SCALE_TEXTS = {"-100%", "-50%", "0%", "50%", "100%"};
// Left edges of the scale captions, one per entry of SCALE_TEXTS; the two arrays are read with the
// same index.
constexpr std::array<int, 5> SCALE_X = {0, 52, 125, 185, 237};
constexpr lv_coord_t TICK_W = 2;
constexpr lv_coord_t TICK_H = 26;
constexpr std::uint8_t TICK_COLOUR = 37;

}  // namespace

// An index outside the table gives 0, the same value as an unnamed entry, so callers have one case
// to handle: id 0 draws an empty label.
int UiScreenAssign::sourceTextId(int source) {
    return source >= 0 && source < SOURCE_COUNT ? SOURCE_TEXTS[static_cast<std::size_t>(source)]
                                                : 0;
}

int UiScreenAssign::destinationTextId(int destination) {
    return destination >= 0 && destination < static_cast<int>(DESTINATION_TEXTS.size())
               ? DESTINATION_TEXTS[static_cast<std::size_t>(destination)]
               : 0;
}

// The ranges start and end on whole pairs: 1 to 8, 16 to 23 and 26 to 29. polarityTwin() depends
// on that to stay inside them.
bool UiScreenAssign::bipolarCapable(int source) {
    return (source >= 1 && source <= 8) || (source >= 16 && source <= 23) ||
           (source >= 26 && source <= 29);
}

// The parity differs between the blocks: among 1 to 8 the even index is the bipolar one, from 16
// up the odd one. So 2 and 17 are bipolar forms, while 1 and 16 are their unipolar partners.
bool UiScreenAssign::isBipolarForm(int source) {
    return bipolarCapable(source) && source % 2 == (source >= 16 ? 1 : 0);
}

// Twins are neighbours with the bipolar form second, so 3 gives 4 and 4 gives 3, while 26 gives 27
// and 27 gives 26. A source without two forms is returned unchanged, and applying the function
// twice leads back to the start.
int UiScreenAssign::polarityTwin(int source) {
    if (!bipolarCapable(source)) return source;
    return isBipolarForm(source) ? source - 1 : source + 1;
}

UiScreenAssign::UiScreenAssign(const ui_screen_construction_args_t& args)
    : UiScreenBase(args), sourceFrame_(screenObject_), destFrame_(screenObject_) {
    sourceFrame_.setPos(0, 0);
    destFrame_.setPos(127, 0);
    if (engine_ != nullptr) {
        // The engine may call this as soon as it is set. onElementChanged() returns early while
        // active_ is 0, which holds until onShow().
        engine_->callbacks_.anyButtonCallback_ = [this](BaseElement* e) { onElementChanged(e); };
    }
    makeSoftButton(0, ADD_CNTRL);
    makeSoftButton(1, DASH);
    makeSoftButton(2, DASH);
    makeSoftButton(3, CANCEL);

    auto label = [this](int x, int y) {
        lv_obj_t* l = lv_label_create(screenObject_);
        styleManager_->addStyle(l, 2);
        lv_obj_set_pos(l, x, y);
        lv_label_set_text_static(l, "");
        return l;
    };
    sourceCaption_ = label(3, 3);
    sourceColon_ = label(0, 3);
    lv_label_set_text_static(sourceColon_, ": ");
    sourceName_ = label(0, 3);
    destCaption_ = label(130, 3);
    destColon_ = label(0, 3);
    lv_label_set_text_static(destColon_, ": ");
    destName_ = label(0, 3);
    for (std::size_t i = 0; i < SCALE_TEXTS.size(); ++i) {
        lv_label_set_text_static(label(SCALE_X[i], 45), SCALE_TEXTS[i]);
    }

    // The scale: dotted ticks every 12.75 pixels, solid lines every 63.75.
    for (std::size_t i = 0; i < tickImages_.size(); ++i) {
        // The pixels and the descriptor are members because LVGL keeps the pointers passed to it
        // and reads them again at each redraw; locals would dangle after the constructor.
        auto& px = tickPixels_[i];
        for (int row = 0; row < TICK_H; ++row) {
            // Two lit rows are followed by a dark one: rows 0 and 1 lit, 2 dark, 3 and 4 lit. The
            // second column stays dark, so the tick looks one pixel wide.
            px[static_cast<std::size_t>(row * TICK_W)].full = row % 3 != 2 ? TICK_COLOUR : 0;
            px[static_cast<std::size_t>(row * TICK_W + 1)].full = 0;
        }
        lv_img_dsc_t& d = tickImages_[i];
        d.header.cf = LV_IMG_CF_TRUE_COLOR;
        d.header.w = TICK_W;
        d.header.h = TICK_H;
        d.data_size = px.size() * sizeof(lv_color_t);
        d.data = reinterpret_cast<const std::uint8_t*>(px.data());
        lv_obj_t* image = lv_img_create(screenObject_);
        lv_img_set_src(image, &d);
        // The cast truncates: tick 1 lands at 12, tick 2 at 25 and tick 20 at 255.
        lv_obj_set_pos(image, static_cast<lv_coord_t>(static_cast<float>(i) * 12.75f), 15);
    }
    auto line = [this](std::array<lv_point_t, 2>& points, int style, int x, int y) {
        lv_obj_t* l = lv_line_create(screenObject_);
        // lv_line stores the pointer and does not copy the points, so the arrays passed in have to
        // be members. Several lines can share one array, since each line object has its own
        // position.
        lv_line_set_points(l, points.data(), 2);
        styleManager_->addStyle(l, style);
        lv_obj_set_pos(l, x, y);
        return l;
    };
    scaleLine_ = {{{0, 0}, {0, 28}}};
    for (int j = 0; j < 5; ++j) {
        // Truncation puts the solid lines at x 0, 63, 127, 191 and 255.
        line(scaleLine_, 14, static_cast<int>(static_cast<float>(j) * 63.75f), 15);
    }

    // The bar grows from the centre; the corner dots round it off.
    bar_ = lv_obj_create(screenObject_);
    lv_obj_set_size(bar_, 128, 22);
    lv_obj_set_pos(bar_, 128, 18);
    lv_obj_set_style_pad_all(bar_, 0, 0);
    lv_obj_set_style_border_width(bar_, 0, 0);
    lv_obj_set_style_radius(bar_, 0, 0);
    lv_obj_clear_flag(bar_, LV_OBJ_FLAG_SCROLLABLE);
    for (lv_align_t corner :
         {LV_ALIGN_TOP_LEFT, LV_ALIGN_TOP_RIGHT, LV_ALIGN_BOTTOM_LEFT, LV_ALIGN_BOTTOM_RIGHT}) {
        lv_obj_t* dot = lv_obj_create(bar_);
        styleManager_->addStyle(dot, 12);
        lv_obj_set_size(dot, 1, 1);
        lv_obj_align(dot, corner, 0, 0);
    }
    barLine_ = {{{0, 0}, {0, 22}}};
    line(barLine_, 15, 128, 18);
    line(barLine_, 15, 126, 18);

    // Two overlapping rectangles, 68 by 14 and 66 by 16, make one box whose corner pixels are left
    // out. They are created after the bar, so LVGL draws them over it and the amount stays
    // readable on any bar length.
    lv_obj_t* outer = lv_obj_create(screenObject_);
    styleManager_->addStyle(outer, 12);
    lv_obj_set_size(outer, 68, 14);
    lv_obj_set_pos(outer, 93, 22);
    lv_obj_t* inner = lv_obj_create(screenObject_);
    styleManager_->addStyle(inner, 12);
    lv_obj_set_size(inner, 66, 16);
    lv_obj_set_pos(inner, 94, 21);
    boxLineH_ = {{{0, 0}, {64, 0}}};
    boxLineV_ = {{{0, 0}, {0, 12}}};
    line(boxLineH_, 14, 95, 22);
    line(boxLineH_, 14, 95, 35);
    line(boxLineV_, 14, 94, 23);
    line(boxLineV_, 14, 159, 23);
    amountLabel_ = lv_label_create(inner);
    styleManager_->addStyle(amountLabel_, 4);
    lv_obj_set_style_bg_color(amountLabel_, lv_color_black(), 0);
    lv_obj_set_style_bg_opa(amountLabel_, LV_OPA_COVER, 0);
    lv_obj_set_style_border_width(amountLabel_, 1, 0);
    lv_obj_set_style_text_align(amountLabel_, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_align(amountLabel_, LV_ALIGN_CENTER, 0, -1);
    std::snprintf(amountText_.data(), amountText_.size(), "%.2f%%", 0.0);
    lv_label_set_text_static(amountLabel_, amountText_.data());

    redraw();
    const std::uint8_t source = sourceType_;
    // showSource() compares the new source with the cached one. Index 0 has no bipolar form, which
    // matches the DASH that button 1 was given above, so a capable source would be seen as a
    // change and relabel the button.
    sourceType_ = 0;
    showSource(source);
    showDestination(destination_);
    showAmount(amount_);
}

int UiScreenAssign::displayTimbre() const {
    return panelState_ != nullptr ? panelState_->displayTimbre_.load() : 0;
}

// Bit 0 stands for timbre 0 and bit 1 for timbre 1, so display timbre 1 gives 2 and linked edit
// gives 3. With a mask of 0 clearPendingSlots() touches neither group.
int UiScreenAssign::editMask() const {
    if (panelState_ == nullptr) return 0;
    if (panelState_->linkedEdit_.load()) return 3;
    const int t = displayTimbre();
    return t == 0 ? 1 : t == 1 ? 2 : 0;
}

// Folds a missing engine and an out-of-range slot number into -1, so callers can test for a
// negative value and otherwise index the slot arrays directly.
int UiScreenAssign::pendingSlot(int timbre) const {
    if (engine_ == nullptr) return -1;
    const int slot = engine_->modulation_.modMap_.slotTable(timbre).quickAssignSlot_.load();
    return slot >= 0 && slot < MOD_MAP_SLOTS ? slot : -1;
}

void UiScreenAssign::update() {
    if (engine_ == nullptr || panelState_ == nullptr) return;
    const int t = displayTimbre();
    const bool single = t == 0 || t == 1;
    const int slot = pendingSlot(single ? t : 0);
    // With nothing pending the labels keep the last values shown.
    if (slot < 0) return;
    const auto s = static_cast<std::size_t>(slot);
    // When the display timbre is neither 0 nor 1, the slot, destination and amount are read from
    // timbre 0 and the source is shown as index 0.
    const int source = single ? panelState_->modMapSource[s].index(t).load() : 0;
    const int tt = single ? t : 0;
    const int destination = panelState_->modMapDest[s].index(tt);
    const float amount =
        engine_->modulation_.modMap_.slotTable(tt).slots_[s].depth_.load(std::memory_order_relaxed);
    if (source != sourceType_) showSource(source);
    if (destination != destination_) showDestination(destination);
    if (amount != amount_) showAmount(amount);
}

void UiScreenAssign::showSource(int source) {
    const int id = sourceTextId(source);
    lv_label_set_text_static(sourceName_, id != 0 && localizer_ != nullptr
                                              ? localizer_->lookup(static_cast<unsigned>(id))
                                              : "");
    lv_obj_align_to(sourceName_, sourceColon_, LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
    const bool capable = bipolarCapable(source);
    // The button is relabelled just when the capability changes, not for each new source.
    // sourceType_ still holds the former source here, so it must be assigned at the end of the
    // method.
    if (capable != bipolarCapable(sourceType_) || capable != bipolarEnabled_) {
        bipolarEnabled_ = capable;
        setSoftButtonText(1, capable ? BI_POLAR : DASH);
        refreshSoftButtons();
    }
    if (capable) setSoftButtonPressed(1, isBipolarForm(source));
    sourceType_ = static_cast<std::uint8_t>(source);
}

void UiScreenAssign::showDestination(int destination) {
    const int id = destinationTextId(destination);
    lv_label_set_text_static(destName_, id != 0 && localizer_ != nullptr
                                            ? localizer_->lookup(static_cast<unsigned>(id))
                                            : "");
    lv_obj_align_to(destName_, destColon_, LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
    // Destination 0 means none is chosen yet, and ADD DEST stays a dash until there is one.
    const bool enabled = destination != 0;
    if (enabled != addDestEnabled_) {
        addDestEnabled_ = enabled;
        setSoftButtonText(2, enabled ? ADD_DEST : DASH);
        refreshSoftButtons();
    }
    destination_ = static_cast<std::uint8_t>(destination);
}

void UiScreenAssign::showAmount(float amount) {
    std::snprintf(amountText_.data(), amountText_.size(), "%.2f%%",
                  static_cast<double>(amount * 100.0f));
    lv_label_set_text_static(amountLabel_, amountText_.data());
    // The bar covers one half of the scale at full amount: 0.5 gives 64 pixels and the text
    // 50.00%, and -0.25 gives 32 pixels and -25.00%.
    lv_obj_set_width(bar_, static_cast<lv_coord_t>(std::fabs(amount) * 128.0f));
    if (amount >= 0.0f) {
        lv_obj_align(bar_, LV_ALIGN_TOP_LEFT, 128, 18);
    } else {
        // For a negative amount the right edge is the fixed one, held 128 pixels in from the
        // parent's right side, so the bar grows to the left.
        lv_obj_align(bar_, LV_ALIGN_TOP_RIGHT, -128, 18);
    }
    amount_ = amount;
}

// ADD CNTRL: the mod-map page takes over the slot to add a controller.
void UiScreenAssign::onSoftButton0Press() {
    if (engine_ == nullptr || panelState_ == nullptr || modMapPage_ == nullptr) return;
    const int t = displayTimbre();
    // The slot number is taken before clearPendingAssign() because it selects the step button
    // further down.
    const int slot = pendingSlot(t == 1 ? 1 : 0);
    if (slot < 0) return;
    // Set before anything is announced: while it is 1, onElementChanged() ignores the element
    // changes caused here, and the next onHide() leaves the slots alone.
    keepOnHide_.store(1);
    modMapPage_->controllerAssignRequest_.store(1);
    engine_->clearPendingAssign();
    GlobalPanelToggle& modMapButton = panelState_->progModMapButton;
    auto announce = [this](GlobalElement& e) {
        // The release store comes after the element's new value has been written, so a thread that
        // reads changed_ with acquire also sees that value.
        e.changed_.store(1, std::memory_order_release);
        panelState_->changedElementCallback_(&e);
    };
    // A button that is off is switched on and announced first. The announcement with float_ at 1
    // follows in both cases, so a button that is already on gets one announcement and one that is
    // off gets two.
    if (modMapButton.state_ == 0) {
        modMapButton.state_ = 1;
        announce(modMapButton);
    }
    modMapButton.float_ = 1.0f;
    announce(modMapButton);
    GlobalPanelToggle& program = panelState_->stepButton[static_cast<std::size_t>(slot)];
    program.setState(1);
    announce(program);
}

// BI-POLAR: the source's other polarity.
void UiScreenAssign::onSoftButton1Press() {
    if (!bipolarEnabled_ || panelState_ == nullptr) return;
    const int t = displayTimbre();
    if (t != 0 && t != 1) return;
    const int slot = pendingSlot(t);
    if (slot < 0) return;
    VirtualIncDec& element = panelState_->modMapSource[static_cast<std::size_t>(slot)];
    const int twin = polarityTwin(element.index(t));
    // The name label is not touched here: the element's index now differs from sourceType_, so the
    // next update() redraws it. Just the button light is set at once.
    element.setIndex(t, twin);
    setSoftButtonPressed(1, isBipolarForm(twin));
}

// ADD DEST: a further slot with the same source waits for its destination.
void UiScreenAssign::onSoftButton2Press() {
    if (!addDestEnabled_ || panelState_ == nullptr || engine_ == nullptr) return;
    ModMapPool& modMap = engine_->modulation_.modMap_;
    const int t = displayTimbre();
    const bool single = t == 0 || t == 1;
    const int current = pendingSlot(single ? t : 0);
    // The source has to be read while the current slot is still pending, since
    // clearPendingAssign() and the new slot numbers follow.
    const int source =
        current >= 0 && single
            ? panelState_->modMapSource[static_cast<std::size_t>(current)].index(t).load()
            : 0;
    const bool linked = panelState_->linkedEdit_.load();
    engine_->clearPendingAssign();
    if (linked) {
        // Under linked edit each timbre searches its own slot table, so the two free slots may
        // have different numbers. A timbre with no free slot is skipped without stopping the other
        // one.
        for (int timbre : {0, 1}) {
            const int slot = modMap.firstFreeSlot(timbre);
            modMap.setQuickAssignSlot(timbre, slot);
            if (slot < 0) continue;
            VirtualIncDec& element = panelState_->modMapSource[static_cast<std::size_t>(slot)];
            // A source beyond the element's range is not written, and an equal one is not set
            // again.
            if (source < element.count_ && source != element.index(timbre)) {
                element.setIndex(timbre, source);
            }
        }
        return;
    }
    const int timbre = single ? t : 0;
    const int slot = modMap.firstFreeSlot(timbre);
    modMap.setQuickAssignSlot(timbre, slot);
    if (slot < 0) return;
    // With a single display timbre just that timbre's source is set. Otherwise the slot found in
    // timbre 0's table is used with TIMBRE_BOTH.
    panelState_->modMapSource[static_cast<std::size_t>(slot)].setIndex(single ? t : TIMBRE_BOTH,
                                                                       source);
}

void UiScreenAssign::onSoftButton3Press() {
    clearPendingSlots();
    endAssignment();
}

void UiScreenAssign::clearPendingSlots() {
    if (engine_ == nullptr) return;
    const int mask = editMask();
    for (int timbre : {0, 1}) {
        if ((mask & (1 << timbre)) != 0) engine_->voices_.group(timbre).clearModMapSlot();
    }
}

// Reached from the soft button, from confirm() and from the engine thread, so it works through
// atomics and a raised request and makes no LVGL call. The light is turned off before
// assignButton_ is reset, because the stored value says which light it is.
void UiScreenAssign::endAssignment() {
    if (panelState_ != nullptr) panelState_->turnOffButtonLight(assignButton_.load());
    assignButton_.store(0);
    if (uiMain_ != nullptr) uiMain_->requests_.returnToPreviousRequest_.raise();
}

// ENTER or encoder release: the slots keep their settings.
void UiScreenAssign::confirm() {
    // onHide() runs clearPendingSlots() on this path too, so the pending assignment has to be
    // released before the screen is left.
    if (engine_ != nullptr) engine_->clearPendingAssign();
    endAssignment();
}

void UiScreenAssign::onHide() {
    // Cleared first, so element changes reported while the slots are being cleared no longer count
    // as a touched control.
    active_.store(0);
    // The exchange makes the flag work for one hide: after ADD CNTRL the slots survive this one,
    // and the next hide clears them again.
    if (keepOnHide_.exchange(0) == 0) clearPendingSlots();
    if (panelState_ != nullptr) panelState_->turnOffButtonLight(assignButton_.load());
    assignButton_.store(0);
}

void UiScreenAssign::redraw() {
    auto text = [this](int id) {
        return localizer_ != nullptr ? localizer_->lookup(static_cast<unsigned>(id)) : "";
    };
    lv_label_set_text_static(sourceCaption_, text(SOURCE_CAPTION));
    lv_label_set_text_static(destCaption_, text(DEST_CAPTION));
    // lv_obj_align_to() places an object once, from the present geometry of its base, and does not
    // follow later changes. A new caption width therefore has to be passed along in this order:
    // caption, colon, name.
    lv_obj_align_to(sourceColon_, sourceCaption_, LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
    lv_obj_align_to(destColon_, destCaption_, LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
    lv_obj_align_to(sourceName_, sourceColon_, LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
    lv_obj_align_to(destName_, destColon_, LV_ALIGN_OUT_RIGHT_TOP, 0, 0);
}

namespace {

// Compares addresses, not values, so it answers whether the element is itself one of the array's
// members.
template <class Array>
bool memberOf(const Array& elements, const BaseElement* element) {
    for (const auto& e : elements) {
        if (&e == element) return true;
    }
    return false;
}

}  // namespace

// Runs on the engine thread, so nothing reached from here may call LVGL, which is not thread-safe.
// Soft buttons, ASSIGN buttons, mod-map elements and ENTER belong to the assignment and are let
// through; whatever passes the checks below cancels it.
void UiScreenAssign::onElementChanged(BaseElement* element) {
    if (active_.load() == 0 || keepOnHide_.load() != 0 || panelState_ == nullptr) return;
    PanelState& p = *panelState_;
    if (p.softButtons_.count(element) != 0 || p.assignButtons_.count(element) != 0 ||
        p.modMapElements_.count(element) != 0 || element == &p.enterButton) {
        return;
    }
    // The engine reports the hidden row selectors it derives from the slot the turned knob
    // just set: they are the assignment's own work, not an unrelated control.
    if (memberOf(p.modMapSourceRow, element) || memberOf(p.modMapControllerRow, element)) return;
    clearPendingSlots();
    endAssignment();
}

}  // namespace ui
