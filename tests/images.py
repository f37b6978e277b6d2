"""Pictures of part of the screen, and what the tests read in them: where the ink of text is,
its bounds, its lines and its strokes."""

import subprocess
from collections import Counter


class Image:
    """An RGB picture of part of the screen."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @classmethod
    def grab(cls, display, x, y, width, height):
        data = subprocess.run(
            ["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8",
             "rgb:-"], env=display.env(), capture_output=True, check=True, timeout=20).stdout
        if len(data) != width * height * 3:
            raise AssertionError(f"a {width}x{height} grab gave {len(data)} bytes")
        return cls(width, height, data)

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, x, y, width, height):
        rows = [self.data[((y + r) * self.width + x) * 3:((y + r) * self.width + x + width) * 3]
                for r in range(height)]
        return Image(width, height, b"".join(rows))

    def scaled_up(self, factor):
        """Each pixel repeated factor times both ways: a bitmap blown up, nothing redrawn."""
        rows = []
        for r in range(self.height):
            row = self.data[r * self.width * 3:(r + 1) * self.width * 3]
            wide = b"".join(row[i:i + 3] * factor for i in range(0, len(row), 3))
            rows += [wide] * factor
        return Image(self.width * factor, self.height * factor, b"".join(rows))

    def background(self):
        return Counter(self.at(x, y) for y in range(self.height)
                       for x in range(self.width)).most_common(1)[0][0]

    def ink(self, background=None, threshold=150):
        """Where the picture differs clearly from its background: the strokes of the text."""
        background = background or self.background()
        return [[difference(self.at(x, y), background) > threshold for x in range(self.width)]
                for y in range(self.height)]


def difference(a, b):
    return sum(abs(p - q) for p, q in zip(a, b))


def bounds(mask):
    """(left, top, right, bottom), inclusive, of the set cells; None when there are none."""
    cells = [(x, y) for y, row in enumerate(mask) for x, v in enumerate(row) if v]
    if not cells:
        return None
    xs, ys = [c[0] for c in cells], [c[1] for c in cells]
    return min(xs), min(ys), max(xs), max(ys)


def components(mask):
    """The 8-connected groups of set cells, each as its list of (x, y)."""
    height, width = len(mask), len(mask[0]) if mask else 0
    seen = [[False] * width for _ in range(height)]
    groups = []
    for y in range(height):
        for x in range(width):
            if not mask[y][x] or seen[y][x]:
                continue
            seen[y][x] = True
            stack, cells = [(x, y)], []
            while stack:
                cx, cy = stack.pop()
                cells.append((cx, cy))
                for nx in (cx - 1, cx, cx + 1):
                    for ny in (cy - 1, cy, cy + 1):
                        if 0 <= nx < width and 0 <= ny < height and mask[ny][nx] \
                                and not seen[ny][nx]:
                            seen[ny][nx] = True
                            stack.append((nx, ny))
            groups.append(cells)
    return groups


def hollow_boxes(mask):
    """Outlined rectangles: what a font draws for a character it has no glyph for."""
    boxes = []
    for cells in components(mask):
        xs, ys = [c[0] for c in cells], [c[1] for c in cells]
        left, top, right, bottom = min(xs), min(ys), max(xs), max(ys)
        width, height = right - left + 1, bottom - top + 1
        if width < 4 or height < 5:
            continue
        inside = set(cells)
        edge = [(x, y) for x in range(left, right + 1) for y in (top, bottom)] + \
               [(x, y) for y in range(top + 1, bottom) for x in (left, right)]
        hollow = [(x, y) for x in range(left + 1, right) for y in range(top + 1, bottom)]
        on_edge = sum(1 for c in edge if c in inside) / len(edge)
        filled = sum(1 for c in hollow if c in inside) / len(hollow)
        if on_edge > 0.85 and filled < 0.35:
            boxes.append((left, top, width, height))
    return boxes


def text_bands(mask):
    """The runs of rows that hold ink, top to bottom, as (first, last)."""
    bands, start = [], None
    for y, row in enumerate(mask + [[False]]):
        if any(row) and start is None:
            start = y
        elif not any(row) and start is not None:
            bands.append((start, y - 1))
            start = None
    return bands


def glyph_trouble(mask):
    """What is wrong with a line of text, as far as pixels can tell: empty, boxes, or holes.

    A font without the glyphs draws either outlined boxes or nothing, and where it draws nothing
    the line keeps its width but has a hole wider than any space between words."""
    found = bounds(mask)
    if not found:
        return ["no text drawn"]
    trouble = []
    boxes = hollow_boxes(mask)
    if boxes:
        trouble.append(f"{len(boxes)} outlined boxes instead of glyphs, first at {boxes[0]}")
    left, top, right, bottom = found
    line_height = bottom - top + 1
    gap = widest = 0
    for x in range(left, right + 1):
        if any(mask[y][x] for y in range(top, bottom + 1)):
            gap = 0
        else:
            gap += 1
            widest = max(widest, gap)
    if widest > line_height:
        trouble.append(f"a blank of {widest} px inside a line {line_height} px high")
    return trouble


def inset(mask, by):
    return [row[by:len(row) - by] for row in mask[by:len(mask) - by]]
