// The random playing both voice property tests drive a rig with: a random set-up, then steps of
// note-ons, note-offs and mode changes on random timbres, and a release of everything held.
#pragma once

#include <iterator>
#include <random>
#include <set>
#include <utility>

#include "tests/engine/VoiceRig.h"

namespace voicerig {

class RandomPlay {
  public:
    RandomPlay(Rig& rig, std::mt19937& rng) : r_(rig), rng_(rng) {}

    // Split, dynamic allocation, a chord of up to five of the intervals, random seeds and pan
    // spread modes.
    void setUp(const std::array<std::int32_t, 8>& chordIntervals) {
        countA_ = static_cast<int>(rng_() % 9);
        dynamic_ = (rng_() & 1) != 0;
        r_.split(countA_);
        r_.setDynamic(dynamic_);
        r_.chords.singleChord_.intervals_ = chordIntervals;
        r_.chords.singleChord_.count_ = 1 + static_cast<std::int32_t>(rng_() % 5);
        r_.a.seedRandom(rng_());
        r_.b.seedRandom(rng_());
    }

    struct Step {
        int timbre = 0;
        bool noteOn = false;
        unsigned mask = 0;  // the voices a note-on started
    };

    // One step: modeChangePercent of the steps change a mode (mono, unison, chord and, with
    // syncModes, the oscillator sync), about half play a new note, the rest release a held one.
    Step step(unsigned modeChangePercent, bool syncModes) {
        Step s;
        s.timbre = static_cast<int>(rng_() % 2);
        TimbreVoiceGroup& g = r_.group(s.timbre);
        const unsigned action = rng_() % 100;
        if (action < modeChangePercent) {
            switch (rng_() % (syncModes ? 4 : 3)) {
                case 0:
                    g.setMono(!g.settings_.mono_);
                    break;
                case 1:
                    g.setUnison(!g.unison_);
                    break;
                case 2:
                    g.chordOn_ ^= 1;
                    break;
                default:
                    g.settings_.oscillatorsSyncMode_ = g.settings_.oscillatorsSyncMode_ ? 0 : 1;
            }
        } else if (action < 50) {
            const int note = 48 + static_cast<int>(rng_() % 24);
            const int source = static_cast<int>(rng_() % 3) * 17;  // panel, USB 1, USB 17
            if (held_[s.timbre].count({note, source}) != 0) return s;
            s.mask = r_.allocator.noteOn(note, 1 + rng_() % 127, source, g, 0);
            s.noteOn = true;
            held_[s.timbre].insert({note, source});
        } else if (!held_[s.timbre].empty()) {
            auto it = held_[s.timbre].begin();
            std::advance(it, rng_() % held_[s.timbre].size());
            g.noteOff(it->first, it->second);
            held_[s.timbre].erase(it);
        }
        return s;
    }

    void releaseAll() {
        for (int timbre = 0; timbre < 2; ++timbre) {
            for (const auto& [note, source] : held_[timbre]) r_.group(timbre).noteOff(note, source);
            held_[timbre].clear();
        }
    }

    int countA() const { return countA_; }
    bool dynamic() const { return dynamic_; }
    std::size_t held(int timbre) const { return held_[timbre].size(); }

  private:
    Rig& r_;
    std::mt19937& rng_;
    int countA_ = 0;
    bool dynamic_ = false;
    std::set<std::pair<int, int>> held_[2];  // (note, source) per timbre
};

}  // namespace voicerig
