"""The real program in a real terminal: banner, main screen, keys, exit, and the
terminal given back; the too-small terminal and too many parameters."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from base import BINARY, UtilityTestCase  # noqa: E402
from term import Terminal  # noqa: E402


def shell(command):
    """Run the program under a shell that reports the terminal settings after it."""
    return ["/bin/sh", "-c", command + '; st=$?; echo; echo "STTY: $(stty -a | tr -d \'\\n\')"; '
            'echo "STATUS: $st"']


class MainMenuInATerminal(UtilityTestCase):
    def setUp(self):
        super().setUp()
        self.private_serial_line()

    def test_banner_menu_keys_and_exit(self):
        t = Terminal(shell(BINARY), cwd=self.dir)
        t.wait_for("HX715 Utility Program", row=17)
        self.assertEqual(t.find("HX715 Utility Program"), (17, 30))
        self.assertEqual(t.text(20, 15, 18), "Version :B01.05.01")
        self.assertEqual(t.text(20, 56, 11), "21.OCT.1991")
        self.assertEqual(t.text(22, 27, 25), "Press Any Key To Continue")

        t.press(" ")
        t.wait_for("Main menu", row=3)
        self.assertEqual(t.text(0, 0, 31), "VANTRELL RADIO SERVICE SOFTWARE")
        self.assertEqual(t.text(1, 0, 24), "HX715 Utility Programmer")
        # The frame in line characters.
        self.assertEqual(t.cell(4, 40).data, "\u2534")
        self.assertEqual(t.cell(4, 10).data, "\u2500")
        self.assertEqual(t.cell(21, 79).data, "\u2500")
        for row in range(4):
            self.assertEqual(t.cell(row, 40).data, "\u2502")
        self.assertEqual(t.text(22, 0, 78), "   F1      F2      F3      F4      F5      F6      F7      F8      F9      F10")
        self.assertEqual(t.text(23, 75, 4), "EXIT")
        self.assertEqual(t.text(23, 2, 4), "HELP")
        self.assertEqual(t.text(23, 17, 6), "RD/WRT")
        self.assertEqual(t.text(24, 17, 5), "CDPLG")
        self.assertEqual(t.text(8, 6, 12), "F1   -  Help")
        self.assertEqual(t.text(17, 6, 21), "F10  -  Return To DOS")
        # The default scheme is green on black.
        self.assertEqual(t.cell(8, 6).fg, "green")

        # A "Not Used" key: the error in inverse (black on green) with a bell.
        bells = t.raw.count(b"\x07")
        t.press("F2")
        t.wait_for("Invalid key", row=2)
        self.assertEqual(t.find("Invalid key"), (2, 42))
        self.assertEqual(t.cell(2, 42).bg, "green")
        self.assertGreater(t.raw.count(b"\x07"), bells)

        # Esc asks the exit question; N returns to the same menu.
        t.press("ESC")
        t.wait_for("Exit Programmer", row=0)
        self.assertEqual(t.text(1, 42, 19), " Are You Sure (Y/N)")
        t.press("n")
        self.assertNotIn("Exit Programmer", t.line(0))
        self.assertEqual(t.text(3, 0, 9), "Main menu")

        # F10, then a refused key, then Y.
        t.press("F10")
        t.wait_for("Exit Programmer", row=0)
        t.press("x")
        t.wait_for("Invalid key", row=2)
        self.assertIn("Exit Programmer", t.line(0))
        t.press("Y")
        t.wait_for("STATUS:")
        t.wait_exit()
        out = t.raw.decode("utf-8", "replace")
        self.assertIn("STATUS: 0", out)
        # The terminal is given back: cooked mode, echo on, cursor shown.
        stty = out[out.index("STTY:"):]
        self.assertIn(" icanon", stty)
        self.assertIn(" echo ", stty)
        self.assertFalse(t.screen.cursor.hidden)

    def shell_output(self, command, wait=None, **options):
        """All the shell shows of a run that ends on its own, to the status."""
        t = Terminal(shell(command), cwd=self.dir, **options)
        t.wait_for("STATUS:", timeout=wait)
        t.wait_exit()
        return t.raw.decode("utf-8", "replace")

    def test_too_small_terminal_draws_nothing(self):
        out = self.shell_output(BINARY, rows=24, cols=80)
        self.assertIn("\r\nProgrammer aborted - Incorrect screen width \r\n\r\n", out)
        self.assertIn("STATUS: 1", out)
        before = out[:out.index("STTY:")]
        self.assertNotIn("\x1b[", before)  # nothing drawn

        self.assertIn("Incorrect screen width", self.shell_output(BINARY, rows=25, cols=60))

    def test_terminal_that_cannot_show_the_screen(self):
        # An unknown or unset terminal type, or the screen sent to a file: the
        # width check fails at once instead of waiting for keys on no screen.
        runs = [(BINARY, {"TERM": "no-such-terminal"}), ("unset TERM; " + BINARY, None)]
        for command, env in runs:
            out = self.shell_output(command, wait=5, env=env)
            self.assertIn("Incorrect screen width", out, command)
            self.assertIn("STATUS: 1", out, command)
        log = self.path("screen.txt")
        self.assertIn("STATUS: 1", self.shell_output(BINARY + " > " + log, wait=5))
        with open(log, "rb") as f:
            self.assertEqual(f.read(), b"\nProgrammer aborted - Incorrect screen width \n\n")

    def test_two_arguments(self):
        out = self.shell_output(BINARY + " ONE TWO")
        self.assertIn("\r\nToo Many Parameters\r\n", out)
        self.assertIn("STATUS: 2", out)
        self.assertNotIn("\x1b[", out[:out.index("STTY:")])


if __name__ == "__main__":
    unittest.main()
