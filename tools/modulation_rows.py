"""The modulation map's enumerations, read from tools/catalogue/modulation.tsv.

Used by tools/gen_catalogue.py: it writes contracts/ModulationRows.h from them (the one
enumeration of sources, source rows, functions and destinations that the catalogue, the panel
state's quick-assign list and the engine's row look-ups share) and resolves stored-name lists
written as @source, @function, @functionDest or @dest in elements.tsv to those enumerations.
"""

import os
import sys

LISTS = ("sourceRow", "source", "function", "functionDest", "dest")

# How elements.tsv names a list in its storednames column, and the array the catalogue points at.
NAME_LISTS = {
    "@source": ("source", "MOD_SOURCE_NAMES"),
    "@function": ("function", "MOD_FUNCTION_NAMES"),
    "@functionDest": ("functionDest", "MOD_FUNCTION_DEST_NAMES"),
    "@dest": ("dest", "MOD_DEST_NAMES"),
}


def parse_data(text):
    out = {}
    for part in filter(None, text.split(";")):
        key, _, value = part.partition("=")
        out[key] = value if value else True
    return out


def load(path):
    """{list: [{name, ident, data}]}, each list in index order."""
    lists = {name: [] for name in LISTS}
    with open(path, encoding="utf-8") as f:
        lines = [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]
    header = lines[0].split("\t")
    for line in lines[1:]:
        cells = line.split("\t")
        if len(cells) != len(header):
            sys.exit(f"modulation.tsv: wrong column count: {line!r}")
        row = dict(zip(header, cells))
        if row["list"] not in lists:
            sys.exit(f"modulation.tsv: unknown list {row['list']!r}")
        ident = row["ident"] or row["name"]
        lists[row["list"]].append({"name": row["name"], "ident": ident[0].upper() + ident[1:],
                                   "data": parse_data(row["data"])})
    for name, entries in lists.items():
        idents = [e["ident"] for e in entries]
        if len(set(idents)) != len(idents):
            sys.exit(f"modulation.tsv: an identifier repeats in list {name}")
    return lists


def names_of(lists, reference):
    """The stored names an @list reference stands for, or None for an ordinary list."""
    if reference not in NAME_LISTS:
        return None
    return [e["name"] for e in lists[NAME_LISTS[reference][0]]]


def catalogue_array(reference):
    return NAME_LISTS[reference][1]


def _enum(type_name, entries, comment):
    body = "\n".join(f"    {e['ident']} = {i}," for i, e in enumerate(entries))
    return f"// {comment}\nenum class {type_name} : std::uint8_t {{\n{body}\n}};\n"


def _names(array, count, entries):
    body = "\n".join(f'    "{e["name"]}",' for e in entries)
    return f"inline constexpr std::array<const char*, {count}> {array} = {{\n{body}\n}};\n"


def _knobs(entries):
    def knob(e):
        value = e["data"].get("knob")
        return "nullptr" if value is None else f'"{value}"'
    body = "\n".join(f"    {knob(e)},  // {i} {e['name']}" for i, e in enumerate(entries))
    return f"inline constexpr std::array<const char*, MOD_DEST_ROWS> MOD_DEST_KNOBS = {{\n{body}\n}};\n"


def _restore_exceptions(entries):
    lines = []
    for e in entries:
        value = e["data"].get("restore")
        if value is not None:
            knob = "nullptr" if value == "-" else f'"{value}"'
            lines.append(f"    {{ModMapDest::{e['ident']}, {knob}}},")
    return ("struct ModDestRestore {\n    ModMapDest dest;\n    const char* knob;\n};\n"
            f"inline constexpr std::array<ModDestRestore, {len(lines)}> MOD_DEST_RESTORE_EXCEPTIONS = {{{{\n"
            + "\n".join(lines) + "\n}};\n")


