#include "elements/catalogue/Catalogue.h"

namespace catalogue {

std::array<std::span<const CatalogueRow>, SECTION_COUNT> sections() {
    return {lfoRows(),        oscMixerRows(),    filterEnvRows(),   modMapRows(),
            delayVoiceRows(), clockArpSeqRows(), panelButtonRows(), settingsRows()};
}

const CatalogueRow* findRow(std::string_view name) {
    for (std::span<const CatalogueRow> rows : sections()) {
        for (const CatalogueRow& row : rows) {
            if (name == row.name) return &row;
        }
    }
    return nullptr;
}

}  // namespace catalogue
