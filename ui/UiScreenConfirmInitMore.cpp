/*
 * Asks before the settings on one MORE page go back to their defaults, then resets each element in
 * that page's list. setPage has to run before the screen is drawn or confirmed, because it
 * supplies both the page name for the title and the list to reset. Confirming and cancelling both
 * lead to the home screen.
 */
#include <cstdio>

#include "elements/BaseElement.h"
#include "ui/PylonUiMain.h"
#include "ui/UiScreenConfirms.h"
#include "ui/UiScreenMoreBase.h"
#include "ui/UiStyleManager.h"
#include "ui/text/Localizer.h"

namespace ui {
namespace {

constexpr int INIT = 941;
constexpr int MORE_MENU = 942;
constexpr int NOTICE = 946;

}  // namespace

UiScreenConfirmInitMore::UiScreenConfirmInitMore(const ui_screen_construction_args_t& args)
    : UiScreenBase(args),
      box_(std::make_unique<UiComponentTitledRect>(localizer_, styleManager_, screenObject_)) {
    // The label is tied to titleText_ here, and redraw later writes the real title into the same
    // buffer.
    lv_label_set_text_static(box_->titleLabel(), titleText_.data());
    noticeLabel_ = lv_label_create(screenObject_);
    styleManager_->addStyle(noticeLabel_, 3);
    styleManager_->addStyle(noticeLabel_, 25);
    lv_obj_set_style_text_align(noticeLabel_, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_align(noticeLabel_, LV_ALIGN_TOP_MID, 0, 24);
}

UiScreenConfirmInitMore::~UiScreenConfirmInitMore() = default;

void UiScreenConfirmInitMore::setPage(int pageTextId, UiScreenBase* page) {
    pageTextId_ = pageTextId;
    page_ = page;
    auto* more = dynamic_cast<UiScreenMoreBase*>(page);
    // This points at the list itself and not at a copy, so the list has to stay alive until the
    // user confirms. A null page, or one that is not a UiScreenMoreBase, gives null, and
    // confirming then resets nothing.
    elements_ = more != nullptr ? &more->list().elements() : nullptr;
}

void UiScreenConfirmInitMore::onSoftButton0Press() {
    // By index, re-reading the size: a reset notifies other parts of the system.
    if (elements_ != nullptr) {
        for (std::size_t i = 0; i < elements_->size(); ++i) (*elements_)[i]->resetToDefault();
    }
    showHomePage();
}

void UiScreenConfirmInitMore::onSoftButton3Press() {
    showHomePage();
}

void UiScreenConfirmInitMore::showHomePage() {
    if (uiMain_ != nullptr) uiMain_->showScreen(homeScreenForMode(uiMain_->currentMode()));
}

void UiScreenConfirmInitMore::redraw() {
    auto text = [this](int id) {
        return localizer_ != nullptr ? localizer_->lookup(static_cast<unsigned>(id)) : "";
    };
    // The title joins three looked-up texts with the page's name in the middle; a title longer
    // than the buffer is cut short.
    std::snprintf(titleText_.data(), titleText_.size(), "%s %s %s", text(INIT), text(pageTextId_),
                  text(MORE_MENU));
    lv_label_set_text_static(box_->titleLabel(), titleText_.data());
    lv_label_set_text(noticeLabel_, text(NOTICE));
}

}  // namespace ui
