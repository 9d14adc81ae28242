// One period's modulation data of the eight voices, exchanged between the engine thread and the
// modulation thread: source rows in, destination rows out, owner bytes and trigger bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "contracts/ModulationRows.h"
#include "engine/VoiceControlBlock.h"
#include "engine/VoiceFrame.h"

struct ModBlock {
    using SourceRows = std::array<float, MOD_SOURCE_FLOATS>;
    using DestinationRows = std::array<float, MOD_DEST_FLOATS>;

    std::array<SourceRows, ENGINE_VOICES> sources{};
    // Destinations 49..73 are global and use voice 0's rows only.
    std::array<DestinationRows, ENGINE_VOICES> destinations{};
    std::array<std::int8_t, ENGINE_VOICES> voiceTimbre{};  // 0 A, 1 B, -1 none
    std::array<std::uint8_t, ENGINE_VOICES> voiceStart{};
    std::array<std::uint8_t, 2> timbreStart{};
    std::array<std::uint8_t, ENGINE_VOICES> voiceRelease{};
    std::array<std::uint8_t, 2> timbreRelease{};

    ModBlock() { fillOffsetRows(); }

    // Everything cleared but the offset rows, voice 0 without a timbre.
    void reset() {
        *this = ModBlock{};
        voiceTimbre[0] = -1;
    }

    // The offset source is a constant 1 in every frame of every voice; no period writes it.
    void fillOffsetRows() {
        for (int v = 0; v < ENGINE_VOICES; ++v) {
            const auto row = sourceRow(v, static_cast<int>(ModMapSourceRow::Offset));
            std::fill(row.begin(), row.end(), 1.0f);
        }
    }

    // Row r of voice v's sources, 24 frames.
    std::span<float, FRAMES_PER_PERIOD> sourceRow(int voice, int row) {
        return std::span<float, FRAMES_PER_PERIOD>(
            sources[static_cast<std::size_t>(voice)].data() + row * FRAMES_PER_PERIOD,
            FRAMES_PER_PERIOD);
    }
    // Row r of voice v's destinations, 24 frames.
    std::span<float, FRAMES_PER_PERIOD> destinationRow(int voice, int row) {
        return std::span<float, FRAMES_PER_PERIOD>(
            destinations[static_cast<std::size_t>(voice)].data() + row * FRAMES_PER_PERIOD,
            FRAMES_PER_PERIOD);
    }
    float destination(int voice, int row, int frame) const {
        return destinations[static_cast<std::size_t>(voice)]
                           [static_cast<std::size_t>(row * FRAMES_PER_PERIOD + frame)];
    }
    void clearTriggers() {
        voiceStart.fill(0);
        timbreStart.fill(0);
        voiceRelease.fill(0);
        timbreRelease.fill(0);
    }
};

static_assert(sizeof(ModBlock::SourceRows) == 7968);
static_assert(sizeof(ModBlock::DestinationRows) == 7104);
