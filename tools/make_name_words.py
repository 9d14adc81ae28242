#!/usr/bin/env python3
"""Writes storage/NameWords.cpp: the adjective, noun and verb lists of the random name maker.

Words come from the American English word list (Debian package wamerican); a word's part of
speech and how common it is come from the WordNet index files (Debian package wordnet-base),
whose multi-word lemmas give the entries with a space or a hyphen. Each list keeps its fixed
first and last entry, its named entries (some at fixed indices), and as many hyphenated and
spaced entries as the list calls for; the rest are the most common plain lower-case words of
its part of speech. Order is alphabetical ignoring case. The list sizes are what the name
maker's byte scaling is built for, so they must not change.

Usage: tools/make_name_words.py [output path]   (default: storage/NameWords.cpp)
"""

import re
import sys
from pathlib import Path

DICTIONARY = Path("/usr/share/dict/american-english")
WORDNET = Path("/usr/share/wordnet")

LISTS = [
    {
        "name": "adjectiveWords", "pos": "adj", "size": 1681, "first": "aback", "last": "zonked",
        "longest": "nineteenth-century", "named": ["ad hoc"],
        # (entry, index): "Early" sorts just before "early", "Sound" just after "sound".
        "at": [("Early", 406), ("early", 407), ("sound", 1365), ("Sound", 1366)],
        "hyphens": 19, "spaces": 1,
    },
    {
        "name": "nounWords", "pos": "noun", "size": 4623, "first": "aardvark", "last": "zucchini",
        "longest": "cross-contamination",
        "named": ["tam-o'-shanter", "contact lens", "creme brulee", "south america",
                  "south korea"],
        "at": [("SUV", 4026)],
        "hyphens": 92, "spaces": 7,
    },
    {
        "name": "verbWords", "pos": "verb", "size": 1041, "first": "abide", "last": "zoom",
        "longest": 13, "named": ["x-ray"], "at": [], "hyphens": 1, "spaces": 0,
    },
]

PLAIN_WORD = re.compile(r"[a-z]+")
HYPHENATED = re.compile(r"[a-z]+(-[a-z]+)+")
SPACED = re.compile(r"[a-z]+ [a-z]+")
# Entries that differ only in case: which comes first.
CASE_ORDER = {"Early": 0, "early": 1, "sound": 0, "Sound": 1}
# Words the ranking would otherwise pick that are not wanted in a proposed name: insults about
# people and profanity.
EXCLUDED = {"cripple", "crippled", "crazy", "insane", "stupid", "half-breed", "manic-depressive",
            "ass", "bastard", "cock", "damn", "shit"}


def order_key(w):
    return (w.lower(), CASE_ORDER.get(w, 0))


def dictionary_words():
    with DICTIONARY.open(encoding="utf-8", errors="replace") as f:
        return {line.strip() for line in f}


def wordnet_counts(pos):
    """Lemma (underscores as spaces) -> number of tagged senses (how common it is)."""
    counts = {}
    with (WORDNET / f"index.{pos}").open(encoding="ascii", errors="replace") as f:
        for line in f:
            if line.startswith("  "):  # licence header
                continue
            fields = line.split()
            pointer_count = int(fields[3])
            counts[fields[0].replace("_", " ")] = int(fields[5 + pointer_count])
    return counts


def build_list(words, shape):
    size, first, last = shape["size"], shape["first"], shape["last"]
    longest = shape["longest"]
    # Every other entry is shorter than the named longest one (at most the given length).
    limit = len(longest) - 1 if isinstance(longest, str) else longest
    fixed = [first, last] + shape["named"] + [w for w, _ in shape["at"]]
    if isinstance(longest, str):
        fixed.append(longest)
    taken = {w.lower() for w in fixed}
    counts = wordnet_counts(shape["pos"])

    def ranked(pattern, parts_known):
        found = [
            w for w, n in counts.items()
            if pattern.fullmatch(w) and w not in taken and w not in EXCLUDED
            and all(len(p) > 1 and p in words and p not in EXCLUDED for p in re.split("[- ]", w))
            and parts_known(w) and order_key(first) < order_key(w) < order_key(last)
            and 3 <= len(w) <= limit
        ]
        # Most common first; ties alphabetical so the output is stable.
        return sorted(found, key=lambda w: (-counts[w], w))

    chosen = list(fixed)
    for pattern, quota in ((HYPHENATED, "hyphens"), (SPACED, "spaces")):
        mark = "-" if quota == "hyphens" else " "
        need = shape[quota] - sum(mark in w for w in fixed)
        pool = ranked(pattern, lambda w: True)[:need]
        if len(pool) != need:
            sys.exit(f"only {len(pool)} of {need} {quota} for {shape['name']}")
        chosen += pool
        taken.update(pool)

    # Plain words fill what is left; the entries with a fixed index split the list into runs,
    # each of which takes exactly as many words as its indices leave free.
    plain = ranked(PLAIN_WORD, lambda w: w in words)
    bounds = [(first, 0)] + sorted(shape["at"], key=lambda a: a[1]) + [(last, size - 1)]
    for (low, low_index), (high, high_index) in zip(bounds, bounds[1:]):
        inside = lambda w: order_key(low) < order_key(w) < order_key(high)
        need = high_index - low_index - 1 - sum(inside(w) for w in chosen)
        run = [w for w in plain if inside(w)][:need]
        if need < 0 or len(run) != need:
            sys.exit(f"{shape['name']}: {len(run)} words for {need} places after {low}")
        chosen += run

    result = sorted(chosen, key=order_key)
    for w, index in shape["at"]:
        assert result[index] == w, (w, index)
    assert len(result) == size and len(set(result)) == size
    return result


def cpp_list(name, entries):
    lines = [f"const std::array<std::string_view, {len(entries)}> {name} = {{"]
    row = "   "
    for w in entries:
        item = f' "{w}",'
        if len(row) + len(item) > 100:
            lines.append(row)
            row = "   "
        row += item
    lines.append(row)
    lines.append("};")
    return "\n".join(lines)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent.parent / \
        "storage" / "NameWords.cpp"
    words = dictionary_words()
    parts = [
        "// Generated by tools/make_name_words.py; do not edit.",
        '#include "storage/NameWords.h"',
        "",
        "// clang-format off",
    ]
    for shape in LISTS:
        parts.append(cpp_list(shape["name"], build_list(words, shape)))
        parts.append("")
    parts.append("// clang-format on")
    out.write_text("\n".join(parts) + "\n", encoding="ascii")


if __name__ == "__main__":
    main()
