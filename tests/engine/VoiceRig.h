// Eight voices, both timbre groups, the allocator and the chord memory, wired like the engine.
#pragma once

#include <array>
#include <bit>
#include <memory>

#include "dsp/CurveTables.h"
#include "engine/GlobalModulators.h"
#include "engine/TimbreVoiceGroup.h"
#include "engine/VoiceAllocator.h"
#include "engine/VoiceControlBlock.h"
#include "midi/ChordManager.h"

namespace voicerig {

struct Rig {
    std::array<VoiceCalibration, 8> calibration{};
    HardwareControlBlock hardware{};
    std::array<VoiceControlBlock, 8> voices{
        VoiceControlBlock{0, &calibration[0]}, VoiceControlBlock{1, &calibration[1]},
        VoiceControlBlock{2, &calibration[2]}, VoiceControlBlock{3, &calibration[3]},
        VoiceControlBlock{4, &calibration[4]}, VoiceControlBlock{5, &calibration[5]},
        VoiceControlBlock{6, &calibration[6]}, VoiceControlBlock{7, &calibration[7]}};
    ChordManager chords;
    GlobalEnvelope envelope1;
    GlobalEnvelope envelope2;
    GlobalLfo lfo1;
    GlobalLfo lfo2;
    GlobalRandom random1{};
    GlobalRandom random2{};
    uint32_t stamp = 0;
    TimbreVoiceGroup a{0, nullptr, links()};
    TimbreVoiceGroup b{1, nullptr, links()};
    VoiceAllocator allocator{&chords};

    Rig() {
        buildCurveTables();
        for (auto& v : voices)
            v.bind(VoiceLinks{&hardware, voices.data(), nullptr, nullptr, nullptr});
        split(8);
    }

    VoiceGroupLinks links() {
        VoiceGroupLinks l;
        l.voices = voices.data();
        l.globalEnvelope1 = &envelope1;
        l.globalEnvelope2 = &envelope2;
        l.globalLfo1 = &lfo1;
        l.globalLfo2 = &lfo2;
        l.globalRandom1 = &random1;
        l.globalRandom2 = &random2;
        l.voiceStartStamp = &stamp;
        return l;
    }

    TimbreVoiceGroup& group(int timbre) { return timbre == 0 ? a : b; }

    // What the engine's voice reassignment does: A gets voices 0..countA-1, B the rest;
    // voices that change timbre are released.
    void split(int countA) {
        for (int v = 0; v < 8; ++v) {
            const int8_t owner = v < countA ? 0 : 1;
            VoiceControlBlock& voice = voices[v];
            const bool changes = voice.owner_ != owner;
            if (changes) {
                voice.pendingNote_.gate_ = 0;
                if (voice.pendingCount_ == 0) voice.setGate(false);
            }
            voice.owner_ = owner;
            voice.timbre_ = &group(owner).settings_;
        }
        for (TimbreVoiceGroup* g : {&a, &b}) {
            g->voiceCount_ = g->timbre_ == 0 ? countA : 8 - countA;
            g->panSpreadIndex_ = 0;
        }
    }

    void setDynamic(bool on) {
        a.dynamicVoiceAllocation_ = b.dynamicVoiceAllocation_ = on ? 1 : 0;
        allocator.dynamicVoiceAllocation_ = on ? 1 : 0;
    }

    // A stand-in for one period of the voice computation: pending notes start, releases end,
    // loudness follows the envelope.
    void tick() {
        for (auto& v : voices) {
            if (v.pendingCount_ > 0) {
                const PendingNote& p = v.pendingNote_;
                v.note_ = p.note_ + p.interval_;
                v.velocitySlew_.target_ = p.vcaVelocity_;
                v.filterVelocity_ = p.filterVelocity_;
                v.spreadPosition_ = p.spreadPosition_;
                v.oscDetune_ = p.oscDetune_;
                v.modOscDetune_ = p.modOscDetune_;
                v.timbre_ = p.timbre_;
                v.owner_ = p.owner_;
                v.pendingCount_ = 0;
                v.setGate(p.gate_ != 0);
            } else {
                v.reserved_ = 0;
            }
            v.velocitySlew_.value_ = v.velocitySlew_.target_;
            if (v.vcaEnvelope_.stage_ == Orvo::OnePole::STAGE_RELEASE) {
                v.vcaEnvelope_.stage_ = Orvo::OnePole::STAGE_IDLE;
                v.vcaEnvelope_.level_ = 0.0f;
            }
            if (v.filterEnvelope_.stage_ == Orvo::OnePole::STAGE_RELEASE)
                v.filterEnvelope_.stage_ = Orvo::OnePole::STAGE_IDLE;
            v.loudness_ = v.vcaEnvelope_.stage_ == Orvo::OnePole::STAGE_IDLE ? 0.0f : 1.0f;
        }
    }

    bool sounding(int v) const {
        return voices[v].vcaEnvelope_.stage_ != Orvo::OnePole::STAGE_IDLE &&
               voices[v].vcaEnvelope_.stage_ != Orvo::OnePole::STAGE_RELEASE;
    }
};

inline std::unique_ptr<Rig> makeRig() {
    return std::make_unique<Rig>();
}

}  // namespace voicerig
