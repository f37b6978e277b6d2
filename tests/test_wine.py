"""The Windows program under Wine on Xvfb: its window, its handlers, its store in the registry
and the one-copy rule, driven with real clicks."""

import math
import signal
import tempfile
import unittest
from pathlib import Path

from harness import COLOURS, FORM_SPOT, NOTICE_TITLE, ORANGE, PANEL_AT, PANEL_RECTS, RECTS, \
    assert_stays, centre
from wine_harness import SETTINGS_KEY, WineTestCase, windows_path

NOTICE_TEXT = "لا يمكن تشغيل أكثر من نسخة من البرنامج"
BLUE = COLOURS["blue"]
# The eight session texts of an offset code, New York's opening and closing hours first, then
# London's, Sedny's and Tokyo's.
HOURS = {
    3: ("08:00", "16:00", "03:00", "11:00", "17:00", "01:00", "19:00", "03:00"),   # GMT: -5
    11: ("16:00", "00:00", "11:00", "19:00", "01:00", "09:00", "03:00", "11:00"),  # GMT: +3
    12: ("17:00", "01:00", "12:00", "20:00", "02:00", "10:00", "04:00", "12:00"),  # GMT: +4
}
NO_HOURS = ("",) * 8  # at start

WS_BORDER, WS_CAPTION, WS_THICKFRAME = 0x800000, 0xC00000, 0x40000
WS_EX_TOOLWINDOW, WS_EX_LAYERED = 0x80, 0x80000

# Boxes of the captions in window pixels (left, top, width, height), and whether the caption is
# centred (so both edges must stay clear of text) or left-aligned (only the right edge).
CAPTIONS = {
    "Select Time": (RECTS["Label17"], True),
    "Last Sittings": (RECTS["Label42"], True),
    " Color": (RECTS["Label6"], False),
    "Move": (RECTS["Label34"], True),
    "New York": ((88, 40, 73, 17), True),
    "London": ((192, 40, 73, 17), True),
    "Sedny": ((304, 40, 73, 17), True),
    "Tokyo": ((416, 40, 73, 17), True),
}
PANEL_CAPTIONS = {
    "Text Color": ((PANEL_AT[0] + 8, PANEL_AT[1] + 72, 49, 17), True),
    # the red swatch covers the box from x 72 on: the text must end before it
    "Back Color": ((PANEL_AT[0] + 8, PANEL_AT[1] + 32, 64, 17), False),
}


