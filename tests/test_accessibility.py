"""The real window read through AT-SPI, as a screen reader reads it.

A private session bus, the accessibility bus launcher and the registry run for each test class,
on the class's own X server. The tree is read by a small pyatspi script in a child interpreter:
pyatspi is a Debian package of the system's Python, which need not be the Python running the
tests.
"""

import json
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from harness import BACK_SWATCHES, COLOURS, FORM_SPOT, NOTICE_TITLE, ORANGE, PANEL_AT, \
    PANEL_RECTS, RECTS, TEXT_SWATCHES, ProgramDisplay, Widget, WidgetTestCase, terminate, wait_for

# The captions by what a screen reader reads: " Color" without the blank before its word.
CAPTIONS = ["Select Time", "Last Sittings", "Color", "Move", "X", "New York", "London", "Sedny",
            "Tokyo", "Open", "Close"]
TICKER = "halvora@example.com"
TOOLTIPS = {
    "Select Time": "GMT الفرق عن",
    "Last Sittings": "إعداداتك الأخيرة",
    "Color": "لون الخط والخلفية",
    "Move": "إنقر وحرك",
}
NOTICE_TEXT = "لا يمكن تشغيل أكثر من نسخة من البرنامج"
CENTRES = ["New York", "London", "Sedny", "Tokyo"]
# GMT +3, centre by centre: open, close
HOURS_AT_PLUS_3 = ["16:00", "00:00", "11:00", "19:00", "01:00", "09:00", "03:00", "11:00"]
# The zone list's entries, top to bottom
ZONES = ["GMT: 00.00"] + [f"GMT: +{n}" for n in range(1, 8)] + [f"GMT: -{n}" for n in range(1, 8)]

# Walks the tree of one process's application and prints it as JSON; with "press NAME
# [DESCRIPTION]" it runs the first action of the element of that name (and description) instead.
READER = r"""
import json, sys
import pyatspi

def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None

def describe(element, path):
    item = {"path": path, "name": element.name or "", "role": element.getRoleName(),
            "description": element.description or "",
            "states": sorted(pyatspi.stateToString(s) for s in element.getState().getStates()),
            "extents": None, "actions": []}
    try:
        box = element.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        item["extents"] = [box.x, box.y, box.width, box.height]
    except NotImplementedError:
        pass
    try:
        action = element.queryAction()
        item["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    item["labelled_by"] = [relation.getTarget(i).name for relation in element.getRelationSet()
                           if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                           for i in range(relation.getNTargets())]
    return item

def walk(element, path, out):
    try:
        out.append(describe(element, path))
        children = list(element)
    except Exception:
        return
    for index, child in enumerate(children):
        if child is not None:
            walk(child, path + [index], out)

app = application(int(sys.argv[1]))
if app is None:
    print("null")
    sys.exit(0)
if len(sys.argv) > 3 and sys.argv[2] == "press":
    found = []
    def find(element):
        for child in element:
            if child is None:
                continue
            if child.name == sys.argv[3] and (len(sys.argv) < 5 or
                                              child.description == sys.argv[4]):
                found.append(child)
            find(child)
    find(app)
    if not found:
        print(json.dumps({"pressed": False, "why": "no such element"}))
        sys.exit(0)
    try:
        action = found[0].queryAction()
    except NotImplementedError:
        print(json.dumps({"pressed": False, "why": "no action interface"}))
        sys.exit(0)
    if action.nActions == 0:
        print(json.dumps({"pressed": False, "why": "no actions"}))
        sys.exit(0)
    name = action.getName(0)
    try:
        pressed = bool(action.doAction(0))
    except Exception as error:  # a press that ends the program may get no answer
        print(json.dumps({"pressed": None, "action": name, "why": str(error)}))
        sys.exit(0)
    print(json.dumps({"pressed": pressed, "action": name}))
    sys.exit(0)
out = []
walk(app, [], out)
print(json.dumps(out))
"""

LAUNCHER_PLACES = ["/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher",
                   "/usr/lib/at-spi2/at-spi-bus-launcher"]
REGISTRY_PLACES = ["/usr/libexec/at-spi2-registryd", "/usr/lib/at-spi2-core/at-spi2-registryd",
                   "/usr/lib/at-spi2/at-spi2-registryd"]

