#!/usr/bin/env python3
"""Generates the element catalogue tables elements/catalogue/*Catalogue.cpp.

Also generates the panel state's element members: elements/PanelStateSections.h (one struct of
members per section, which the panel state derives from) and elements/PanelStateSection*.cpp
(their constructors, each member built from its row, and their element lists). Runs of rows
named <family><number> in FAMILIES become arrays named <family>.

Also generates contracts/ModulationRows.h, the one enumeration of the modulation map's sources,
source rows, functions and destinations, from tools/catalogue/modulation.tsv (see
tools/modulation_rows.py); a storednames cell @source, @function, @functionDest or @dest points
a selector at one of its name lists.

Input: tools/catalogue/elements.tsv, one element per line in build order (tab separated, first
line the column names), and the default text table ui/text/DefaultTextTable.h, from which the
display names and value texts are turned into text ids (the lowest id with the text wins).

Columns: section, name, class, text (display name, empty for none), min, max, curve, format,
default, initial, cc, pot, popup, count (selector positions), texts (toggle off|on, selector
positions joined by |), leds, switches (comma lists), layout (both, 0, 1), keytype (patch value
type 0..7, empty for none), storednames (| list), notes (key=value pairs joined by ;).

    tools/gen_catalogue.py            # rewrites the generated sources in place
    tools/gen_catalogue.py --check    # exits 1 when a generated source is out of date
"""

import os
import re
import sys

import modulation_rows

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "tools", "catalogue", "elements.tsv")
MODULATION = os.path.join(ROOT, "tools", "catalogue", "modulation.tsv")
MODULATION_HEADER = os.path.join(ROOT, "contracts", "ModulationRows.h")
TEXTS = os.path.join(ROOT, "ui", "text", "DefaultTextTable.h")
OUT_DIR = os.path.join(ROOT, "elements", "catalogue")

SECTIONS = [
    ("Lfo", "lfoRows", "LFOs"),
    ("OscMixer", "oscMixerRows", "oscillators and mixer"),
    ("FilterEnv", "filterEnvRows", "filters, amplifier and envelopes"),
    ("ModMap", "modMapRows", "modulation-map slots"),
    ("DelayVoice", "delayVoiceRows", "delay, output, performance and voice control"),
    ("ClockArpSeq", "clockArpSeqRows", "clock, arpeggiator and sequencer"),
    ("PanelButtons", "panelButtonRows", "panel buttons"),
    ("Settings", "settingsRows", "settings and system elements"),
]

CURVES = {
    "": "None",
    "linearCurve": "Linear",
    "expTaperCurve": "ExpTaper",
    "steepExpTaperCurve": "SteepExpTaper",
    "wideBipolarLogTaperCurve": "WideBipolarLogTaper",
    "bipolarLogTaperCurve": "BipolarLogTaper",
    "bipolarExpTaperCurve": "BipolarExpTaper",
}
FORMATS = {
    "": "None",
    "formatPercent": "Percent",
    "formatSignedPercent": "SignedPercent",
    "formatPan": "Pan",
    "formatCurveShape": "CurveShape",
    "formatSeconds": "Seconds",
    "formatMilliseconds": "Milliseconds",
    "formatSigned": "Signed",
    "formatRateHz": "RateHz",
    "formatTuneHz": "TuneHz",
    "formatCutoffHz": "CutoffHz",
    "formatHz": "Hz",
    "formatInt": "Int",
    "formatNoteName": "NoteName",
    "formatWhole": "Whole",
}
CONVERSIONS = {"rateTable": "RateTable", "temperature": "Temperature"}
LAYOUTS = {"": "None", "both": "Both", "0": "FirstOnly", "1": "SecondOnly"}
ELEMENTS_DIR = os.path.join(ROOT, "elements")
FAMILIES = re.compile(r"^(modMap[A-Za-z]+|arrange[AB]|stepButton|nameCharacter|seqParamLaneValue)"
                      r"(\d+)$")


