"""What the real window puts on the screen: at twice the pixel density, and in Arabic.

Screenshots go to a temporary folder; with HALVORA_SCREENSHOTS naming a folder, one of each kind
(the window at factor 2, the notice of a second copy, a tooltip) is also kept there.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import FORM_SPOT, NOTICE_TITLE, RECTS, ProgramDisplay, Widget, WidgetTestCase, \
    centre, wait_for
from images import Image, bounds, difference, glyph_trouble, inset, text_bands

# Captions whose text does not change while the window runs (the clock and ticker do): Select
# Time, Last Sittings, Color, Move, X, the four centres, Open and Close (partly left of the
# window).
STILL_CAPTIONS = {name: RECTS[name] for name in (
    "Label17", "Label42", "Label6", "Label34", "Label5", "Label1", "Label2", "Label4", "Label3",
    "Label29", "Label30")}
TOOLTIP_CAPTIONS = ["Label17", "Label42", "Label6", "Label34"]
TICKER_TOP = RECTS["Label32"][1]  # the ticker's row, which changes all the time


def arabic_font_files():
    out = subprocess.run(["fc-list", "-f", "%{file}\n", ":lang=ar"], capture_output=True,
                         text=True, timeout=30).stdout
    return sorted(set(out.split("\n")) - {""})


def font_files_without_arabic():
    out = subprocess.run(["fc-list", "-f", "%{file}\n", ":lang=en"], capture_output=True,
                         text=True, timeout=30).stdout
    files = sorted(set(out.split("\n")) - {""} - set(arabic_font_files()))
    # outline fonts, Noto first: its fonts draw a box for a missing glyph
    files = [f for f in files if f.endswith((".ttf", ".otf"))]
    return sorted(files, key=lambda f: ("noto" not in f.lower(), f))


# Variables that would scale the window on their own and make factor 1 mean something else.
SCALING_VARIABLES = ("QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                     "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_SCALE_FACTOR_ROUNDING_POLICY")


class ScaledWidget(Widget):
    """The program with QT_SCALE_FACTOR set: its window is factor times larger on the screen."""

    def __init__(self, display, home, factor):
        self.factor = factor
        super().__init__(ProgramDisplay(display, drop=SCALING_VARIABLES,
                                        QT_SCALE_FACTOR=str(factor)), home)

    def _mapped_main_window(self):
        for w in self.windows():
            info = self.display.run("xwininfo", "-id", w)
            if "Map State: IsViewable" in info and f"Width: {563 * self.factor}\n" in info:
                return w
        return None


def geometry_of(display, window):
    info = display.run("xwininfo", "-id", window)
    value = lambda key: int(re.search(rf"{key}:\s+(-?\d+)", info).group(1))
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
            value("Height"))


def viewable(display, window):
    return "Map State: IsViewable" in display.run("xwininfo", "-id", window)


def settled_grab(display, box, what, still_rows=None):
    """Grabs until two grabs in a row agree and hold ink: the window has finished painting.

    still_rows: how many rows from the top must agree, for a window whose lower part moves all
    the time (the widget's ticker, which leaves its row unchanged only while it is out of the
    window)."""
    previous = [None]
    rows = still_rows or box[3]

    def grab():
        image = Image.grab(display, *box)
        still = image.crop(0, 0, image.width, rows).data
        same = previous[0] is not None and still == previous[0]
        previous[0] = still
        return image if same and bounds(image.ink()) else None

    return wait_for(grab, timeout=30, interval=0.2, what=what)


class Screenshots:
    """A temporary folder for the pictures; the kept ones are copied where asked."""

    def __init__(self):
        self.folder = Path(tempfile.mkdtemp(prefix="halvora-shots-"))
        self.keep = os.environ.get("HALVORA_SCREENSHOTS")

    def take(self, display, box, name):
        x, y, width, height = box
        path = self.folder / name
        subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                        "+repage", str(path)], env=display.env(), check=True, timeout=20)
        if self.keep:
            Path(self.keep).mkdir(parents=True, exist_ok=True)
            shutil.copyfile(path, Path(self.keep) / name)
        return path

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class RenderingTestCase(WidgetTestCase):
    def setUp(self):
        super().setUp()
        self.shots = Screenshots()

    def tearDown(self):
        super().tearDown()
        self.shots.remove()

    def start_scaled(self, factor):
        widget = ScaledWidget(self.display, self.home, factor)
        self.widgets.append(widget)
        return widget


class HighDensity(RenderingTestCase):
    def window_picture(self, factor):
        widget = self.start_scaled(factor)
        box = widget.geometry()
        image = settled_grab(self.display, box, f"the window at factor {factor} to paint",
                             still_rows=TICKER_TOP * factor)
        return widget, box, image

    def caption_pictures(self):
        """Each still caption at factor 1 and at factor 2, cut to the part inside the window."""
        _, _, one = self.window_picture(1)
        self.widgets.pop().kill()
        widget, box, two = self.window_picture(2)
        self.shots.take(self.display, box, "window-scale-2.png")
        pictures = {}
        for name, (x, y, width, height) in STILL_CAPTIONS.items():
            if x < 0:
                width, x = width + x, 0
            pictures[name] = ((x, y, width, height), one.crop(x, y, width, height),
                              two.crop(2 * x, 2 * y, 2 * width, 2 * height))
        return pictures

    def test_window_is_twice_as_large_in_device_pixels(self):
        widget = self.start_scaled(2)
        _, _, width, height = widget.geometry()
        self.assertEqual((width, height), (1126, 280))

    def test_text_is_drawn_at_the_finer_resolution(self):
        for name, (_, one, two) in self.caption_pictures().items():
            with self.subTest(caption=name):
                background = two.background()
                ink = two.ink(background)
                blown_up = one.scaled_up(2)
                # a bitmap blown up is made of 2x2 blocks of one colour; text drawn for the
                # finer pixels has glyph edges that cut through those blocks
                blocks = split = 0
                for y in range(0, two.height - 1, 2):
                    for x in range(0, two.width - 1, 2):
                        cells = [(x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1)]
                        if not any(ink[cy][cx] for cx, cy in cells):
                            continue
                        blocks += 1
                        colours = [two.at(cx, cy) for cx, cy in cells]
                        if max(difference(a, b) for a in colours for b in colours) > 60:
                            split += 1
                self.assertGreater(blocks, 0, "no text in the caption")
                self.assertGreater(split / blocks, 0.3,
                                   f"only {split} of {blocks} inked 2x2 blocks are split")
                changed = sum(1 for y in range(two.height) for x in range(two.width)
                              if difference(two.at(x, y), blown_up.at(x, y)) > 60)
                inked = sum(map(sum, ink))
                self.assertGreater(changed / inked, 0.2,
                                   "the text at factor 2 is the factor 1 text blown up")

    def test_captions_keep_their_places_and_stay_apart(self):
        placed = {}
        for name, ((x, y, width, height), one, two) in self.caption_pictures().items():
            with self.subTest(caption=name):
                small, large = bounds(one.ink()), bounds(two.ink())
                self.assertIsNotNone(large, "no text at factor 2")
                # the same text in the same place, in logical pixels
                halved = (large[0] / 2, large[1] / 2, (large[2] + 1) / 2 - 1,
                          (large[3] + 1) / 2 - 1)
                for edge, a, b in zip(("left", "top", "right", "bottom"), small, halved):
                    self.assertLessEqual(abs(a - b), max(2, 0.05 * width),
                                         f"the {edge} edge of the text moved: {small} {halved}")
                # nothing cut off by the caption's edges that was not cut off at factor 1
                for edge, at1, at2, end1, end2 in (
                        ("left", small[0], large[0], 0, 0),
                        ("top", small[1], large[1], 0, 0),
                        ("right", small[2], large[2], width - 1, 2 * width - 1),
                        ("bottom", small[3], large[3], height - 1, 2 * height - 1)):
                    if at1 != end1:
                        self.assertNotEqual(at2, end2, f"the text is cut at the {edge} edge")
                placed[name] = (2 * x + large[0], 2 * y + large[1], 2 * x + large[2],
                                2 * y + large[3])
        names = list(placed)
        for i, a in enumerate(names):
            for b in names[i + 1:]:
                p, q = placed[a], placed[b]
                apart = p[2] < q[0] or q[2] < p[0] or p[3] < q[1] or q[3] < p[1]
                self.assertTrue(apart, f"the text of {a} and {b} overlap at factor 2: {p} {q}")


class RightToLeft(RenderingTestCase):
    def notice(self, fontconfig=None):
        """Starts one copy and then a second; returns the second's notice and a picture of it."""
        first = self.start()
        first.window()
        extra = {"FONTCONFIG_FILE": str(fontconfig)} if fontconfig else {}
        second = Widget(ProgramDisplay(self.display, **extra), self.home)
        self.widgets.append(second)
        window = wait_for(lambda: [w for w in second.windows(NOTICE_TITLE)
                                   if viewable(self.display, w)], what="the notice")[0]
        box = geometry_of(self.display, window)
        return box, settled_grab(self.display, box, "the notice to paint")

    def lines(self, image):
        """The notice's text line (None when nothing is drawn above the button) and its button
        row, each as a picture."""
        bands = text_bands(image.ink())
        self.assertTrue(bands, "the notice is blank")
        crop = lambda band: image.crop(0, band[0], image.width, band[1] - band[0] + 1)
        return (crop(bands[0]) if len(bands) > 1 else None), crop(bands[-1])

    def test_arabic_fonts_are_installed(self):
        self.assertTrue(arabic_font_files(),
                        "fontconfig knows no font with Arabic glyphs (Debian: fonts-noto-core)")

    def test_notice_is_laid_out_right_to_left(self):
        box, image = self.notice()
        self.shots.take(self.display, box, "notice.png")
        text, button = self.lines(image)
        self.assertIsNotNone(text, "no text above the button")
        left, _, right, _ = bounds(text.ink())
        # Qt indents a message box's text on the side its lines start from: in a box laid out
        # right to left that is the right, and the text's wider margin is there
        self.assertGreater(image.width - 1 - right, left,
                           f"the text is indented from the left (columns {left}..{right} of "
                           f"{image.width}): the box is laid out left to right")
        b_left, _, b_right, _ = bounds(button.ink())
        # the buttons start from the left end of their row
        self.assertLess((b_left + b_right) / 2, image.width / 2,
                        f"the OK button (columns {b_left}..{b_right}) is on the right")

    def test_notice_text_is_drawn_with_arabic_glyphs(self):
        _, image = self.notice()
        text, _ = self.lines(image)
        self.assertIsNotNone(text, "no text above the button")
        self.assertEqual(glyph_trouble(text.ink()), [])

    def test_missing_glyphs_would_be_seen(self):
        # The check above must fail when the glyphs are missing: the same notice, with
        # fontconfig given only a font that has no Arabic.
        files = font_files_without_arabic()
        if not files:
            self.skipTest("no installed font lacks Arabic, so missing glyphs cannot be shown")
        fonts = self.home.root / "fonts"
        fonts.mkdir()
        os.symlink(files[0], fonts / Path(files[0]).name)
        config = self.home.root / "fonts.conf"
        config.write_text('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                          f"<fontconfig><dir>{fonts}</dir>"
                          f"<cachedir>{self.home.root / 'fontcache'}</cachedir></fontconfig>\n")
        _, image = self.notice(fontconfig=config)
        text, _ = self.lines(image)
        trouble = glyph_trouble(text.ink()) if text else ["no text drawn"]
        self.assertNotEqual(trouble, [],
                            f"the notice drawn with only {files[0]} passed the glyph check")

    def hover(self, widget, element):
        """Rests the pointer on an element until its tooltip shows; returns the tooltip's box."""
        main = widget.window()
        away = widget.point(*FORM_SPOT)
        self.display.xdotool("mousemove", "--sync", str(away[0]), str(away[1]))
        wait_for(lambda: not self.tooltips(widget, main), timeout=5,
                 what="the last tooltip to go")
        x, y = widget.point(*centre(element))
        self.display.xdotool("mousemove", "--sync", str(x - 2), str(y))
        self.display.xdotool("mousemove", "--sync", str(x), str(y))
        tip = wait_for(lambda: self.tooltips(widget, main), timeout=5,
                       what=f"the tooltip of {element}")[0]
        return geometry_of(self.display, tip)

    def tooltips(self, widget, main):
        return [w for w in widget.windows() if w != main and viewable(self.display, w)]

    def test_tooltips_show_arabic_text(self):
        widget = self.start()
        widget.window()
        for element in TOOLTIP_CAPTIONS:
            with self.subTest(caption=element):
                box = self.hover(widget, element)
                image = settled_grab(self.display, box, "the tooltip to paint")
                if element == TOOLTIP_CAPTIONS[0]:
                    # the tooltip over the window it belongs to
                    wx, wy, ww, wh = widget.geometry()
                    left, top = min(wx, box[0]), min(wy, box[1])
                    right = max(wx + ww, box[0] + box[2])
                    bottom = max(wy + wh, box[1] + box[3])
                    self.shots.take(self.display, (left, top, right - left, bottom - top),
                                    "tooltip.png")
                # within its border
                ink = inset(image.ink(), 2)
                self.assertEqual(glyph_trouble(ink), [])


