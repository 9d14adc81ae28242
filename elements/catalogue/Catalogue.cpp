/*
 * Gathers the row tables of the eight sections into one array, in the header's declaration order.
 */
#include "elements/catalogue/Catalogue.h"

namespace catalogue {

std::array<std::span<const CatalogueRow>, SECTION_COUNT> sections() {
    return {lfoRows(),        oscMixerRows(),    filterEnvRows(),   modMapRows(),
            delayVoiceRows(), clockArpSeqRows(), panelButtonRows(), settingsRows()};
}

}  // namespace catalogue
