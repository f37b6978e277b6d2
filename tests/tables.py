"""The program's own tables, read from its sources, so that the tests place their clicks and
name their elements from the one copy the program is built from.

Rows are read as they are written in window/form/layout.h and appearance/palette.h: one element or
one colour a line. A change of that form that these patterns miss fails here, loudly, rather
than in a test that clicks in the wrong place."""

import re
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
TWIPS_PER_PIXEL = 15

_LAYOUT_ROW = re.compile(
    r'^\s*\{"(?P<name>\w+)",\s*(?P<kind>\w+),\s*"(?P<container>\w*)",\s*'
    r'(?P<left>-?\d+),\s*(?P<top>-?\d+),\s*(?P<width>\d+),\s*(?P<height>\d+),')
_PALETTE_ROW = re.compile(
    r'^\s*\{(?P<code>\d+),\s*"(?P<colour>\w+)",\s*ColourValue\(0x(?P<value>[0-9A-Fa-f]+)\),\s*'
    r'"(?P<back>\w+)",\s*"(?P<text>\w+)"\},')


def _pixels(twips):
    return int(twips / TWIPS_PER_PIXEL)  # toward zero, as the program divides


def _rows(path, pattern, expected):
    text = (SOURCE / path).read_text(encoding="utf-8")
    rows = [m.groupdict() for m in map(pattern.match, text.splitlines()) if m]
    if len(rows) != expected:
        raise RuntimeError(f"read {len(rows)} rows of {path}, expected {expected}: has the "
                           f"form of its table changed? (tests/tables.py reads it)")
    return rows


# Every element placed in a container, by name: (container, kind, (left, top, width, height))
# in logical pixels relative to its container. The window's own row and the timers' have no
# place of their own; the layout has 49 rows besides the window's.
ELEMENTS = {}
for row in _rows("window/form/layout.h", _LAYOUT_ROW, 49):
    if row["kind"] == "Timer":
        continue
    ELEMENTS[row["name"]] = (row["container"], row["kind"], tuple(
        _pixels(int(row[key])) for key in ("left", "top", "width", "height")))

# The palette in code order: (code, colour name, (red, green, blue), back swatch, text swatch).
PALETTE = []
for row in _rows("appearance/palette.h", _PALETTE_ROW, 9):
    value = int(row["value"], 16)  # 0x00BBGGRR
    PALETTE.append((int(row["code"]), row["colour"],
                    (value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF),
                    row["back"], row["text"]))