# Where the texts with the desktop's default font used to be cut, in window pixels: (left, top,
# width, height) of the part of the box that shows, and whether the text starts at its left edge.
PANEL_HEADINGS = {
    "Label18": ((280, 40, 64, 17), True),   # Back Color, up to the red swatch
    "Label7": ((280, 80, 49, 17), False),   # Text Color, centred
}
LIST_FIELD = (84, 2, 56, 17)  # the list's chosen entry, beside its arrow (Qt's Fusion style)

# The desktop's default font, as a KDE desktop keeps it (in kdeglobals, in the user's settings
# folder); None is Qt's own default, 9 pt.
DESKTOP_FONTS = [None, ("Noto Sans", 10), ("DejaVu Sans", 10)]


class TextsInTheirBoxes(RenderingTestCase):
    def start_with_desktop_font(self, font):
        if font is None:
            widget = Widget(self.display, self.home)
        else:
            family, points = font
            (self.home.config / "kdeglobals").write_text(
                f"[General]\nfont={family},{points},-1,5,50,0,0,0,0,0\n")
            widget = Widget(ProgramDisplay(self.display, XDG_CURRENT_DESKTOP="KDE",
                                           KDE_SESSION_VERSION="5", KDE_FULL_SESSION="true"),
                            self.home)
        self.widgets.append(widget)
        widget.window()
        return widget

    def inked_columns(self, widget, box):
        x, y, width, height = box
        image = settled_grab(self.display, (*widget.point(x, y), width, height),
                             "the text to paint")
        ink = image.ink()
        return [column for column in range(width) if any(row[column] for row in ink)]

    def test_texts_are_not_cut_whatever_the_desktop_font(self):
        for font in DESKTOP_FONTS:
            with self.subTest(desktop_font=font):
                widget = self.start_with_desktop_font(font)
                try:
                    self.check_texts(widget)
                finally:
                    self.widgets.remove(widget)
                    widget.kill()

    def check_texts(self, widget):
        widget.choose_zone(0)  # GMT: 00.00, the widest entry
        widget.click("Label6")
        for name, (box, from_left) in PANEL_HEADINGS.items():
            columns = self.inked_columns(widget, box)
            self.assertTrue(columns, f"no text in {name}")
            self.assertNotEqual(columns[-1], box[2] - 1, f"{name} is cut on the right")
            if not from_left:
                self.assertNotEqual(columns[0], 0, f"{name} is cut on the left")
        columns = self.inked_columns(widget, LIST_FIELD)
        self.assertTrue(columns, "no entry shown in the list")
        self.assertNotEqual(columns[-1], LIST_FIELD[2] - 1, "the list's entry is cut")

if __name__ == "__main__":
    unittest.main()
