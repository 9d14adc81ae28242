// The parameter pages behind the MORE buttons, the MIDI and CV pages. Their titles, MORE buttons
// and soft buttons are in UiScreenTable, their parameter rows in UiMorePageRows; the classes
// here add what a page does beyond its rows.
#pragma once

#include <array>

#include "ui/UiScreenMoreBase.h"

namespace ui {

// Shares the pair 2 and 21 with UiScreenGlobalLfo1More, so soft button 0 acts the same on either
// page.
class UiScreenLfo1More : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
    // The normal page comes first and the global one second: if the press turns the global pages
    // on, 21 is the target, otherwise 2.
    void onSoftButton0Press() override { toggleGlobalPages(2, 21); }
};

// Works as the page above with the pair 3 and 22, shared with UiScreenGlobalLfo2More.
class UiScreenLfo2More : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
    void onSoftButton0Press() override { toggleGlobalPages(3, 22); }
};

// Adds nothing to the base, so its rows are just the elements found for the names given to build.
class UiScreenPitchLfoMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenModOscMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenOsc1More : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenOsc2More : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenAssignMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
    // G MOD EDIT here switches the controller maps without leaving the page.
    void onSoftButton0Press() override;
};

// Has one row that comes and goes: a line naming the detected clock source, present only while the
// automatic source is selected. The page also decides for itself when its LED goes dark.
class UiScreenClockMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
    void update() override;
    void onShow() override;
    void onHide() override;
    void redraw() override;
    // The pointer stays the same for the life of the page while update rewrites the text behind
    // it.
    const char* autoSourceText() const { return autoSourceText_.data(); }

  protected:
    // Puts the source line right after the first name's row, so the order of the names matters
    // here.
    void addRows(std::span<const char* const> rowNames) override;

  private:
    // Reads the stored caption, so autoSourceCaption_ has to be filled before the call.
    void formatAutoSource(const char* source);
    // A copy of the localized caption, which spares update a lookup; redraw has to renew it when
    // the language changes.
    std::array<char, 64> autoSourceCaption_{};
    // The row is given a pointer into this buffer, so its text is changed by rewriting the buffer
    // and relocalizing the row.
    std::array<char, 96> autoSourceText_{};
    // Stays -1 until addRows has added the line; update touches the line only from 0 up.
    int autoSourceRow_ = -1;
};

class UiScreenMixerMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenArpMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenSeqMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenFiltersMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

// Uses the pair 14 and 23, as UiScreenGlobalEg1More does.
class UiScreenVcfEgMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
    void onSoftButton0Press() override { toggleGlobalPages(14, 23); }
};

// Uses the pair 15 and 24, as UiScreenGlobalEg2More does.
class UiScreenVcaEgMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
    void onSoftButton0Press() override { toggleGlobalPages(15, 24); }
};

// Ends with a button row that swaps the timbres through the panel state and does nothing without
// one.
class UiScreenVoiceControlMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;

  protected:
    void addRows(std::span<const char* const> rowNames) override;
};

// Ends with a button row that opens another screen; pressing it clears nothing by itself.
class UiScreenChordMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;

  protected:
    void addRows(std::span<const char* const> rowNames) override;
};

class UiScreenVcaMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenDelayMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

class UiScreenOutputMore : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

// Passes its pair in the same order as UiScreenLfo1More. Reversed arguments would make the global
// flag pick the normal page.
class UiScreenGlobalLfo1More : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
    void onSoftButton0Press() override { toggleGlobalPages(2, 21); }
};

class UiScreenGlobalLfo2More : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
    void onSoftButton0Press() override { toggleGlobalPages(3, 22); }
};

class UiScreenGlobalEg1More : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
    void onSoftButton0Press() override { toggleGlobalPages(14, 23); }
};

class UiScreenGlobalEg2More : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
    void onSoftButton0Press() override { toggleGlobalPages(15, 24); }
};

class UiScreenMidi : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
    // MIDI PANIC: the engine's parameter pass acts on the change.
    void onSoftButton0Press() override;

  protected:
    // The row that opens the MIDI monitor comes after the named rows, so their indexes do not
    // depend on it.
    void addRows(std::span<const char* const> rowNames) override;
};

class UiScreenCv : public UiScreenMoreBase {
  public:
    using UiScreenMoreBase::UiScreenMoreBase;
};

}  // namespace ui
