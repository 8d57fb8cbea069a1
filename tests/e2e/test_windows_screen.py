"""The Windows program's screen: hx715util.exe under Wine in an 80x25 tmux
pane, its COM3 linked to the emulated radio (COM1 and COM2 of the suite's
prefix are the unattended runs'). The banner, the main menu in
its line characters, every function key of the main menu opening its screen
(the codeplug read from the radio and shown in the editor), the help texts,
and the way out, with the console given back."""

import os
import sys
import unittest

# The emulated radio is the Linux build's.
if "HX_LINUX_BUILD" in os.environ:
    os.environ.setdefault("HX715_RADIO", os.path.join(os.environ["HX_LINUX_BUILD"], "hx715-radio"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine  # noqa: E402
from base import UtilityTestCase  # noqa: E402
from codeplug_keys import MENU, open_functions, read_radio  # noqa: E402
from radio import with_checksums  # noqa: E402
from tmux_term import TmuxTerminal  # noqa: E402


def grid_row(offset, data):
    """A grid line as the codeplug editor draws it: the label, then the cells."""
    return "%04X    " % offset + "  ".join("%02X" % b for b in data)


PORT = 3


def on_port(directory):
    """The configuration that names the test's COM port."""
    with open(os.path.join(directory, "K7Q_UTIL.CFG"), "w") as cfg:
        cfg.write("serial_device COM%d\n" % PORT)


def windows_screen(test, exe=None, cwd=None, timeout=60):
    """The Windows program (a Unix path or a Windows one) in an 80x25 pane,
    in the test's directory."""
    prefix = wine.prefix()
    t = TmuxTerminal([wine.WINE, exe or os.path.abspath(wine.EXE)], cwd=cwd or test.dir,
                     env=wine.wine_settings(prefix), timeout=timeout)
    test.addCleanup(t.close)
    return t


def help_text_shown(test, t):
    """From the main menu: F1, F3 and its help text (read from the help
    texts' files), paged, then back to the main menu."""
    t.press("F1")
    t.wait_for("Help for Main Menu", row=3)
    t.press("F3")
    t.wait_for("READ/WRITE CODEPLUG DATA", row=5)
    test.assertEqual(t.text(3, 0, 9), "Help Text")
    test.assertIn("Page  1 of ", t.line(3))
    t.press("PGDN")
    t.wait_for("Page  2 of ", row=3)
    t.press("F10")
    t.wait_for("Help for Main Menu", row=3)
    t.press("F10")
    t.wait_for("Main menu", row=3)


class WindowsScreen(UtilityTestCase):
    def test_banner_every_screen_help_and_exit(self):
        original = with_checksums(bytes((i * 7 + 3) & 0xFF for i in range(512)))
        self.start_radio(codeplug=original)
        wine.link_port(wine.prefix(), PORT, self.radio.link)
        self.addCleanup(wine.unlink_port, wine.prefix(), PORT)
        on_port(self.dir)
        t = windows_screen(self)

        t.wait_for("HX715 Utility Program", row=17)
        self.assertEqual(t.find("HX715 Utility Program"), (17, 30))
        self.assertEqual(t.text(22, 27, 25), "Press Any Key To Continue")
        t.press(" ")
        t.wait_for("Main menu", row=3)
        self.assertEqual(t.text(0, 0, 31), "VANTRELL RADIO SERVICE SOFTWARE")
        # The frame: code page 437's line characters as their Unicode equals.
        self.assertEqual(t.text(4, 10, 1), "\u2500")
        self.assertEqual(t.text(4, 40, 1), "\u2534")
        self.assertEqual(t.text(0, 40, 1), "\u2502")
        self.assertEqual(t.text(22, 0, 78), "   F1      F2      F3      F4      F5      F6      F7"
                                            "      F8      F9      F10")
        self.assertEqual(t.text(17, 6, 21), "F10  -  Return To DOS")
        self.assertFalse(t.cursor()[0], "the menu hides the cursor")

        # A "Not Used" key.
        t.press("F2")
        t.wait_for("Invalid key", row=2)
        self.assertEqual(t.find("Invalid key"), (2, 42))

        # F3: read the radio; F4: its codeplug in the editor.
        open_functions(t)
        read_radio(t)
        self.assertEqual(t.text(2, 0, 15), "Radio Pass : 2a")
        t.press("F10")
        t.wait_for("Main menu", row=3)
        t.press("F4")
        t.wait_for("Edit Radio Codeplug", row=3)
        self.assertEqual(t.text(8, 2, 70), grid_row(0, original[0:16]))
        self.assertEqual(t.text(19, 2, 70), grid_row(0xB0, original[0xB0:0xC0]))
        t.press("F10")
        t.wait_for("Main menu", row=3)

        # The other function keys, each to its screen and back.
        for key, title in (("F5", "Front Cover Simulator"), ("F6", "Keypad Simulator"),
                           ("F7", "STX Bus Monitor"), ("F8", "STX Bus Editor")):
            t.press(key)
            t.wait_for(title, row=3)
            t.press("F10")
            t.wait_for("Main menu", row=3)

        # F1: the help menu and a help text.
        help_text_shown(self, t)

        # F10 and Y: out, with the console given back and the cursor shown.
        t.press("F10")
        t.wait_for("Exit Programmer", row=0)
        t.press("Y")
        self.assertEqual(t.wait_exit(), 0, t.dump())
        self.assertTrue(t.cursor()[0], t.dump())
        self.assertNotIn("Main menu", t.dump())

    def test_console_too_small_draws_nothing(self):
        # A pane of 80x24 or 60x25: the console cannot be made 80x25 there.
        for rows, cols in ((24, 80), (25, 60)):
            t = TmuxTerminal([wine.WINE, os.path.abspath(wine.EXE)], rows=rows, cols=cols,
                             cwd=self.dir, env=wine.wine_settings(wine.prefix()), timeout=60)
            self.addCleanup(t.close)
            self.assertEqual(t.wait_exit(), 1, t.dump())
            self.assertIn("Programmer aborted - Incorrect screen width", t.dump())
            self.assertNotIn("\u2500", t.dump())  # no frame was drawn
            t.close()


if __name__ == "__main__":
    unittest.main()