# Service activation would start launchers and registries behind the test's back, which it could
# then not stop; this bus activates nothing and the test starts each service itself.
SESSION_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={root}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def pyatspi_interpreter():
    """The first Python that can import pyatspi: this one, the one on PATH, or the system's."""
    candidates = [sys.executable, shutil.which("python3"), "/usr/bin/python3"]
    seen = set()
    for candidate in candidates:
        if not candidate or candidate in seen or not Path(candidate).exists():
            continue
        seen.add(candidate)
        result = subprocess.run([candidate, "-c", "import pyatspi"], capture_output=True,
                                timeout=30)
        if result.returncode == 0:
            return candidate
    return None


def first_existing(places, what):
    for place in places:
        if Path(place).exists():
            return place
    raise RuntimeError(f"{what} is not installed (Debian: at-spi2-core); looked in {places}")


def children_of(pid):
    found = []
    for task in Path(f"/proc/{pid}/task").glob("*"):
        try:
            found += [int(p) for p in (task / "children").read_text().split()]
        except OSError:
            pass
    return found


def running(pid):
    try:
        status = Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return False
    return "\nState:\tZ" not in status


class AccessibilityBus:
    """A session bus with the accessibility bus and its registry, as a desktop session has."""

    def __init__(self, display):
        self.root = Path(tempfile.mkdtemp(prefix="halvora-a11y-"))
        self.session = self.launcher = self.registry = None
        self.a11y_daemons = []
        try:
            self._start(display)
        except BaseException:
            self.stop()
            raise

    def _start(self, display):
        runtime = self.root / "runtime"
        runtime.mkdir(mode=0o700)
        config = self.root / "session.conf"
        config.write_text(SESSION_CONFIG.format(root=self.root))
        read_end, write_end = os.pipe()
        self.session = subprocess.Popen(
            ["dbus-daemon", f"--config-file={config}", "--nofork", f"--print-address={write_end}"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.address = pipe.readline().strip()
        if not self.address:
            raise RuntimeError("the session bus did not start")
        # The launcher puts the accessibility bus's socket in the runtime folder: a private one
        # keeps it out of the user's own.
        self.env = display.env(DBUS_SESSION_BUS_ADDRESS=self.address, XDG_RUNTIME_DIR=str(runtime))
        self.env.pop("AT_SPI_BUS_ADDRESS", None)
        self.launcher = subprocess.Popen(
            [first_existing(LAUNCHER_PLACES, "at-spi-bus-launcher"), "--launch-immediately",
             "--a11y=1"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self._owned("org.a11y.Bus", "--session"), what="the accessibility bus")
        reply = self._send("--session", "--dest=org.a11y.Bus", "/org/a11y/bus",
                           "org.a11y.Bus.GetAddress")
        self.a11y_address = reply.strip()
        if not self.a11y_address.startswith("unix:"):
            raise RuntimeError(f"no accessibility bus address: {reply!r}")
        self.a11y_daemons = children_of(self.launcher.pid)
        self.registry = subprocess.Popen(
            [first_existing(REGISTRY_PLACES, "at-spi2-registryd")], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self._owned("org.a11y.atspi.Registry", f"--bus={self.a11y_address}"),
                 what="the accessibility registry")

    def _send(self, bus, *message):
        result = subprocess.run(["dbus-send", bus, "--print-reply=literal", *message],
                                env=self.env, capture_output=True, text=True, timeout=20)
        return result.stdout if result.returncode == 0 else ""

    def _owned(self, name, bus):
        return "true" in self._send(bus, "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus.NameHasOwner", f"string:{name}")

    def program_env(self):
        """What the program needs to be seen: the session bus, and accessibility forced on."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def stop(self):
        terminate(self.registry)
        # the launcher ends its bus when it ends; the bus is stopped first all the same, so
        # that the launcher can collect it
        for pid in self.a11y_daemons:
            if running(pid):
                os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 5
        while any(running(pid) for pid in self.a11y_daemons) and time.monotonic() < deadline:
            time.sleep(0.05)
        terminate(self.launcher)
        terminate(self.session)
        shutil.rmtree(self.root, ignore_errors=True)


class Reader:
    """Reads one process's accessible tree through the registry."""

    def __init__(self, interpreter, bus, pid):
        self.interpreter = interpreter
        self.env = dict(bus.env, PYTHONDONTWRITEBYTECODE="1")
        self.pid = pid

    def _run(self, *args):
        result = subprocess.run([self.interpreter, "-c", READER, str(self.pid), *args],
                                env=self.env, capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise AssertionError(f"the reader failed: {result.stderr[-2000:]}")
        return json.loads(result.stdout.strip().splitlines()[-1])

    def tree(self):
        return self._run() or []

    def press(self, name, description=None):
        return self._run("press", name, *([description] if description is not None else []))

    def wait_tree(self, predicate, what, timeout=15):
        """Reads the tree until predicate(tree) holds, and returns that tree."""
        return wait_for(lambda: (lambda t: t if t and predicate(t) else None)(self.tree()),
                        timeout=timeout, interval=0.2, what=what)


# What a screen reader is told beyond what the captions show: (role, name, description).
TOLD = [
    ("frame", "Halvora", ""),  # the window, by the program's name: its title is "Form1"
    ("combo box", "Time zone", ""),  # not by the entry it holds
    ("push button", "X", "Quit Halvora"),
    ("push button", "X", "Close the colour panel"),
    ("push button", "Move", "Move the widget: drag it, or press the arrow keys here (Shift for "
     "bigger steps)\nإنقر وحرك"),
]


def session_hours(tree):
    """The hours the session fields read, centre by centre, open then close: each field is read
    as "Tokyo close 11:00", or "Tokyo close empty" with no hour in it."""
    hours = {}
    for item in tree:
        found = re.fullmatch(r"(.+) (open|close) (\d\d:\d\d|empty)", item["name"])
        if found and item["role"] == "label":
            hours[found.group(1), found.group(2)] = found.group(3)
    return [hours.get((centre, row)) for centre in CENTRES for row in ("open", "close")]


def focused(tree):
    """What has the keyboard focus, by name and the last line of its description (the tooltip,
    where it has one): in an open drop-down its entry."""
    return [(item["name"], item["description"].split("\n")[-1]) for item in tree
            if "focused" in item["states"] and item["role"] not in ("list", "frame")]


def panel_shown(tree):
    return any(showing(item) for item in tree if item["role"] == "panel")


def checked(tree):
    """The squares of the colour panel that are checked, by name."""
    return sorted(item["name"] for item in tree
                  if item["role"] == "radio button" and "checked" in item["states"])


def named(tree, name):
    return [item for item in tree if item["name"] == name]


def showing(item):
    return "showing" in item["states"] and "visible" in item["states"]


class ScreenReaderTestCase(WidgetTestCase):
    """The widget on a display of the class's own, with the accessibility bus beside it."""

    @classmethod
    def setUpClass(cls):
        cls.interpreter = pyatspi_interpreter()
        if not cls.interpreter:
            raise unittest.SkipTest(
                "pyatspi cannot be imported by this Python, the python3 on PATH or /usr/bin/python3"
                " (Debian: apt-get install python3-pyatspi at-spi2-core dbus)")
        super().setUpClass()
        try:
            cls.bus = AccessibilityBus(cls.display)
        except BaseException:
            cls.display.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.bus.stop()
        super().tearDownClass()

    def start(self, home=None):
        widget = Widget(ProgramDisplay(self.display, **self.bus.program_env()), home or self.home)
        self.widgets.append(widget)
        return widget

    def start_read(self):
        """Starts the widget and waits until the registry shows its window."""
        widget = self.start()
        widget.window()
        reader = Reader(self.interpreter, self.bus, widget.pid)
        tree = reader.wait_tree(lambda t: named(t, "Select Time"),
                                what="the widget in the accessibility registry", timeout=20)
        return widget, reader, tree

    def open_panel(self, widget, reader):
        widget.click("Label6")
        return reader.wait_tree(panel_shown, what="the colour panel to show")


class Accessibility(ScreenReaderTestCase):
    def test_every_caption_is_read_by_its_text(self):
        _, _, tree = self.start_read()
        for caption in CAPTIONS:
            with self.subTest(caption=caption):
                # the panel's own X is there too, hidden until the panel opens
                found = [item for item in named(tree, caption) if showing(item)]
                self.assertEqual(len(found), 1, f"{caption!r}: {named(tree, caption)}")
        tickers = [item for item in tree if item["name"].strip() == TICKER and showing(item)]
        self.assertEqual(len(tickers), 1, "the ticker's address is not read")

    def test_tooltips_are_read_after_an_english_description(self):
        _, _, tree = self.start_read()
        for caption, tooltip in TOOLTIPS.items():
            with self.subTest(caption=caption):
                # the English voice reads first what the caption does, then the tooltip's words
                english, arabic = named(tree, caption)[0]["description"].split("\n")
                self.assertEqual(arabic, tooltip)
                self.assertRegex(english, r"^[A-Z][ -~]{20,}$")

    def test_what_the_captions_do_not_say_is_told(self):
        widget, reader, closed = self.start_read()
        opened = self.open_panel(widget, reader)
        # the window's own, and the panel's once it is open
        told = {(item["role"], item["name"], item["description"])
                for tree in (closed, opened) for item in tree}
        for role, name, description in TOLD:
            with self.subTest(name=name, description=description):
                self.assertIn((role, name, description), told)

    def test_what_the_open_panel_covers_is_not_read(self):
        widget, reader, closed = self.start_read()
        # the close row, half under the panel, is still seen and read
        covered = ["Color", "Move", "X", "Sedny", "Tokyo", "Sedny open empty",
                   "Tokyo open empty"]
        shown = lambda tree: {item["name"] for item in tree if showing(item) and
                              item["role"] not in ("panel", "frame")}
        self.assertLessEqual(set(covered), shown(closed))
        opened = self.open_panel(widget, reader)
        # the panel's own "X" is read, the window's beneath it is not
        self.assertEqual([item["description"] for item in opened if item["name"] == "X" and
                          showing(item)], ["Close the colour panel"])
        self.assertEqual(set(covered) & shown(opened) - {"X"}, set())
        # what it leaves uncovered is read as before
        self.assertLessEqual({"Select Time", "Last Sittings", "New York", "London"}, shown(opened))
        self.assertTrue(reader.press("X", "Close the colour panel").get("pressed"))
        reader.wait_tree(lambda t: set(covered) <= shown(t), what="the covered elements back")

    def test_each_session_field_says_whose_hour_it_is_and_an_empty_one_is_empty(self):
        widget, reader, tree = self.start_read()
        # at start each field is empty, and read so, not as its centre's caption
        self.assertEqual(session_hours(tree), ["empty"] * 8)
        for centre in CENTRES:
            for row in ("Open", "Close"):
                with self.subTest(centre=centre, row=row):
                    found = named(tree, f"{centre} {row.lower()} empty")
                    self.assertEqual(len(found), 1, found)
                    field = found[0]
                    self.assertEqual(field["role"], "label")
                    # and it is the field that the eye reads so: under its centre, on its row
                    x, _, width, _ = named(tree, centre)[0]["extents"]
                    self.assertEqual(field["extents"][1], named(tree, row)[0]["extents"][1])
                    self.assertLess(x, field["extents"][0])
                    self.assertLess(field["extents"][0] + field["extents"][2], x + width)
        # a zone applied: each hour with its centre and its row
        for name in ("Select Time", "GMT: +3", "Select Time"):
            self.assertTrue(reader.press(name).get("pressed"), name)
        tree = reader.wait_tree(lambda t: session_hours(t) == HOURS_AT_PLUS_3,
                                what="the GMT +3 hours")
        self.assertEqual(len(named(tree, "Tokyo close 11:00")), 1)
        self.assertEqual(len(named(tree, "New York open 16:00")), 1)
        # the placeholder of a press with no zone chosen is no hour either
        widget.kill()
        again, reader, _ = self.start_read()
        self.assertTrue(reader.press("Select Time").get("pressed"))
        reader.wait_tree(lambda t: session_hours(t) == ["empty"] * 8 and
                         any(showing(item) for item in named(t, "Time zone")),
                         what="the list shown, the fields read as empty")

    def test_nothing_hidden_is_reported_as_showing(self):
        widget, reader, tree = self.start_read()
        # the fields that hold the state are not there at all
        self.assertEqual([item for item in tree if item["role"] == "text"], [])

        def hidden_but_showing(tree):
            by_path = {tuple(item["path"]): item for item in tree}
            return [item["name"] for item in tree if showing(item) and any(
                not showing(by_path[tuple(item["path"][:n])])
                for n in range(1, len(item["path"])) if tuple(item["path"][:n]) in by_path)]

        entries = lambda tree: [item for item in tree if item["role"] == "list item"]
        self.assertEqual(len(entries(tree)), 15)
        self.assertEqual(hidden_but_showing(tree), [])
        # the list shown and its drop-down open by a screen reader: its entries show, until it
        # closes again
        self.assertTrue(reader.press("Select Time").get("pressed"))
        reader.wait_tree(lambda t: all(showing(item) for item in entries(t)),
                         what="the entries of the open drop-down to show")
        self.assertTrue(reader.press("GMT: +3").get("pressed"))
        tree = reader.wait_tree(lambda t: not any(showing(item) for item in entries(t)),
                                what="the entries to hide with the drop-down")
        self.assertEqual(hidden_but_showing(tree), [])

    def test_a_zone_is_chosen_through_the_screen_reader_alone(self):
        widget, reader, _ = self.start_read()
        for name in ("Select Time", "GMT: +3", "Select Time"):
            result = reader.press(name)
            self.assertTrue(result.get("pressed"), f"{name!r} could not be pressed: {result}")
        tree = reader.wait_tree(lambda t: session_hours(t) == HOURS_AT_PLUS_3,
                                what="the GMT +3 hours")
        self.assertIn(b"SaveInText3=11", self.home.read_store() or b"")
        self.assertEqual([item["name"] for item in tree if item["role"] == "notification"],
                         ["GMT: +3 applied"])
        self.assertFalse(any(showing(item) for item in named(tree, "Time zone")))

    def test_what_happened_is_announced(self):
        # the restore says what it brought back
        for stored, said in (("[Settings]\nSaveInText3=11\n", "Last settings restored: GMT: +3"),
                             ("[Settings]\nSaveInText1=3\nSaveInText2=5\nSaveInText3=11\n",
                              "Last settings restored: GMT: +3, back colour orange, text colour "
                              "green"),
                             ("[Settings]\nSaveInText1=7\nSaveInText3=99\n",
                              "Last settings restored: back colour blue"),
                             ("", "No last settings to restore")):
            with self.subTest(said=said):
                self.home.write_store(stored)
                widget, reader, _ = self.start_read()
                self.assertTrue(reader.press("Last Sittings").get("pressed"))
                reader.wait_tree(lambda t: any(item["role"] == "notification" and
                                               item["name"] == said and showing(item)
                                               for item in t), what=f"{said!r} announced")
                widget.kill()

    def test_the_two_x_are_told_apart_and_each_does_its_own(self):
        widget, reader, _ = self.start_read()
        widget.click_at(*FORM_SPOT)  # the window has the keyboard, as a screen reader's user's has
        reader.wait_tree(lambda t: focused(t) == [("Select Time", TOOLTIPS["Select Time"])],
                         what="the window to have the keyboard")
        self.assertTrue(reader.press("Color").get("pressed"))
        # a press by a screen reader takes the focus into the panel, which it learns as shown
        reader.wait_tree(lambda t: focused(t) == [("Back colour: red", "")],
                         what="the focus on the panel's first square")
        self.assertTrue(reader.press("X", "Close the colour panel").get("pressed"))
        reader.wait_tree(lambda t: not panel_shown(t), what="the panel to close")
        self.assertTrue(widget.alive(), "closing the panel ended the program")
        reader.press("X", "Quit Halvora")  # whose answer may not come: the program ends
        self.assertEqual(widget.wait(10), 0)

    def test_the_panel_clicked_open_takes_the_focus_while_a_reader_listens(self):
        # as a screen reader's review mode clicks: with the pointer, not by the element's action
        widget, reader, _ = self.start_read()
        widget.click_at(*FORM_SPOT)
        self.open_panel(widget, reader)
        reader.wait_tree(lambda t: focused(t) == [("Back colour: red", "")],
                         what="the focus on the panel's first square")

    def test_session_hours_are_read_once_a_zone_is_applied(self):
        widget, reader, _ = self.start_read()
        widget.choose_zone(3)  # GMT: +3
        widget.click("Label17")

        def hours(tree):
            # read as one reads the table: centre by centre, the cell of the Open row and then
            # that of the Close row under the centre's heading
            if not all(named(tree, caption) for caption in ["Open", "Close"] + CENTRES):
                return None
            rows = {row: named(tree, row)[0]["extents"] for row in ("Open", "Close")}
            columns = [named(tree, c)[0]["extents"] for c in CENTRES]
            found = []
            for centre_box in columns:
                for row in ("Open", "Close"):
                    cells = [item for item in tree if item["extents"] and item["role"] == "label"
                             and item["extents"][1] == rows[row][1] and showing(item)
                             and item["extents"][0] < centre_box[0] + centre_box[2]
                             and item["extents"][0] + item["extents"][2] > centre_box[0]]
                    found.append(cells[0]["name"].split(" ")[-1] if len(cells) == 1 else cells)
            return found

        try:
            reader.wait_tree(lambda t: hours(t) == HOURS_AT_PLUS_3,
                             what="the GMT +3 hours to be read", timeout=10)
        except AssertionError:
            self.assertEqual(hours(reader.tree()), HOURS_AT_PLUS_3)
            raise

    def test_clock_is_read_as_the_time(self):
        widget, reader, _ = self.start_read()
        x0, y0, _, _ = widget.geometry()
        x, y, _, _ = RECTS["Label31"]

        def clock(tree):
            return next((item["name"] for item in tree if item["extents"] is not None
                         and item["extents"][:2] == [x0 + x, y0 + y]
                         and re.fullmatch(r"\d\d:\d\d:\d\d", item["name"])), None)

        tree = reader.wait_tree(clock, what="the clock's time")
        first = clock(tree)
        self.assertEqual([item["description"] for item in tree if item["name"] == first],
                         ["Clock"])
        # it ticks, and the new time is what is read
        reader.wait_tree(lambda t: clock(t) not in (None, first), what="the clock to advance")

    def test_swatches_are_named_by_their_colour(self):
        widget, reader, _ = self.start_read()
        tree = self.open_panel(widget, reader)
        x0, y0, _, _ = widget.geometry()
        for kind, elements in (("Back", BACK_SWATCHES), ("Text", TEXT_SWATCHES)):
            for colour, element in zip(COLOURS, elements):
                name = f"{kind} colour: {colour}"
                with self.subTest(swatch=name):
                    found = named(tree, name)
                    self.assertEqual(len(found), 1, found)
                    x, y, w, h = PANEL_RECTS[element]
                    # the name sits on the square of that colour
                    self.assertEqual(found[0]["extents"],
                                     [x0 + PANEL_AT[0] + x, y0 + PANEL_AT[1] + y, w, h])
                    self.assertTrue(showing(found[0]), found[0])

    def test_swatches_are_radio_buttons_and_those_in_use_are_checked(self):
        self.home.write_store("[Settings]\nSaveInText1=3\nSaveInText2=5\n")
        widget, reader, _ = self.start_read()
        tree = self.open_panel(widget, reader)
        for kind in ("Back", "Text"):
            for colour in COLOURS:
                name = f"{kind} colour: {colour}"
                with self.subTest(swatch=name):
                    self.assertEqual(named(tree, name)[0]["role"], "radio button")
        # the design colours are none of the squares'
        self.assertEqual(checked(tree), [])
        self.assertTrue(reader.press("Last Sittings").get("pressed"))
        reader.wait_tree(lambda t: checked(t) == ["Back colour: orange", "Text colour: green"],
                         what="the restored colours checked")
        # one of each row: a choice moves the check within its own row only
        self.assertTrue(reader.press("Back colour: blue").get("pressed"))
        reader.wait_tree(lambda t: checked(t) == ["Back colour: blue", "Text colour: green"],
                         what="blue checked in place of orange")
        self.assertTrue(reader.press("Text colour: yellow").get("pressed"))
        reader.wait_tree(lambda t: checked(t) == ["Back colour: blue", "Text colour: yellow"],
                         what="yellow checked in place of green")

    def test_the_zone_in_use_is_read_with_select_time(self):
        self.home.write_store("[Settings]\nSaveInText3=11\n")
        widget, reader, tree = self.start_read()
        in_use = lambda t: named(t, "Select Time")[0]["description"].split(". ")[0]
        self.assertEqual(in_use(tree), "No time zone in use")
        # restored, and then applied: each time without a press of "Select Time" to look
        self.assertTrue(reader.press("Last Sittings").get("pressed"))
        reader.wait_tree(lambda t: in_use(t) == "GMT: +3 in use", what="the restored zone")
        for name in ("Select Time", "GMT: -5"):
            self.assertTrue(reader.press(name).get("pressed"), name)
        # chosen, and told as not applied yet (the press to look put none in use)
        reader.wait_tree(lambda t: named(t, "Select Time")[0]["description"].startswith(
            "No time zone in use. GMT: -5 chosen, applied at the next press. "),
            what="the zone chosen")
        self.assertTrue(reader.press("Select Time").get("pressed"))
        tree = reader.wait_tree(lambda t: in_use(t) == "GMT: -5 in use", what="the applied zone")
        # the description goes on to say what the caption does, and ends with its tooltip
        self.assertTrue(named(tree, "Select Time")[0]["description"].endswith(
            "\n" + TOOLTIPS["Select Time"]))

    def test_started_in_the_background_the_list_opens_on_the_saved_zone(self):
        # Enter on the entry it opens on must apply what the saved zone was, not the top entry
        self.home.write_store("[Settings]\nSaveInText3=11\n")
        widget, reader, _ = self.start_read()
        self.assertTrue(reader.press("Select Time").get("pressed"))
        entries = lambda t: [item for item in t if item["role"] == "list item"]
        tree = reader.wait_tree(lambda t: all(showing(item) for item in entries(t)),
                                what="the open drop-down")
        self.assertEqual(focused(tree), [("GMT: +3", "")])
        # and it is no choice yet: nothing is chosen until Enter
        self.assertEqual([item["name"] for item in entries(tree)
                          if "selected" in item["states"]], [])

    def test_a_swatch_can_be_pressed_by_a_screen_reader(self):
        widget, reader, _ = self.start_read()
        self.open_panel(widget, reader)
        self.assertNotEqual(widget.pixel(*FORM_SPOT), ORANGE)
        result = reader.press("Back colour: orange")
        self.assertTrue(result.get("pressed"), f"the swatch could not be pressed: {result}")
        wait_for(lambda: widget.pixel(*FORM_SPOT) == ORANGE, timeout=5, what="an orange window")
        self.assertIn(b"SaveInText1=3", self.home.read_store() or b"")

    def test_notice_of_a_second_copy_is_read(self):
        first = self.start()
        first.window()
        second = self.start()
        wait_for(lambda: second.windows(NOTICE_TITLE), what="the notice")
        tree = Reader(self.interpreter, self.bus, second.pid).wait_tree(
            lambda t: any(showing(item) for item in named(t, NOTICE_TITLE)),
            what="the notice in the accessibility registry")
        self.assertEqual([item["role"] for item in named(tree, NOTICE_TITLE)], ["alert"])
        self.assertTrue([item for item in named(tree, NOTICE_TEXT) if showing(item)],
                        "the notice's text is not read")
        self.assertTrue([item for item in named(tree, "OK")
                         if item["role"] == "push button" and showing(item)])

    def test_captions_that_are_clicked_are_push_buttons(self):
        widget, reader, closed = self.start_read()
        opened = self.open_panel(widget, reader)
        for caption in ("Select Time", "Last Sittings", "Color", "X"):
            with self.subTest(caption=caption):
                roles = [item["role"] for tree in (closed, opened) for item in named(tree, caption)
                         if item["role"] != "panel"]
                self.assertTrue(roles)
                self.assertEqual(set(roles), {"push button"}, caption)

    # ---- The ticker's element stands where the ticker is ----

    def test_ticker_element_leaves_the_window_at_the_wrap(self):
        """After the wrap the ticker spends 276 steps (4.4 s) wholly left of the window, with
        nothing of it drawn: a screen reader must be told so, not that it still stands at the
        right edge where it was last drawn."""
        widget, reader, _ = self.start_read()
        x0 = widget.geometry()[0]

        def ticker(tree):
            found = [item for item in tree if item["name"].strip() == TICKER and item["extents"]]
            return found[0]["extents"] if len(found) == 1 else None

        # 570 steps of 16 ms from the start to the wrap
        box = ticker(reader.wait_tree(
            lambda t: (lambda b: b and b[0] + b[2] <= x0)(ticker(t)), timeout=40,
            what="the ticker's element wholly left of the window after the wrap"))
        # On a busy machine the tree may be read a step or two after the wrap's own (-8520
        # twips, 568 px left of the window); any of those steps is right, the edge is not.
        after_wrap = {math.floor((-8520 + 20 * step) / 15 + 0.5) for step in range(277)}
        self.assertIn(box[0] - x0, after_wrap,
                      f"the ticker's element at {box}; the window at {x0}")
    # ---- end ----


if __name__ == "__main__":
    unittest.main()