def load_texts():
    ids = {}
    pattern = re.compile(r'^\s*\{(\d+), "((?:[^"\\]|\\.)*)"\},')
    with open(TEXTS, encoding="utf-8") as f:
        for line in f:
            m = pattern.match(line)
            if m:
                text = m.group(2).encode().decode("unicode_escape")
                ident = int(m.group(1))
                if text not in ids or ident < ids[text]:
                    ids[text] = ident
    return ids


def load_rows():
    with open(DATA, encoding="utf-8") as f:
        lines = [l.rstrip("\n") for l in f if l.strip()]
    header = lines[0].split("\t")
    rows = []
    for line in lines[1:]:
        cells = line.split("\t")
        if len(cells) != len(header):
            sys.exit(f"wrong column count: {line!r}")
        rows.append(dict(zip(header, cells)))
    return rows


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def c_float(value):
    v = float(value)
    text = repr(v)
    if "e" not in text and "." not in text:
        text += ".0"
    return text + "f"


def text_id(ids, text, what):
    if text not in ids:
        sys.exit(f"no text id for {text!r} ({what})")
    return ids[text]


def parse_notes(notes):
    out = {}
    for part in filter(None, notes.split(";")):
        key, _, value = part.partition("=")
        out[key] = value
    return out


def row_source(row, ids, pools):
    fields = [f".name = {c_string(row['name'])}",
              f".elementClass = ElementClass::{row['class']}"]
    notes = parse_notes(row["notes"])
    if "textid" in notes:
        fields.append(f".textId = {int(notes['textid'])}")
    elif row["text"]:
        fields.append(f".textId = {text_id(ids, row['text'], row['name'])}")
    if row["min"]:
        fields.append(f".min = {c_float(row['min'])}")
        fields.append(f".max = {c_float(row['max'])}")
    if row["curve"]:
        fields.append(f".curve = CurveId::{CURVES[row['curve']]}")
    if row["format"]:
        fields.append(f".format = FormatId::{FORMATS[row['format']]}")
    if "conversion" in notes:
        fields.append(f".conversion = ConversionId::{CONVERSIONS[notes['conversion']]}")
    if row["default"]:
        fields.append(".hasDefault = true")
        fields.append(f".defaultValue = {c_float(row['default'])}")
    if row["initial"]:
        fields.append(f".initial = {int(row['initial'])}")
    if row["cc"]:
        fields.append(f".controller = {int(row['cc'])}")
    if row["pot"]:
        fields.append(f".pot = {int(row['pot'])}")
    if row["popup"] == "1":
        fields.append(".popup = true")
    if row["count"]:
        fields.append(f".count = {int(row['count'])}")
    if row["texts"]:
        values = tuple(text_id(ids, t, row["name"]) for t in row["texts"].split("|"))
        fields.append(f".valueTextIds = {pools.ints(values)}")
    if row["layout"]:
        fields.append(f".layout = LayoutUse::{LAYOUTS[row['layout']]}")
    if row["leds"]:
        leds = [int(x) for x in row["leds"].split(",")]
        fields.append(f".ledCount = {len(leds)}")
        fields.append(".leds = {" + ", ".join(map(str, leds)) + "}")
    if row["switches"]:
        switches = [int(x) for x in row["switches"].split(",")]
        fields.append(f".switchCount = {len(switches)}")
        fields.append(".switches = {" + ", ".join(map(str, switches)) + "}")
    if "offset" in notes:
        lo, hi = notes["offset"].split(",")
        fields.append(f".offsetMin = {c_float(lo)}")
        fields.append(f".offsetMax = {c_float(hi)}")
    if "detent" in notes:
        fields.append(".centreDetent = true")
        fields.append(f".detentWidth = {c_float(notes['detent'])}")
    if "smoothing" in notes:
        fields.append(f".smoothingShift = {int(notes['smoothing'])}")
    if "fullscale" in notes:
        fields.append(f".fullScale = {int(notes['fullscale'])}")
    if "cal" in notes:
        points = notes["cal"].split(",")
        fields.append(".hasCalibration = true")
        fields.append(".calibration = {" + ", ".join(c_float(p) for p in points) + "}")
    if "momentary" in notes:
        fields.append(".momentary = true")
    if "ledmode" in notes:
        fields.append(f".ledMode = {int(notes['ledmode'])}")
    if "step" in notes:
        fields.append(f".step = {c_float(notes['step'])}")
    if "coarsefine" in notes:
        fields.append(f".coarseSteps = {int(notes['coarsefine'])}")
    if row["keytype"]:
        fields.append(f".keyType = {int(row['keytype'])}")
    if row["storednames"].startswith("@"):
        names = modulation_rows.names_of(pools.modulation, row["storednames"])
        if names is None or len(names) != int(row["count"] or 0):
            sys.exit(f"{row['name']}: stored names {row['storednames']} do not fit its count")
        pools.uses_modulation = True
        fields.append(f".storedNames = {modulation_rows.catalogue_array(row['storednames'])}")
    elif row["storednames"]:
        fields.append(f".storedNames = {pools.names(tuple(row['storednames'].split('|')))}")
    return "    {" + ", ".join(fields) + "},"