def header(lists):
    rows, sources, dests = lists["sourceRow"], lists["source"], lists["dest"]
    row_ident = {e["name"]: e["ident"] for e in rows}
    globals_ = [i for i, e in enumerate(dests) if e["data"].get("global")]
    if not globals_ or globals_ != list(range(globals_[0], len(dests))):
        sys.exit("modulation.tsv: the global destinations must close the list")

    random_rows = [e for e in rows if e["name"].startswith("randomTrig")]
    slots = len(random_rows) // 2
    rules = []
    for i, e in enumerate(sources):
        data = e["data"]
        row = row_ident.get(data.get("row"))
        if row is None:
            sys.exit(f"modulation.tsv: source {e['name']} feeds no known row")
        global_row = row_ident.get(data.get("globalrow", data["row"]))
        if global_row is None:
            sys.exit(f"modulation.tsv: source {e['name']} has an unknown global row")
        per_timbre = "true" if "globalrow" in data else "false"
        per_slot = "true" if data.get("perslot") else "false"
        rules.append(f"    {{ModMapSourceRow::{row}, ModMapSourceRow::{global_row}, {per_timbre}, "
                     f"{per_slot}}},  // {i} {e['name']}")
    bipolar = ", ".join("true" if e["data"].get("bipolar") else "false" for e in rows)

    parts = [
        "// The modulation map's sources, source rows, functions and destinations with their stored\n"
        "// names, the row each source feeds and the panel element of each destination.\n"
        "// Generated by tools/gen_catalogue.py from tools/catalogue/modulation.tsv; do not edit.\n"
        "#pragma once\n\n#include <array>\n#include <cstddef>\n#include <cstdint>\n\n// clang-format off\n",
        "// Slots of a timbre's modulation map: each has its own pair of random-trigger rows.\n"
        f"inline constexpr int MOD_MAP_SLOTS = {slots};\n",
        _enum("ModMapSourceRow", rows, "Rows of a voice's modulation source block."),
        f"inline constexpr int MOD_SOURCE_ROWS = {len(rows)};\n",
        "// Rows that span -1..1; the others span 0..1.\n"
        f"inline constexpr std::array<bool, MOD_SOURCE_ROWS> MOD_SOURCE_ROW_BIPOLAR = {{{bipolar}}};\n",
        _enum("ModMapSource", sources, "What a slot's source or controller selector names."),
        f"inline constexpr int MOD_SOURCE_COUNT = {len(sources)};\n",
        _names("MOD_SOURCE_NAMES", "MOD_SOURCE_COUNT", sources),
        "// The row a source feeds: `row` for a per-voice destination, `globalRow` for a global one\n"
        "// (plus the timbre when perTimbre); perSlot rows move on by two per slot.\n"
        "struct ModSourceRule {\n    ModMapSourceRow row;\n    ModMapSourceRow globalRow;\n"
        "    bool perTimbre;\n    bool perSlot;\n};\n"
        "inline constexpr std::array<ModSourceRule, MOD_SOURCE_COUNT> MOD_SOURCE_RULES = {{\n"
        + "\n".join(rules) + "\n}};\n",
        _enum("ModMapFunction", lists["function"], "Shaping functions of a slot."),
        f"inline constexpr int MOD_FUNCTION_COUNT = {len(lists['function'])};\n",
        _names("MOD_FUNCTION_NAMES", "MOD_FUNCTION_COUNT", lists["function"]),
        _enum("ModMapFunctionDest", lists["functionDest"], "What a slot's function shapes."),
        f"inline constexpr int MOD_FUNCTION_DEST_COUNT = {len(lists['functionDest'])};\n",
        _names("MOD_FUNCTION_DEST_NAMES", "MOD_FUNCTION_DEST_COUNT", lists["functionDest"]),
        _enum("ModMapDest", dests, "Destinations; the value is the row of a voice's destination block."),
        f"inline constexpr int MOD_DEST_ROWS = {len(dests)};\n",
        "// Destinations from here on are global: one row (voice 0's) for the whole timbre.\n"
        f"inline constexpr ModMapDest FIRST_GLOBAL_MOD_DEST = ModMapDest::{dests[globals_[0]]['ident']};\n",
        _names("MOD_DEST_NAMES", "MOD_DEST_ROWS", dests),
        "// The panel element that quick assign points at each destination (nullptr: none).\n",
        _knobs(dests),
        "// Destinations whose given-back element is not their quick-assign knob.\n",
        _restore_exceptions(dests),
        "// clang-format on\n\n"
        "// The source row of `source` in slot `slot` (0-15) of timbre `timbre` (0 A, 1 B), for a\n"
        "// per-voice or a global destination.\n"
        "constexpr int modSourceRow(ModMapSource source, int slot, int timbre, bool globalDest) {\n"
        "    const ModSourceRule& rule = MOD_SOURCE_RULES[static_cast<std::size_t>(source)];\n"
        "    int row = static_cast<int>(globalDest ? rule.globalRow : rule.row);\n"
        "    if (globalDest && rule.perTimbre) row += timbre;\n"
        "    if (rule.perSlot) row += 2 * slot;\n"
        "    return row;\n"
        "}\n\n"
        "// The element whose value a quick assign gives back when it leaves `dest` (nullptr: none).\n"
        "constexpr const char* modDestRestoreKnob(ModMapDest dest) {\n"
        "    for (const ModDestRestore& r : MOD_DEST_RESTORE_EXCEPTIONS) {\n"
        "        if (r.dest == dest) return r.knob;\n"
        "    }\n"
        "    return MOD_DEST_KNOBS[static_cast<std::size_t>(dest)];\n"
        "}\n",
    ]
    return "\n".join(parts)