class WineWindow(WineTestCase):
    def test_start_size_translucency_tool_window_no_border(self):
        widget = self.start()
        widget.window()
        _, _, width, height = widget.geometry()
        self.assertEqual((width, height), (563, 140))
        self.assertIn("_NET_WM_WINDOW_OPACITY(CARDINAL) = 2155905152",  # 0x80808080
                      widget.prop("_NET_WM_WINDOW_OPACITY"))
        window = self.prefix.probe(self.display, "window", "Form1")
        self.assertIsNotNone(window, f"Windows knows no window Form1\n{self.output()}")
        style, exstyle = int(window["style"], 16), int(window["exstyle"], 16)
        self.assertEqual(exstyle & (WS_EX_LAYERED | WS_EX_TOOLWINDOW),
                         WS_EX_LAYERED | WS_EX_TOOLWINDOW, window)
        self.assertEqual((window["layered"], window["alpha"], window["alphaflag"]),
                         ("1", "128", "1"), window)
        self.assertEqual(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER), 0, window)
        self.assertEqual(window["client"], "563x140")

    def caption_cut(self, widget, box, centred):
        """The edges of the caption's box that cut its text: the right one of a left-aligned
        caption that reaches it; both of a centred one that overflows, which reaches both (a
        text exactly as wide as its box may touch one). At a scaling the edges are the
        outermost columns wholly inside the scaled box."""
        x, y, width, height = box
        left, top = math.ceil(x * widget.scale), math.ceil(y * widget.scale)
        right = math.floor((x + width) * widget.scale) - 1
        bottom = math.floor((y + height) * widget.scale) - 1
        background = widget.pixel((left + right) // 2, top)  # the top row holds no text
        edges = [right] + ([left] if centred else [])
        inked = [edge for edge in edges
                 if any(widget.pixel(edge, row) != background for row in range(top, bottom + 1))]
        return inked if len(inked) == len(edges) else []

    def assert_captions_fit(self, widget, captions):
        for caption, (box, centred) in captions.items():
            with self.subTest(caption=caption, scale=widget.scale):
                self.assertEqual(self.caption_cut(widget, box, centred), [],
                                 f"{caption!r} is cut at these edges of its box {box}")

    def open_panel(self, widget):
        widget.click("Label6")
        x, y = centre("Label26")
        self.wait(lambda: widget.pixel(round(x * widget.scale), round(y * widget.scale)) ==
                  (255, 0, 0), "the colour panel")

    def test_every_caption_fits_its_box(self):
        widget = self.start()
        widget.window()
        self.assert_captions_fit(widget, CAPTIONS)
        self.open_panel(widget)
        self.assert_captions_fit(widget, PANEL_CAPTIONS)

    def test_at_150_percent_the_window_is_half_as_large_again_and_every_caption_fits(self):
        # The display scaling of Windows' Settings, as the registry holds it: 144 dots an inch.
        self.prefix.reg(self.display, "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                        "/t", "REG_DWORD", "/d", "144", "/f")
        widget = self.start(scale=1.5)
        widget.window()
        self.assertEqual(widget.geometry()[2:], (845, 210))
        window = self.prefix.probe(self.display, "window", "Form1")
        self.assertEqual(window["client"], "845x210", window)
        self.assert_captions_fit(widget, CAPTIONS)
        self.open_panel(widget)
        self.assert_captions_fit(widget, PANEL_CAPTIONS)

    def test_x_ends_with_status_zero_and_writes_nothing(self):
        widget = self.start()
        widget.window()
        widget.click("Label5")
        self.assertEqual(widget.wait(30), 0, self.output())
        self.assertEqual(self.prefix.settings(self.display), {})

    def drag_move(self, widget, button):
        # Windows' own move loop (the left button's) measures from where the pointer is when
        # it starts.
        moving = (lambda: (self.prefix.probe(self.display, "window", "Form1") or {}).get(
            "moving") == "1") if button == 1 else None
        try:
            (px, py), (x0, y0) = widget.drag_move(button, [(10, 5), (40, 25), (120, 60)],
                                                  slack=0, started=moving)
        except AssertionError as error:
            raise AssertionError(f"{error}\n{self.output()}") from None
        # Once released, the pointer moves on alone. It stays over the window, where Wine sees
        # its motion even without a grab.
        left_at = lambda: widget.geometry()[:2] == (x0 + 120, y0 + 60)
        for step in range(1, 6):
            self.display.move_pointer(px + 120 + 6 * step, py + 60 + 3 * step)
            assert_stays(left_at, 0.1, "the window where it was released")
        assert_stays(left_at, 0.5, "the window where it was released")

    def test_move_with_the_left_button(self):
        widget = self.start()
        widget.window()
        self.drag_move(widget, 1)

    def test_move_with_the_right_button(self):
        widget = self.start()
        widget.window()
        self.drag_move(widget, 3)

    def test_second_copy_shows_the_arabic_notice_and_ends(self):
        first = self.start()
        first.window()
        second = self.start()
        notice = second.notice(60)
        self.assertNotIn("Width: 563", self.display.run("xwininfo", "-id", notice))
        # A message box copies its title and text with Ctrl+C; Windows' clipboard shows them.
        self.display.run("xdotool", "windowfocus", notice)
        self.display.xdotool("key", "ctrl+c")
        copied = self.wait(lambda: self.prefix.probe(self.display, "clipboard"),
                           "the notice's text on the clipboard")
        self.assertIn(NOTICE_TITLE, copied)
        self.assertIn(NOTICE_TEXT, copied)
        self.assertEqual(second.dismiss_notice(30), 0, self.output())
        self.assertTrue(first.alive(), self.output())
        self.assertIn("IsViewable", self.display.run("xwininfo", "-id", first.window()))
        # Starting it again is how a keyboard user finds a widget kept off the task bar: after
        # the notice, the running copy is the foreground window.
        running = self.prefix.probe(self.display, "window", "Form1")["pid"]
        self.wait(lambda: (self.prefix.probe(self.display, "foreground") or {}).get("pid") ==
                  running, "the running copy in the foreground")

    def test_second_copy_with_other_user_folders_still_sees_the_first(self):
        # The one-copy lock is a kernel object of the user's session: no folder of the
        # environment names it.
        first = self.start()
        first.window()
        for variable in ("LOCALAPPDATA", "APPDATA"):
            with self.subTest(variable=variable):
                elsewhere = {variable: "C:\\elsewhere\\" + variable}
                seen = self.prefix.probe(self.display, "env", variable, env=elsewhere)
                self.assertEqual(seen, {"value": elsewhere[variable]},
                                 "the environment did not reach the program")
                second = self.start(env=elsewhere)
                self.assertEqual(second.dismiss_notice(60), 0, self.output())
                self.assertTrue(first.alive(), self.output())

    def test_killed_copy_does_not_block_the_next_start(self):
        first = self.start()
        first.window()
        first.kill(signal.SIGKILL)
        # The Wine server ends the Windows process, and closes its handles, once it notices
        # that its Unix process is gone; its window goes with it.
        self.wait(lambda: self.prefix.probe(self.display, "window", "Form1") is None,
                  "the Wine server to end the killed copy")
        again = self.start()
        again.window()
        assert_stays(lambda: not again.windows(NOTICE_TITLE), 1,
                     "no notice: a killed copy does not block the start")


class WineBehaviour(WineTestCase):
    def close_panel(self, widget):
        widget.click("Label16")
        self.wait(lambda: widget.pixel(*centre("Label26")) != (255, 0, 0), "the panel to close")

    def test_zone_chosen_in_the_list_is_applied_and_stored(self):
        widget = self.start()
        widget.window()
        self.wait_for_hours(widget, NO_HOURS)
        widget.choose_zone(3)  # GMT: +3
        widget.click("Label17")
        self.wait(lambda: self.prefix.settings(self.display).get("SaveInText3") ==
                  ("REG_SZ", "11"), "the chosen zone in the registry")
        self.wait_for_hours(widget, HOURS[11])

    def test_panel_and_a_swatch_of_each_row(self):
        widget = self.start()
        widget.window()
        widget.click("Label6")
        self.wait(lambda: widget.pixel(*centre("Label26")) == (255, 0, 0), "the colour panel")
        widget.click("Label24")  # orange back
        self.wait(lambda: widget.pixel(*FORM_SPOT) == ORANGE, "an orange window")
        self.assertEqual(widget.pixel(*centre("Label22")), (0, 255, 0), "a swatch lost its colour")
        self.assertNotIn(bytes(BLUE), widget.grab(*CAPTIONS["New York"][0]))
        widget.click("Label14")  # blue text
        self.wait(lambda: bytes(BLUE) in widget.grab(*CAPTIONS["New York"][0]), "blue text")
        settings = self.prefix.settings(self.display)
        self.assertEqual(settings.get("SaveInText1"), ("REG_SZ", "3"), settings)
        self.assertEqual(settings.get("SaveInText2"), ("REG_SZ", "7"), settings)
        self.close_panel(widget)

    def test_last_sittings_after_a_restart(self):
        widget = self.start()
        widget.window()
        widget.choose_zone(3)  # GMT: +3
        widget.click("Label17")
        widget.click("Label6")
        self.wait(lambda: widget.pixel(*centre("Label26")) == (255, 0, 0), "the colour panel")
        widget.click("Label24")  # orange back
        widget.click("Label14")  # blue text
        self.wait(lambda: self.prefix.settings(self.display) ==
                  {"SaveInText1": ("REG_SZ", "3"), "SaveInText2": ("REG_SZ", "7"),
                   "SaveInText3": ("REG_SZ", "11")}, "the three choices in the registry")
        self.close_panel(widget)
        widget.click("Label5")
        self.assertEqual(widget.wait(30), 0, self.output())

        again = self.start()
        again.window()
        self.wait_for_hours(again, NO_HOURS)  # the design colours, and no hours
        again.click("Label42")
        self.wait_for_hours(again, HOURS[11], back=3, text=7)
        self.assertEqual(again.pixel(*FORM_SPOT), ORANGE, "the stored back colour")
        self.assertIn(bytes(BLUE), again.grab(*CAPTIONS["New York"][0]), "the stored text colour")


# Values put under the Settings key by hand, as a .reg file writes them, and the code each one
# is; None: no code, or not a text at all.
HAND_EDITS = [
    ("a number, not a text", "dword:00000003",                        None),
    ("a blank before a code", '" 3"',                                 3),
    ("out of every range",   '"99"',                                  None),
    ("ten thousand digits",  '"' + "1" * 10000 + '"',                 None),
    ("bytes",                "hex:33",                                None),  # the byte of "3"
    ("several texts",        "hex(7):33,00,00,00,35,00,00,00,00,00",  None),  # "3" and "5"
    ("empty",                '""',                                    None),
]


class WineHandEditedSettings(WineTestCase):
    """"Last Sittings" with values put in the registry by hand while the widget runs: each
    one beside a plain code that changes what the window shows, so that the restore is seen to
    have run."""

    def put(self, back, text, zone):
        """Writes the three values, in .reg data form, with `reg import`."""
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "settings.reg"
            path.write_text("Windows Registry Editor Version 5.00\r\n\r\n"
                            f"[{SETTINGS_KEY.replace('HKCU', 'HKEY_CURRENT_USER')}]\r\n"
                            f'"SaveInText1"={back}\r\n"SaveInText2"={text}\r\n'
                            f'"SaveInText3"={zone}\r\n', encoding="utf-16")
            self.prefix.reg(self.display, "import", windows_path(path))

    def exported(self):
        """The key as `reg export` writes it."""
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "export.reg"
            self.prefix.reg(self.display, "export", SETTINGS_KEY, windows_path(path), "/y")
            return path.read_bytes()

    def test_last_sittings_applies_only_valid_codes_and_leaves_the_key_as_it_was(self):
        widget = self.start()
        widget.window()
        for case, data, code in HAND_EDITS:
            for edited in ("both colours", "the zone"):
                with self.subTest(case=case, edited=edited):
                    # green back, blue text, GMT +4: where each restore starts from
                    self.put('"5"', '"7"', '"12"')
                    widget.click("Label42")
                    self.wait_for_hours(widget, HOURS[12], back=5, text=7)
                    if edited == "both colours":
                        self.put(data, data, '"11"')
                        shown = (HOURS[11], code or 5, code or 7)
                    else:
                        self.put('"3"', '"7"', data)
                        shown = (HOURS[code or 12], 3, 7)
                    before = self.exported()
                    widget.click("Label42")
                    self.wait_for_hours(widget, shown[0], back=shown[1], text=shown[2])
                    self.assertEqual(self.exported(), before, "the restore changed the key")


if __name__ == "__main__":
    unittest.main()
