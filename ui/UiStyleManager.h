// The 26 styles every screen takes its look from, handed out by number, and the record of which
// numbers are attached to which graphics object so a later request can take one away again.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <lvgl.h>

namespace ui {

class UiStyleManager {
  public:
    static constexpr int STYLE_COUNT = 25;  // numbered 1 to 25, plus the default style
    static constexpr std::uint32_t SELECTOR_DEFAULT = 0;
    static constexpr std::uint32_t SELECTOR_FOCUS_KEY = LV_STATE_FOCUS_KEY;

    UiStyleManager();
    virtual ~UiStyleManager();
    UiStyleManager(const UiStyleManager&) = delete;
    UiStyleManager& operator=(const UiStyleManager&) = delete;

    // Sets every style's properties; called once by the bring-up before any screen exists.
    void initStyles();

    // 1 to 25 give their own style, any other number the default style; never null.
    lv_style_t* style(int number);

    void addStyle(lv_obj_t* object, int number);
    void addStyleForSelector(lv_obj_t* object, int number, std::uint32_t selector);
    void removeStyleForSelector(lv_obj_t* object, int number, std::uint32_t selector);
    void removeStyle17(lv_obj_t* object, std::uint32_t selector);
    void removeStyle19(lv_obj_t* object);

    // What the manager has attached to an object, in attach order (empty when nothing).
    std::vector<std::pair<int, std::uint32_t>> attached(lv_obj_t* object) const;

  private:
    std::array<lv_style_t, STYLE_COUNT + 1> styles_{};  // [0] is the default style
    std::map<lv_obj_t*, std::vector<std::pair<int, std::uint32_t>>> attached_;
};

}  // namespace ui
