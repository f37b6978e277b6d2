"""The handlers of the real window, driven with real clicks."""

import time
import unittest

from harness import WidgetTestCase, centre, wait_for

ORANGE, BLUE = (255, 128, 0), (0, 0, 255)
FORM_SPOT = (540, 64)  # bare window background between the rows


class Behaviour(WidgetTestCase):
    def test_zone_chosen_in_the_list_is_applied_and_stored(self):
        widget = self.start()
        widget.window()
        widget.choose_zone(3)  # GMT: +3
        widget.click("Label17")
        wait_for(lambda: b"SaveInText3=11" in (self.home.read_store() or b""), timeout=5,
                 what="the chosen zone in the store")

    def test_swatch_recolours_and_is_stored(self):
        widget = self.start()
        widget.window()
        widget.click("Label6")
        time.sleep(0.2)
        widget.click("Label24")  # orange back
        wait_for(lambda: widget.pixel(*FORM_SPOT) == ORANGE, timeout=5, what="an orange window")
        self.assertEqual(widget.pixel(*centre("Label24")), ORANGE)
        self.assertEqual(widget.pixel(*centre("Label22")), (0, 255, 0), "a swatch lost its colour")
        self.assertIn(b"SaveInText1=3", self.home.read_store())

    def test_last_settings_restores_a_file_written_before(self):
        self.home.write_store("[Settings]\nSaveInText1=7\nSaveInText2=4\nSaveInText3=12\n")
        before = self.home.read_store()
        widget = self.start()
        widget.window()
        self.assertNotEqual(widget.pixel(*FORM_SPOT), BLUE)
        widget.click("Label42")
        wait_for(lambda: widget.pixel(*FORM_SPOT) == BLUE, timeout=5, what="a blue window")
        self.assertEqual(self.home.read_store(), before)

    def ticker_strip(self, widget):
        return widget.grab(0, 120, 563, 17)

    def text_columns(self, strip):
        background = strip[0:3]
        columns = set()
        for i in range(0, len(strip), 3):
            if strip[i:i + 3] != background:
                columns.add((i // 3) % 563)
        return sorted(columns)

    def test_press_holds_the_ticker_and_release_resumes_it(self):
        widget = self.start()
        widget.window()
        columns = wait_for(lambda: (lambda c: c if c and c[0] > 20 and c[-1] < 400 else None)(
            self.text_columns(self.ticker_strip(widget))), timeout=20, what="the ticker in view")
        px, py = widget.point(columns[-1] - 10, 128)
        self.display.move_pointer(px, py)
        self.display.xdotool("mousedown", "3")
        time.sleep(0.1)
        held = self.ticker_strip(widget)
        time.sleep(0.4)
        self.assertEqual(self.ticker_strip(widget), held, "the ticker moved while held")
        self.display.xdotool("mouseup", "3")
        wait_for(lambda: self.ticker_strip(widget) != held, timeout=3, what="the ticker to resume")
        resumed = self.text_columns(self.ticker_strip(widget))
        self.assertGreater(resumed[-1], self.text_columns(held)[-1])


if __name__ == "__main__":
    unittest.main()
