"""Help in the real program in a real terminal: F1 from the main menu, a text,
paging, back to the help menu and to the main menu as it was; and an installed
program that finds its texts from any directory."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ.get("HX_SOURCE_DIR", "."), "tests", "e2e"))
from base import UtilityTestCase  # noqa: E402

SOURCE = os.environ.get("HX_SOURCE_DIR", ".")
BUILD = os.environ.get("HX_BUILD_DIR", "build")
CMAKE = os.environ.get("HX_CMAKE", "cmake")


def first_lines(topic, count=17):
    with open(os.path.join(SOURCE, "help", "K7QUT%03d.HLP" % topic), "rb") as f:
        return [line.rstrip(b"\r\n").decode("ascii") for line in f.readlines()[:count]]


class HelpInATerminal(UtilityTestCase):
    def setUp(self):
        # The test's own directory has no help texts: they must come from the
        # program's own help directory.
        super().setUp()
        self.private_serial_line()

    def test_text_paging_and_back(self):
        t = self.at_main_menu()
        main_screen = t.dump()

        t.press("F1")
        t.wait_for("Help for Main Menu", row=3)
        self.assertEqual(t.text(0, 42, 21), "Press function key to")
        self.assertEqual(t.text(1, 42, 25), "select required Help text")
        self.assertEqual(t.text(10, 6, 32), "F3   -  Read/Write Codeplug Data")
        help_menu = t.dump()

        t.press("F2")
        t.wait_for("Invalid key", row=2)

        t.press("F3")
        t.wait_for("Help Text", row=3)
        lines = first_lines(13)
        self.assertEqual(t.text(3, 26, 13), "Page  1 of 5 ")
        self.assertEqual(t.text(0, 42, 36), "Use PgUp & PgDn to page through text")
        self.assertEqual(t.line(5).rstrip(), lines[0])
        t.press("PGDN")
        t.wait_for("Page  2 of 5", row=3)
        self.assertEqual(t.line(5).rstrip(), lines[16])
        t.press("PGUP", "PGUP")
        t.wait_for("Page  5 of 5", row=3)

        t.press("F10")
        t.wait_for("Help for Main Menu", row=3)
        self.assertEqual(t.dump(), help_menu.replace("Invalid key", "           "))
        t.press("F10")
        t.wait_for("Main menu", row=3)
        self.assertEqual(t.dump(), main_screen)
        self.leave(t)

    def test_installed_program_finds_its_texts(self):
        prefix = self.path("prefix")
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        for topic in (13, 400, 800):
            self.assertTrue(os.path.isfile(os.path.join(
                prefix, "share", "hx715util", "help", "K7QUT%03d.HLP" % topic)))
        self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "man", "man1",
                                                    "hx715util.1")))

        t = self.at_main_menu(binary=os.path.join(prefix, "bin", "hx715util"))
        t.press("F1")
        t.wait_for("Help for Main Menu", row=3)
        t.press("F4")
        t.wait_for("Help Text", row=3)
        self.assertEqual(t.line(5).rstrip(), first_lines(14)[0])
        t.press("F10", "F10")
        t.wait_for("Main menu", row=3)
        self.leave(t)


if __name__ == "__main__":
    unittest.main()
