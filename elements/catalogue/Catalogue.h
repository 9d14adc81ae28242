// The element catalogue: one generated table of rows per section of the instrument.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "elements/catalogue/CatalogueRow.h"

namespace catalogue {

std::span<const CatalogueRow> lfoRows();
std::span<const CatalogueRow> oscMixerRows();
std::span<const CatalogueRow> filterEnvRows();
std::span<const CatalogueRow> modMapRows();
std::span<const CatalogueRow> delayVoiceRows();
std::span<const CatalogueRow> clockArpSeqRows();
std::span<const CatalogueRow> panelButtonRows();
std::span<const CatalogueRow> settingsRows();

inline constexpr std::size_t SECTION_COUNT = 8;
inline constexpr std::size_t ELEMENT_COUNT = 1172;
inline constexpr std::size_t PATCH_KEY_COUNT = 417;

// Every section, in the order of the tables above.
std::array<std::span<const CatalogueRow>, SECTION_COUNT> sections();

}  // namespace catalogue
