// The voice-test routings as written down: whole records and changes from the record above.
#pragma once

#include <array>
#include <string_view>

#include "calibration/VoiceTestRouting.h"

namespace voice_test_rows {

// A record as written down: either in full ("on <switches>; g<gate>; <30 levels>") or as the
// changes from the record above it ("+k" / "-k" switch k on / off, "g<n>" gate mode,
// "L<i>=<v>" level i).
struct Row {
    // In the two slot lists the name must end in "-v0" or "-v1" respectively, because the names
    // for the third and fourth voices are made by replacing that ending, and the build fails
    // without it. Names are not unique: "osc1-tri" is both CODEC_ROW and a generic row, and
    // "parallel-vcfs-vca2-v1" occurs twice in its list. A record is therefore identified by its
    // number, not by its name.
    std::string_view name;
    // Changes apply from left to right and last until a later row in the same list undoes them, so
    // editing, moving or removing a row can alter the rows below it. In GENERIC_ROWS, "vca1" sets
    // level 21 to 1 and it stays so until "vx-end" sets it to 0, while switch 10, turned on by
    // "parallel-vcf", is still on in "vx-end" because no row has "-10". An empty text is a repeat:
    // "mod-hardsync" has the same values as "mod-mix". The position in the list also fixes the
    // record number.
    std::string_view values;
};

// Record 0, a list of one row and so written in full. The 30 levels are given by position, counted
// from 0: the sixth, 0.2, is level 5 and the last, 1, is level 29. The text is split over two
// literals that the compiler joins, so the space before the closing quote matters. Without it the
// two levels at the break would run together as "0.50.5" and the row would no longer parse.
inline constexpr Row CODEC_ROW = {
    "osc1-tri",
    "on 0 1 5 6 7 8 9 10 12 14 15 17; g0; 0 1 1 1 1 0.2 1 0 1 0 1 1 1 1 0.5 "
    "0.5 0.6 0.5 1 1 0.2 1 1 1 1 1 1 1 0.6 1"};

// A walk through the voice's signal paths for any single voice.
inline constexpr std::array<Row, VX_TEST_COUNT> GENERIC_ROWS = {{
    {"vx-start",
     "on 0 1 2 4 5 6 7 8 9 11 12 14 15; g0; 1 1 1 1 1 0.2 1 0 1 1 0 1 1 1 0.5 0.5 0.6 0.5 1 0 1 0 "
     "1 1 0 0 0.5 0.5 0.6 1"},
    {"vca1", "L21=1"},
    {"vca2", "L19=1"},
    {"mod-vcf-bipolar", "-9 L20=0"},
    {"mod-vcf-unipolar", "+9 L20=0.2"},
    {"no-mod-vcf-vca1", "-4"},
    {"no-mod-vcf-vca2", "-2"},
    {"no-res-vcf2", "L24=1"},
    {"parallel-vcf", "+10"},
    {"series-vcf", "-11"},
    {"vcf2-closed", "L26=0"},
    {"vcf2-open", "L26=1"},
    {"no-res-vcf1", "L25=1"},
    {"mix-out-gain", "L0=0 L27=1"},
    {"vcf1-cutoff", "L27=0"},
    {"vcf-highpass", "-12 L27=1"},
    {"osc1-hardsync", "+12 g2"},
    {"osc1-xmod", "g0 L13=0.24"},
    {"osc1-tri", "L9=0 L10=1 L13=1"},
    {"osc1-mod-pitch", "L23=0"},
    {"osc1-no-mod-pitch", "-8"},
    {"osc1-pulse", "L9=1 L11=0"},
    {"osc1-mod-pulse", "L22=0"},
    {"osc1-no-mod-pulse", "-6"},
    {"osc1-pulse-pitch", "L17=0.73"},
    {"osc2-mod-pitch", "L4=0.2 L5=1"},
    {"osc2-no-mod-pitch", "-7"},
    {"osc2-hardsync", "g1"},
    {"osc2-xmod", "g0 L12=0"},
    {"osc2-pulse", "L7=1 L8=0 L12=1"},
    {"osc2-no-mod-pulse", "-5"},
    {"osc2-tri", "L6=0 L8=1"},
    {"vca1-mod", "L18=0"},
    {"vca2-mod", "L29=0"},
    {"vca-mod-phase-inv", "+3 L0=1 L25=0"},
    {"mod-mix", "L0=0 L2=0.2 L4=1 L18=1 L25=1 L29=1"},
    {"mod-hardsync", ""},
    {"mod-saw", "+16"},
    {"mod-pulse", "-14"},
    {"mod-noise", "-15"},
    {"mod-sine", "+13"},
    {"mix_ringmod", "L2=1 L3=0.2"},
    {"mix-noise", "L1=0.2 L3=1"},
    {"vx-end",
     "+2 -3 +4 +5 +6 +7 +8 +11 -13 +14 +15 -16 L0=1 L1=1 L5=0.2 L6=1 L7=0 L10=0 L11=1 L17=0.5 "
     "L19=0 L20=1 L21=0 L22=1 L23=1 L24=0 L25=0 L26=0.5 L27=0.5"},
}};

// The walk for the first voice of a bank; the third voice uses it with switch 17 set.
inline constexpr std::array<Row, VX_MULTI_COUNT> SLOT0_ROWS = {{
    {"vx-start-v0",
     "on 0 1 2 4 5 6 7 8 9 11 12 14 15; g0; 1 1 1 1 1 0.2 1 0 1 1 0 1 1 1 0.5 0.5 0.6 0.5 1 0 1 0 "
     "1 1 0 0 0.5 0.5 0.6 1"},
    {"vca1-v0", "L21=1"},
    {"mod-vcf1-bipolar-vca1-v0", "L20=0"},
    {"mod-vcf1-unipolar-vca1-v0", "-9 L20=0.04 L26=0.35 L27=0.35"},
    {"no-mod-vcf1-vca1-v0", "-4 L20=0 L26=0.5 L27=0.5"},
    {"parallel-vcf1-vca1-v0", "+10 L20=1 L24=1"},
    {"parallel-mod-vcf2-vca1-v0", "L20=0 L24=0 L25=1 L26=0.25 L27=0.25"},
    {"parallel-no-mod-vcf2-vca1-v0", "-2 L26=0.5 L27=0.5"},
    {"parallel-vcfs-vca1-v0", "+2 +4 L20=1 L25=0"},
    {"series-vcf-vca1-v0", "-2 -4 +9 -11 L20=0.2 L24=1"},
    {"vcf2-closed-vca1-v0", "L20=1 L26=0"},
    {"vcf2-open-vca1-v0", "L26=1"},
    {"vca1-mod-v0", "L18=0"},
    {"vca2-v0", "-10 +11 L18=1 L19=1 L21=0 L24=0 L26=0.5"},
    {"vca2-mod-v0",
     "-5 -6 -7 -8 L4=0.2 L5=1 L6=0 L7=1 L10=1 L11=0 L17=0.73 L22=0 L23=0 L25=1 L29=0"},
    {"vca-mod-phase-inv-v0", "+3 +10 -11 L24=1 L25=0"},
    {"parallel-vcfs-vca2-v0",
     "-3 +5 +6 +7 +8 -9 +11 L4=1 L5=0.2 L6=1 L7=0 L10=0 L11=1 L17=0.5 L22=1 L23=1 L24=0 L29=1"},
    {"mix-out-gain-vca2-v0", "+9 -11 L0=0 L24=1 L25=1 L26=1 L27=1"},
    {"vcf1-cutoff-vca2-v0", "L27=0"},
    {"vcf-highpass-vca2-v0", "-12 L27=1"},
    {"osc1-hardsync-vca2-v0", "+12 g2"},
    {"osc1-xmod-vca2-v0", "g0 L13=0.24"},
    {"osc1-tri-vca2-v0", "L9=0 L10=1 L13=1"},
    {"osc1-mod-pitch-vca2-v0", "L23=0"},
    {"osc1-no-mod-pitch-vca2-v0", "-8"},
    {"osc1-pulse-vca2-v0", "L9=1 L11=0"},
    {"osc1-mod-pulse-vca2-v0", "L22=0"},
    {"osc1-no-mod-pulse-vca2-v0", "-6"},
    {"osc1-pulse-pitch-vca2-v0", "L17=0.73"},
    {"osc2-mod-pitch-vca2-v0", "L4=0.2 L5=1"},
    {"osc2-no-mod-pitch-vca2-v0", "-7"},
    {"osc2-hardsync-vca2-v0", "g1"},
    {"osc2-xmod-vca2-v0", "g0 L12=0"},
    {"osc2-pulse-vca2-v0", "L7=1 L8=0 L12=1"},
    {"osc2-no-mod-pulse-vca2-v0", "-5"},
    {"osc2-tri-vca2-v0", "L6=0 L8=1"},
    {"mod-mix-vca2-v0", "+3 L2=0.2 L4=1"},
    {"mod-hardsync-vca2-v0", ""},
    {"mod-saw-vca2-v0", "+16"},
    {"mod-pulse-vca2-v0", "-14"},
    {"mod-noise-vca2-v0", "-15"},
    {"mod-sine-vca2-v0", "+13"},
    {"mix-ringmod-vca2-v0", "L2=1 L3=0.2"},
    {"mix-noise-vca2-v0", "L1=0.2 L3=1"},
    {"vx-end-v0",
     "+2 -3 +4 +5 +6 +7 +8 +11 -13 +14 +15 -16 L0=1 L1=1 L5=0.2 L6=1 L7=0 L10=0 L11=1 L17=0.5 "
     "L19=0 L22=1 L23=1 L24=0 L25=0 L26=0.5 L27=0.5"},
}};

// The walk for the second voice of a bank; the fourth voice uses it with switch 17 set.
inline constexpr std::array<Row, VX_MULTI_COUNT> SLOT1_ROWS = {{
    {"vx-start-v1",
     "on 0 1 2 4 5 6 7 8 9 11 12 14 15; g0; 1 1 1 1 1 0.2 1 0 1 1 0 1 1 1 0.5 0.5 0.6 0.5 1 0 1 0 "
     "1 1 0 0 0.5 0.5 0.6 1"},
    {"vca2-v1", "L19=1"},
    {"mod-vcf2-bipolar-vca2-v1", "L20=0"},
    {"mod-vcf2-unipolar-vca2-v1", "-9 L20=0.04 L26=0.35 L27=0.35"},
    {"no-mod-vcf2-vca2-v1", "-2 L20=0 L26=0.5 L27=0.5"},
    {"parallel-mod-vcf1-vca2-v1", "+10 L24=1 L26=0.25 L27=0.25"},
    {"parallel-no-mod-vcf1-vca2-v1", "-4 L26=0.5 L27=0.5"},
    {"parallel-vcfs-vca2-v1", "+2 +4 L20=1 L24=0"},
    {"series-vcf-vca2-v1", "-2 -4 +9 -11 L24=1"},
    {"vcf2-closed-vca2-v1", "L26=0"},
    {"vcf2-open-vca2-v1", "L26=1"},
    {"vca2-mod-v1", "L29=0"},
    {"vca-mod-phase-inv-v1",
     "+3 -5 -6 -7 -8 L4=0.2 L5=1 L6=0 L7=1 L10=1 L11=0 L17=0.73 L22=0 L23=0"},
    {"vca1-v1",
     "-3 +5 +6 +7 +8 -10 +11 L4=1 L5=0.2 L6=1 L7=0 L10=0 L11=1 L17=0.5 L19=0 L21=1 L22=1 L23=1 "
     "L24=0 L26=0.5 L29=1"},
    {"parallel-vcf2-vca1-v1", "+2 -9 +10 L25=1"},
    {"vca1-mod-v1",
     "-2 -5 -6 -7 -8 +9 -10 L4=0.2 L5=1 L6=0 L7=1 L10=1 L11=0 L17=0.73 L18=0 L22=0 L23=0 L25=0"},
    {"parallel-vcfs-vca2-v1",
     "+5 +6 +7 +8 -9 +10 L4=1 L5=0.2 L6=1 L7=0 L10=0 L11=1 L17=0.5 L18=1 L22=1 L23=1"},
    {"mix-out-gain-vca1-v1", "+9 -11 L0=0 L24=1 L25=1 L26=1 L27=1"},
    {"vcf1-cutoff-vca1-v1", "L27=0"},
    {"vcf-highpass-vca1-v1", "-12 L27=1"},
    {"osc1-hardsync-vca1-v1", "+12 g2"},
    {"osc1-xmod-vca1-v1", "g0 L13=0.24"},
    {"osc1-tri-vca1-v1", "L9=0 L10=1 L13=1"},
    {"osc1-mod-pitch-vca1-v1", "L23=0"},
    {"osc1-no-mod-pitch-vca1-v1", "-8"},
    {"osc1-pulse-vca1-v1", "L9=1 L11=0 L23=1"},
    {"osc1-mod-pulse-vca1-v1", "L22=0 L23=0"},
    {"osc1-no-mod-pulse-vca1-v1", "-6"},
    {"osc1-pulse-pitch-vca1-v1", "L17=0.73"},
    {"osc2-mod-pitch-vca1-v1", "L4=0.2 L5=1"},
    {"osc2-no-mod-pitch-vca1-v1", "-7"},
    {"osc2-hardsync-vca1-v1", "g1"},
    {"osc2-xmod-vca1-v1", "g0 L12=0"},
    {"osc2-pulse-vca1-v1", "L7=1 L8=0 L12=1"},
    {"osc2-no-mod-pulse-vca1-v1", "-5"},
    {"osc2-tri-vca1-v1", "L6=0 L8=1"},
    {"mod-mix-vca1-v1", "+3 L2=0.2 L4=1"},
    {"mod-hardsync-vca1-v1", ""},
    {"mod-saw-vca1-v1", "+16"},
    {"mod-pulse-vca1-v1", "-14"},
    {"mod-noise-vca1-v1", "-15"},
    {"mod-sine-vca1-v1", "+13"},
    {"mix-ringmod-vca1-v1", "L2=1 L3=0.2"},
    {"mix-noise-vca1-v1", "L1=0.2 L3=1"},
    {"vx-end-v1",
     "+2 -3 +4 +5 +6 +7 +8 +11 -13 +14 +15 -16 L0=1 L1=1 L5=0.2 L6=1 L7=0 L10=0 L11=1 L17=0.5 "
     "L21=0 L22=1 L23=1 L24=0 L25=0 L26=0.5 L27=0.5"},
}};

inline constexpr std::array<Row, 14> CAL_ROWS = {{
    {"mod osc pwm cal",
     "on 10 12 15 17; g0; 0.98 0 0.77 0 0 0 0 0 0 0 0 0 0 0 0.5 0.5 0.6 0.6 0 0 0 0 0 0 0 0 1 1 "
     "0.6 0"},
    {"osc1 tri cal",
     "on 10 12 15 17; g0; 0.98 0 0 0 0 0.77 0 0 0 1 0 0 0 0 0.5 0.5 0.6 0.6 0 0 0 0 0 0 0 0 1 1 "
     "0.6 0"},
    {"osc2 tri cal",
     "on 10 12 15 17; g0; 0.98 0 0 0 0.77 0 1 0 0 0 0 0 0 0 0.5 0.5 0.6 0.6 0 0 0 0 0 0 0 0 1 1 "
     "0.6 0"},
    {"mod osc tri cal",
     "on 10 12 13 15 17; g0; 0.98 0 0.77 0 0 0 0 0 0 0 0 0 0 0 0.5 0.5 0.6 0.6 0 0 0 0 0 0 0 0 1 1 "
     "0.6 0"},
    {"mod osc sine cal",
     "on 10 12 13 15 17; g0; 0.98 0 0.77 0 0 0 0 0 0 0 0 0 0 0 0.5 0.5 0.6 0.6 0 0 0 0 0 0 0 0 1 1 "
     "0.6 0"},
    {"vcf2 range cal",
     "on 10 11 12 13 15 17; g0; 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0.5 0.5 0.6 0.6 0 0 0 0 0 0 1 0 0 0 "
     "0.6 0"},
    {"vcf1 hp cal",
     "on 10 13 15 17; g0; 0.98 0 0 0 0 0.77 0 0 0 0 1 0 0 0 0.5 0.5 0.6 0.6 0 0 0 0 0 0 0 0 1 0.93 "
     "0.6 0"},
    {"vcf1 range cal",
     "on 10 11 12 13 15 17; g0; 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0.5 0.5 0.6 0.6 0 0 0 0 0 0 0 1 0 0 "
     "0.6 0"},
    {"noise level cal",
     "on 10 11 12 13 15 17; g0; 0.98 0.77 0 0 0 0 0 0 0 0 1 0 0 0 0.5 0.5 0.6 0.6 0 0 0 0 0 0 0 0 "
     "1 1 0.6 0"},
    {"test pitch tracker",
     "on 10 11 12 13 15 17; g0; 0.98 0 0.77 0 0 0 0 0 0 0 0 0 0 0 0.5 0.5 0.6 0.6 0 0 0 0 0 0 0 0 "
     "1 1 0.6 0"},
    {"osc1 pulse width cal",
     "on 10 11 12 13 15 17; g0; 0.98 0 0 0 0 0.98 0 0 0 0 0 1 0 0 1 1 1 1 0 0 0 0 0 0 0 0 1 1 0.6 "
     "0"},
    {"osc2 pulse width cal",
     "on 10 11 12 13 15 17; g0; 0.98 0 0 0 0.98 0 0 0 1 0 0 0 0 0 1 1 1 1 0 0 0 0 0 0 0 0 1 1 0.6 "
     "0"},
    {"mod osc saw check",
     "on 10 12 14 15 17; g0; 0.98 0 0.77 0 0 0 0 0 0 0 0 0 0 0 0.5 0.5 0.6 0.6 0 0 0 0 0 0 0 0 1 1 "
     "0.6 0"},
    {"init voice",
     "on 10 12 13 15 17; g0; 0.98 0 0 0 0 0.77 0 0 0 0 1 0 0 0 0.5 0.5 0.6 0.6 0 0 0 0 0 0 0 0 1 1 "
     "0.6 0"},
}};

}  // namespace voice_test_rows
