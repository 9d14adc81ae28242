// The parameter-apply pass: every period it visits a fixed list of steps in a fixed order;
// each step tests its element's changed flags and turns a changed value into engine state.
#pragma once

#include <cstdint>
#include <span>

class PylonSoundengine;

// What every step gets: the engine, and for the program/step buttons their index.
struct ApplyContext {
    PylonSoundengine& engine;
    std::int32_t index = 0;
};

using ApplyStep = void (*)(ApplyContext&);

class ParameterApply {
  public:
    // The steps in pass order (ApplyTable.cpp); a handler slots in at its element's place.
    static std::span<const ApplyStep> steps();

    // Runs every step once, whatever the flags, then the end-of-pass notices.
    void applyChangedParameters(PylonSoundengine& engine) const;
};