class Pools:
    """Shared constant arrays of one generated file, deduplicated by content."""

    def __init__(self, modulation):
        self.modulation = modulation
        self.uses_modulation = False
        self.int_pools = {}
        self.name_pools = {}

    def ints(self, values):
        if values not in self.int_pools:
            self.int_pools[values] = f"TEXTS_{len(self.int_pools)}"
        return self.int_pools[values]

    def names(self, values):
        if values not in self.name_pools:
            self.name_pools[values] = f"NAMES_{len(self.name_pools)}"
        return self.name_pools[values]

    def source(self):
        out = []
        for values, name in self.int_pools.items():
            out.append(f"constexpr int {name}[] = {{" + ", ".join(map(str, values)) + "};")
        for values, name in self.name_pools.items():
            out.append(f"constexpr const char* {name}[] = {{" +
                       ", ".join(c_string(v) for v in values) + "};")
        return "\n".join(out)


def section_source(section, function, title, rows, ids, modulation):
    pools = Pools(modulation)
    body = [row_source(r, ids, pools) for r in rows]
    includes = '#include "contracts/ModulationRows.h"\n' if pools.uses_modulation else ""
    return f"""// Element catalogue: {title}.
// Generated by tools/gen_catalogue.py from tools/catalogue/elements.tsv; do not edit.
#include <array>

{includes}#include "elements/catalogue/Catalogue.h"

namespace catalogue {{
namespace {{

// clang-format off
{pools.source()}

constexpr std::array<CatalogueRow, {len(rows)}> ROWS{{{{
{chr(10).join(body)}
}}}};
// clang-format on

}}  // namespace

std::span<const CatalogueRow> {function}() {{
    return ROWS;
}}

}}  // namespace catalogue
"""


def members(rows):
    """(member name, class, first row index, count) per member; count 0 for a plain member."""
    out = []
    for i, row in enumerate(rows):
        m = FAMILIES.match(row["name"])
        if m:
            family = m.group(1)
            last = out[-1] if out else None
            if last and last[0] == family and last[3] > 0:
                if last[1] != row["class"] or last[2] + last[3] != i:
                    sys.exit(f"family {family} is not one run of one class")
                out[-1] = (family, last[1], last[2], last[3] + 1)
                continue
            out.append((family, row["class"], i, 1))
        else:
            out.append((row["name"], row["class"], i, 0))
    return out


