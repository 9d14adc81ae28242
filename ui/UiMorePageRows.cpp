/*
 * Holds, for each settings page, the ordered names of its parameter rows and finds them by screen
 * id. Each page has its own array of names, PAGES ties a screen id to a view of that array, and
 * morePageRowNames searches PAGES and hands the view out without copying. The order within an
 * array is the order the caller receives. Some pages add rows of their own that have no name here,
 * so an index into the names need not be the row's position on the page.
 */
#include "ui/UiMorePageRows.h"

#include <array>

namespace ui {
namespace {

// The names are plain strings, so the compiler does not notice a misspelt one. LFO2 repeats this
// list in the same order with its own prefix; a row added to one usually needs its twin in the
// other.
constexpr const char* LFO1[] = {"lfo1UserWaveform",
                                "lfo1GlobalPerVoice",
                                "lfo1Sync",
                                "lfo1SyncType",
                                "lfo1Env",
                                "lfo1ResetOnStart",
                                "lfo1RateLowLimit",
                                "lfo1RateHighLimit",
                                "lfo1DefaultAssignPolarity"};
constexpr const char* LFO2[] = {"lfo2UserWaveform",
                                "lfo2GlobalPerVoice",
                                "lfo2Sync",
                                "lfo2SyncType",
                                "lfo2Env",
                                "lfo2ResetOnStart",
                                "lfo2RateLowLimit",
                                "lfo2RateHighLimit",
                                "lfo2DefaultAssignPolarity"};
// Lacks the waveform and envelope rows of LFO1, and has the reset row ahead of the sync type, so a
// row index from the LFO1 list does not carry over.
constexpr const char* PITCH_LFO[] = {"pitchLfoGlobalPerVoice",       "pitchLfoSync",
                                     "pitchLfoResetOnStart",         "pitchLfoSyncType",
                                     "pitchLfoRateLowLimit",         "pitchLfoRateHighLimit",
                                     "pitchLfoDefaultAssignPolarity"};
// A page with a single row still needs an array, because PageRows views its names through a span.
constexpr const char* MOD_OSC[] = {"modulationOscillatorGlide"};
// Both oscillators' FM limits are on this page and on the OSC2 page, the page's own oscillator
// second here only for the glide-free pair: the four FM names are the same on both, in swapped
// pairs.
constexpr const char* OSC1[] = {"oscillator1Glide", "oscillator1FmMinAmount",
                                "oscillator1FmMaxAmount", "oscillator2FmMinAmount",
                                "oscillator2FmMaxAmount"};
constexpr const char* OSC2[] = {"oscillator2Glide", "oscillator2FmMinAmount",
                                "oscillator2FmMaxAmount", "oscillator1FmMinAmount",
                                "oscillator1FmMaxAmount"};
constexpr const char* ASSIGN[] = {"glideType",
                                  "pitchWheelRange",
                                  "sustainOn",
                                  "macroDefaultAssignPolarity",
                                  "modWheelDefaultAssignPolarity",
                                  "aftertouchSensitivity",
                                  "gRt1Source",
                                  "gRt2Source"};
// The auto-source row after CLOCK SOURCE is the page's own.
constexpr const char* CLOCK[] = {
    "clockSource", "midiClockOut",   "midiStartStopOut", "seqStartStopIn", "arpStartStopIn",
    "clockInMode", "clockOutSource", "intClockDiv",      "clockInPpqn",    "midiClockOffsetBpm"};
constexpr const char* MIXER[] = {"mixerClippingRange"};
constexpr const char* ARP[] = {"arpClockDivType",      "arpSwing",
                               "arpOctaveMovement",    "arpFwBwPivot",
                               "arpFwBwRandomLength",  "arpPatternDirection",
                               "arpPatternLeapfrogFw", "arpPatternLeapfrogBw",
                               "arpPatternAlternate",  "arpRandomAllowRepeats"};
constexpr const char* SEQ[] = {"seqLiveRecMode",    "seqRecTimeQuant", "seqRecPitchQuant",
                               "seqGateLengthRec",  "seqDefaultGate",  "seqDefaultVelocity",
                               "seqResetOnStop",    "seqTranspose",    "seqAdvQuant",
                               "seqChainDirection", "seqChange"};
constexpr const char* FILTERS[] = {"filterLinkMode"};
// VCA_EG has the same seven rows in the same order under its own prefix.
constexpr const char* VCF_EG[] = {"filterEnvelopeVelocityAmount", "filterEnvelopeVelocityCurve",
                                  "filterEnvelopeAttackCurve",    "filterEnvelopeDecayCurve",
                                  "filterEnvelopeReleaseCurve",   "filterEnvelopeVoiceStealingMode",
                                  "filterEnvelopeMultiTrig"};
constexpr const char* VCA_EG[] = {"vcaEnvelopeVelocityAmount", "vcaEnvelopeVelocityCurve",
                                  "vcaEnvelopeAttackCurve",    "vcaEnvelopeDecayCurve",
                                  "vcaEnvelopeReleaseCurve",   "vcaEnvelopeVoiceStealingMode",
                                  "vcaEnvelopeMultiTrig"};
// The swap button row is the page's own.
constexpr const char* VOICE_CONTROL[] = {"voiceControlSplitPoint",
                                         "voiceControlDynamicVoiceAllocation",
                                         "voiceControlTimbreACount", "voiceControlTimbreBCount"};
constexpr const char* CHORD[] = {"chordKeyMap"};
// Starts with the envelope amount, which is therefore absent from VCA_EG; that list holds only the
// envelope's velocity, curve, voice stealing and trigger rows.
constexpr const char* VCA[] = {"vcaEnvelopeAmount", "vcaOffset", "vcaPanSpreadRandomize",
                               "vcaPanSpreadFixedVoice", "vcaLfoPhaseSpread"};
constexpr const char* DELAY[] = {"delaySyncType",
                                 "delayPingPongMode",
                                 "delayTimeMode",
                                 "delayResolution",
                                 "delayCharacterFilter",
                                 "delayCharacterFilterType",
                                 "delayCharacterMultiTap",
                                 "delayCharacterDiffusion",
                                 "delayCharacterDiffusionTime",
                                 "delayHpf",
                                 "delayLpf",
                                 "delaySend",
                                 "delayMainOutMix",
                                 "delayHeadphoneOutMix"};
// Follows the order of LFO1 without the global-per-voice row, which leaves eight names instead of
// nine; from the second row on, each index is one lower than there.
constexpr const char* G_LFO1[] = {
    "gLfo1UserWaveform", "gLfo1Sync",         "gLfo1SyncType",      "gLfo1Env",
    "gLfo1ResetOnStart", "gLfo1RateLowLimit", "gLfo1RateHighLimit", "gLfo1DefaultAssignPolarity"};
constexpr const char* G_LFO2[] = {
    "gLfo2UserWaveform", "gLfo2Sync",         "gLfo2SyncType",      "gLfo2Env",
    "gLfo2ResetOnStart", "gLfo2RateLowLimit", "gLfo2RateHighLimit", "gLfo2DefaultAssignPolarity"};
// The seven rows of VCF_EG followed by a source row. The last trigger name is spelt "Multitrig"
// here but "MultiTrig" in the VCF and VCA lists, so swapping the prefix alone does not give the
// right name.
constexpr const char* G_EG1[] = {"gEg1VelocityAmount", "gEg1VelocityCurve", "gEg1AttackCurve",
                                 "gEg1DecayCurve",     "gEg1ReleaseCurve",  "gEg1VoiceStealingMode",
                                 "gEg1Multitrig",      "gEg1Source"};
constexpr const char* G_EG2[] = {"gEg2VelocityAmount", "gEg2VelocityCurve", "gEg2AttackCurve",
                                 "gEg2DecayCurve",     "gEg2ReleaseCurve",  "gEg2VoiceStealingMode",
                                 "gEg2Multitrig",      "gEg2Source"};
// The MIDI MONITOR button row is the page's own.
constexpr const char* MIDI[] = {"keyboardMidiOutChannel",
                                "lhcMidiOutChannel",
                                "midiMultiMode",
                                "midiInChannel",
                                "multiInBChannel",
                                "seqProgramChangeChannel",
                                "localKeyboard",
                                "localLhc",
                                "sendCc",
                                "receiveCc",
                                "sendProgramChange",
                                "receiveProgramChange"};
constexpr const char* CV[] = {"sustainInPolarity"};
// Separate from SEQ, which belongs to screen 12, and no name occurs in both. Some are close:
// "seqTimeQuant" is here, "seqRecTimeQuant" there.
constexpr const char* SEQ_SETTINGS[] = {
    "seqLength", "seqDirection", "seqSwing",        "seqScale",
    "seqRoot",   "seqTimeQuant", "seqClockDivType", "seqNoteProbRangePolarity"};

// The span only points at one of the arrays above and takes its length from it, so a name added to
// an array needs no change here.
struct PageRows {
    int id;
    std::span<const char* const> names;
};

// The size is written out: a further page must raise 25, or the initialiser no longer fits.
// Raising it without adding an entry compiles and leaves a record with id 0 and no names. The ids
// have gaps, such as 20 and 25 to 50, so an id cannot serve as an index.
constexpr std::array<PageRows, 25> PAGES = {{
    {2, LFO1},   {3, LFO2},     {4, PITCH_LFO},     {5, MOD_OSC}, {6, OSC1},
    {7, OSC2},   {8, ASSIGN},   {9, CLOCK},         {10, MIXER},  {11, ARP},
    {12, SEQ},   {13, FILTERS}, {14, VCF_EG},       {15, VCA_EG}, {16, VOICE_CONTROL},
    {17, CHORD}, {18, VCA},     {19, DELAY},        {21, G_LFO1}, {22, G_LFO2},
    {23, G_EG1}, {24, G_EG2},   {51, SEQ_SETTINGS}, {57, MIDI},   {59, CV},
}};

}  // namespace

// The returned view refers to constants that last for the whole run, so the caller may keep it.
std::span<const char* const> morePageRowNames(int screenId) {
    for (const PageRows& page : PAGES) {
        // The first match wins, so a second entry with the same id would never be reached.
        if (page.id == screenId) return page.names;
    }
    // An id that is not in the table, such as 20, gives an empty span, which a loop over the names
    // passes over without a special case.
    return {};
}

}  // namespace ui
