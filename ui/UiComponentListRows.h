// The rows of a UiComponentList: a parameter row showing an element's name and value text, the
// same with a fixed name and an action for the encoder push, and a button row running an action.
// Rows own their callbacks' records; their graphics objects stay with the screen.
#pragma once

#include <functional>
#include <memory>

#include <lvgl.h>

class BaseElement;
class Localizer;
class PylonSoundengine;

namespace ui {

class UiComponentListElement {
  public:
    virtual ~UiComponentListElement() = default;
    UiComponentListElement(const UiComponentListElement&) = delete;
    UiComponentListElement& operator=(const UiComponentListElement&) = delete;

    // Rewrites the value text from the element.
    virtual void refreshValue() = 0;
    // Rewrites the name text in the current language.
    virtual void relocalize() = 0;
    // The encoder was pushed on this row.
    virtual void activate() = 0;
    virtual lv_obj_t* rowObject() = 0;
    virtual void setTextAlign(lv_text_align_t align) = 0;

  protected:
    UiComponentListElement() = default;
};

// What a parameter row's focus callbacks work on.
struct UiListScrollRecord {
    PylonSoundengine* engine;
    BaseElement* element;
    lv_obj_t* nameLabel;
    lv_obj_t* valueLabel;
};

// The common part of the two parameter rows: row object, name and value labels, focus
// callbacks that hand the element to the endless encoder and let long texts scroll.
class UiComponentListParamBase : public UiComponentListElement {
  public:
    ~UiComponentListParamBase() override;
    void refreshValue() override;
    lv_obj_t* rowObject() override { return row_; }
    void setTextAlign(lv_text_align_t) override {}

    BaseElement* element() const { return element_; }
    lv_obj_t* nameLabel() const { return nameLabel_; }
    lv_obj_t* valueLabel() const { return valueLabel_; }

  protected:
    UiComponentListParamBase(Localizer* localizer, PylonSoundengine* engine, lv_obj_t* container,
                             BaseElement* element, const char* name);

    Localizer* localizer_;
    std::unique_ptr<UiListScrollRecord> scroll_;
    BaseElement* element_;
    lv_obj_t* row_;
    lv_obj_t* nameLabel_;
    lv_obj_t* valueLabel_;
};

class UiComponentListParam : public UiComponentListParamBase {
  public:
    // The name is the element's display name in the current language.
    UiComponentListParam(Localizer* localizer, PylonSoundengine* engine, lv_obj_t* container,
                         BaseElement* element);
    void relocalize() override;
    void activate() override {}
};

class UiComponentListCustomTextParam : public UiComponentListParamBase {
  public:
    // name is shown as given (not translated, not copied: it must outlive the row).
    UiComponentListCustomTextParam(Localizer* localizer, PylonSoundengine* engine,
                                   lv_obj_t* container, BaseElement* element, const char* name,
                                   std::function<void()> action);
    void relocalize() override;
    void activate() override;

  private:
    const char* name_;
    std::function<void()> action_;
};

class UiComponentListButton : public UiComponentListElement {
  public:
    UiComponentListButton(Localizer* localizer, PylonSoundengine* engine, lv_obj_t* container,
                          int textId, std::function<void()> action);
    // A null text makes a row without a label.
    UiComponentListButton(Localizer* localizer, PylonSoundengine* engine, lv_obj_t* container,
                          const char* text, std::function<void()> action);
    ~UiComponentListButton() override;

    void refreshValue() override {}
    void relocalize() override;
    void activate() override;
    lv_obj_t* rowObject() override { return row_; }
    void setTextAlign(lv_text_align_t align) override;
    lv_obj_t* label() const { return label_; }

  private:
    UiComponentListButton(Localizer* localizer, PylonSoundengine* engine, lv_obj_t* container,
                          std::function<void()> action);

    Localizer* localizer_;
    enum class TextKind : unsigned char { Id = 0, Literal = 1 } kind_ = TextKind::Id;
    lv_obj_t* label_ = nullptr;
    int textId_ = 0;
    const char* text_ = nullptr;
    lv_obj_t* row_;
    PylonSoundengine* engine_;
    std::function<void()> action_;
};

}  // namespace ui
