// The parameter-apply pass: every period it visits a fixed list of steps in a fixed order;
// each step tests its element's changed flags and turns a changed value into engine state.
#pragma once

#include <cstdint>

class PylonSoundengine;

// What every step gets: the engine, and for the program/step buttons their index.
struct ApplyContext {
    PylonSoundengine& engine;
    std::int32_t index = 0;
};

using ApplyStep = void (*)(ApplyContext&);

class ParameterApply {
  public:
    // Runs every step once in pass order (ApplyTable.cpp), whatever the flags, then the
    // end-of-pass notices.
    void applyChangedParameters(PylonSoundengine& engine) const;
};
