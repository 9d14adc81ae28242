// The small value cells of the step page and the gesture screen: a note name, a timbre letter,
// a level bar or a time-offset marker, each with a selected and an unselected look and an
// empty look. They only draw; their owner decides what each shows.
#pragma once

#include <array>
#include <cstdint>

#include <lvgl.h>

namespace ui {

class UiStyleManager;

// A MIDI note as a letter, an optional sharp sign and an octave digit ("C", "#", "4"); the
// texts are static.
struct NoteName {
    const char* letter = "C";
    bool sharp = false;
    const char* octave = "4";
    // The parts as one string ("C#4", "C4").
    std::array<char, 4> text() const;
};
// Notes 12..127 by the naming rule; a note below 12 keeps its letter and has no octave digit,
// a note outside 0..127 is taken at the nearer end.
NoteName noteName(int note);

class UiComponentV9ValueBase {
  public:
    explicit UiComponentV9ValueBase(lv_obj_t* parent);
    virtual ~UiComponentV9ValueBase() = default;
    UiComponentV9ValueBase(const UiComponentV9ValueBase&) = delete;
    UiComponentV9ValueBase& operator=(const UiComponentV9ValueBase&) = delete;

    virtual void applyStyles(UiStyleManager& /*styles*/) {}
    virtual void applyLargeStyles(UiStyleManager& /*styles*/) {}
    virtual void select(UiStyleManager& /*styles*/) {}
    virtual void deselect(UiStyleManager& /*styles*/) {}
    virtual void setNote(int /*note*/) {}
    virtual void setTimbre(int /*timbre*/) {}
    virtual void clear() {}

    lv_obj_t* container() const { return container_; }
    lv_obj_t* placeholder() const { return placeholder_; }

    lv_obj_t* highlightTarget_;
    bool highlighted_ = false;
    int value_ = -1;   // the note shown (or the owner's cached value); -1 nothing
    int timbre_ = -1;  // the timbre shown; -1 nothing

  protected:
    // The highlight target dimmed while highlighted, else not.
    void showHighlight(UiStyleManager& styles);

    lv_obj_t* container_;
    lv_obj_t* placeholder_;
};

// A time-offset marker on the step page's ruler with its framed note and offset texts.
class UiComponentV9ValueTimeOfs : public UiComponentV9ValueBase {
  public:
    static constexpr int FRAME_MAX_WIDTH = 70;
    static constexpr int FRAME_HEIGHT = 14;

    explicit UiComponentV9ValueTimeOfs(lv_obj_t* parent);
    void applyStyles(UiStyleManager& styles) override;
    void select(UiStyleManager& styles) override;
    void deselect(UiStyleManager& styles) override;
    void setNote(int note) override;
    void clear() override;

    // Redraws the edit frame w pixels wide (at most FRAME_MAX_WIDTH) at x in the container.
    void setFrame(int w, int x);
    int frameWidth() const { return frameWidth_; }
    lv_obj_t* frame() const { return frame_; }
    lv_obj_t* noteLabel() const { return noteLabel_; }
    lv_obj_t* offsetLabel() const { return offsetLabel_; }
    lv_obj_t* centreMarker() const { return centreMarker_; }
    lv_obj_t* editMarker() const { return editMarker_; }
    // Colour and opacity of a frame pixel.
    std::uint8_t framePixel(int x, int y) const { return frameBuffer_[(y * frameWidth_ + x) * 2]; }

    int quantGrid_ = 1;
    int shownOffset_ = 0;

  private:
    std::array<std::uint8_t, FRAME_MAX_WIDTH * FRAME_HEIGHT * 2> frameBuffer_{};
    lv_obj_t* centreMarker_;
    lv_obj_t* editMarker_;
    lv_obj_t* frame_;
    lv_obj_t* noteLabel_;
    lv_obj_t* offsetLabel_;
    int frameWidth_ = FRAME_MAX_WIDTH;
};

// A timbre letter with the note in a small box above it.
class UiComponentV9ValueTimbre : public UiComponentV9ValueBase {
  public:
    explicit UiComponentV9ValueTimbre(lv_obj_t* parent);
    void applyStyles(UiStyleManager& styles) override;
    void select(UiStyleManager& styles) override;
    void deselect(UiStyleManager& styles) override;
    void setNote(int note) override;
    void setTimbre(int timbre) override;
    void clear() override;

    lv_obj_t* timbreLabel() const { return timbreLabel_; }
    lv_obj_t* noteLabel() const { return noteLabel_; }
    lv_obj_t* noteBox() const { return noteBox_; }

  private:
    lv_obj_t* timbreLabel_;
    lv_obj_t* noteBox_;
    lv_obj_t* noteLabel_;
};

// A level bar with its number, the note and the timbre letter.
class UiComponentV9ValueBar : public UiComponentV9ValueBase {
  public:
    explicit UiComponentV9ValueBar(lv_obj_t* parent);
    void applyStyles(UiStyleManager& styles) override;
    void select(UiStyleManager& styles) override;
    void deselect(UiStyleManager& styles) override;
    void setNote(int note) override;
    void setTimbre(int timbre) override;
    void clear() override;

    lv_obj_t* bar() const { return bar_; }
    lv_obj_t* numberLabel() const { return numberLabel_; }
    lv_obj_t* noteLabel() const { return noteLabel_; }
    lv_obj_t* timbreLabel() const { return timbreLabel_; }

    int level_ = -1;  // the bar level the owner set last

  private:
    lv_obj_t* bar_;
    lv_obj_t* numberLabel_;
    lv_obj_t* noteLabel_;
    lv_obj_t* timbreLabel_;
};

// A note name in three labels (letter, sharp, octave) with the timbre letter.
class UiComponentV9ValueNote : public UiComponentV9ValueBase {
  public:
    explicit UiComponentV9ValueNote(lv_obj_t* parent);
    void applyStyles(UiStyleManager& styles) override;
    void applyLargeStyles(UiStyleManager& styles) override;
    void select(UiStyleManager& styles) override;
    void deselect(UiStyleManager& styles) override;
    void setNote(int note) override;
    void setTimbre(int timbre) override;
    void clear() override;

    lv_obj_t* letterLabel() const { return letterLabel_; }
    lv_obj_t* sharpLabel() const { return sharpLabel_; }
    lv_obj_t* octaveLabel() const { return octaveLabel_; }
    lv_obj_t* timbreLabel() const { return timbreLabel_; }

  private:
    lv_obj_t* letterLabel_;
    lv_obj_t* sharpLabel_;
    lv_obj_t* octaveLabel_;
    lv_obj_t* timbreLabel_;
};

}  // namespace ui
