/*
 * Builds the default and French text tables at compile time and switches between them at run time.
 * setLanguage swaps one atomic table pointer, which lookup reads without a lock. Ids missing from
 * the current table fall back to the default one.
 */
#include "ui/text/Localizer.h"

#include "ui/text/DefaultTextTable.h"

namespace {

constexpr std::array<TextEntry, 8> FRENCH_TEXT_ENTRIES{{
    {25, "ACTIVÉ"},
    {26, "DÉSACTIVÉ"},
    {39, "VOIR LES MODS"},
    {40, "AFFICHAGE"},
    {41, "SORTIR"},
    {72, "OBF 1"},
    {86, "ACT"},
    {187, "MONTANT DE L'ENVELOPPE VCA"},
}};
// Must cover the largest id above, since makeTextIndex silently drops entries with ids of 188 or
// more.
constexpr unsigned FRENCH_TEXT_MAX_ID = 187;

// Indexed by id at compile time, so the tables are complete before any object is built and a
// lookup is one bounds check and one load.
constexpr auto DEFAULT_TEXTS_BY_ID = makeTextIndex<DEFAULT_TEXT_MAX_ID + 1>(DEFAULT_TEXT_ENTRIES);
constexpr auto FRENCH_TEXTS_BY_ID = makeTextIndex<FRENCH_TEXT_MAX_ID + 1>(FRENCH_TEXT_ENTRIES);

constexpr TextTable DEFAULT_TABLE{DEFAULT_TEXTS_BY_ID};
constexpr TextTable FRENCH_TABLE{FRENCH_TEXTS_BY_ID};

}  // namespace

Localizer::Localizer()
    : currentTable_(&DEFAULT_TABLE),
      defaultTable_(DEFAULT_TABLE),
      languageTables_{&DEFAULT_TABLE, &FRENCH_TABLE} {}

const TextTable& Localizer::defaultTable() {
    return DEFAULT_TABLE;
}

const TextTable& Localizer::frenchTable() {
    return FRENCH_TABLE;
}

const char* Localizer::lookup(unsigned id) const {
    // With French current, id 30 has an empty slot, so find returns nullptr and the default table
    // is tried.
    if (const char* text = currentTable_.load(std::memory_order_acquire)->find(id)) return text;
    if (const char* text = defaultTable_.find(id)) return text;
    return "";
}

bool Localizer::setLanguage(int language) {
    if (language < 0 || language >= LANGUAGE_COUNT) return false;
    currentTable_.store(languageTables_[static_cast<std::size_t>(language)],
                        std::memory_order_release);
    language_.store(language, std::memory_order_release);
    // Runs on the caller's thread after both stores, even when the language is unchanged.
    if (languageChangeCallback_) languageChangeCallback_();
    return true;
}

Localizer& localizer() {
    static Localizer instance;
    return instance;
}