def sections_header(per_section):
    parts = []
    for (section, function, title), rows in per_section:
        decls = []
        for name, cls, _, count in members(rows):
            if count:
                decls.append(f"    std::array<{cls}, {count}> {name};")
            else:
                decls.append(f"    {cls} {name};")
        parts.append(f"""// Elements of the catalogue section: {title}.
struct {section}Elements {{
    static constexpr std::size_t COUNT = {len(rows)};

    {section}Elements();
    {section}Elements(const {section}Elements&) = delete;
    {section}Elements& operator=(const {section}Elements&) = delete;

    // Every element of the section, in catalogue order.
    std::array<BaseElement*, COUNT> elementList();

{chr(10).join(decls)}
}};
""")
    total = sum(len(rows) for _, rows in per_section)
    return f"""// The panel state's elements, one struct per catalogue section.
// Generated by tools/gen_catalogue.py from tools/catalogue/elements.tsv; do not edit.
#pragma once

#include <array>
#include <cstddef>

#include "elements/CoarseFineKnob.h"
#include "elements/GlobalKnob.h"
#include "elements/GlobalToggle.h"
#include "elements/IncDec.h"
#include "elements/Knob.h"
#include "elements/MiscElements.h"
#include "elements/Toggle.h"

inline constexpr std::size_t PANEL_ELEMENT_COUNT = {total};

{chr(10).join(parts)}"""


def section_members_source(section, function, title, rows):
    inits = []
    pointers = []
    for name, cls, first, count in members(rows):
        if count:
            inits.append(f"{name}(makeElements<{cls}, {count}>(rows(), {first}))")
            pointers += [f"&{name}[{i}]" for i in range(count)]
        else:
            inits.append(f"{name}(makeElement<{cls}>(rows()[{first}]))")
            pointers.append(f"&{name}")
    return f"""// Construction of the panel state's elements: {title}.
// Generated by tools/gen_catalogue.py from tools/catalogue/elements.tsv; do not edit.
#include "elements/ElementFactory.h"
#include "elements/PanelStateSections.h"
#include "elements/catalogue/Catalogue.h"

namespace {{

// Read through a call: the rows are constant data, usable before any dynamic initialisation.
std::span<const catalogue::CatalogueRow> rows() {{
    return catalogue::{function}();
}}

}}  // namespace

// clang-format off
{section}Elements::{section}Elements()
    : {(","+chr(10)+"      ").join(inits)} {{}}

std::array<BaseElement*, {section}Elements::COUNT> {section}Elements::elementList() {{
    return {{{", ".join(pointers)}}};
}}
// clang-format on
"""


def main():
    check = "--check" in sys.argv[1:]
    ids = load_texts()
    rows = load_rows()
    modulation = modulation_rows.load(MODULATION)
    known = {s for s, _, _ in SECTIONS}
    for r in rows:
        if r["section"] not in known:
            sys.exit(f"unknown section {r['section']!r}")
    stale = []

    def emit(path, text):
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old == text:
            return
        if check:
            stale.append(path)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)

    for section, function, title in SECTIONS:
        emit(os.path.join(OUT_DIR, f"{section}Catalogue.cpp"),
             section_source(section, function, title,
                            [r for r in rows if r["section"] == section], ids, modulation))
    emit(MODULATION_HEADER, modulation_rows.header(modulation))
    per_section = [(sec, [r for r in rows if r["section"] == sec[0]]) for sec in SECTIONS]
    outputs = [(os.path.join(ELEMENTS_DIR, "PanelStateSections.h"), sections_header(per_section))]
    for (section, function, title), section_rows in per_section:
        outputs.append((os.path.join(ELEMENTS_DIR, f"PanelStateSection{section}.cpp"),
                        section_members_source(section, function, title, section_rows)))
    if "--members" in sys.argv[1:] or os.path.exists(outputs[0][0]):
        for path, text in outputs:
            emit(path, text)
    if stale:
        print("out of date:", *stale, sep="\n  ")
        sys.exit(1)


if __name__ == "__main__":
    main()
