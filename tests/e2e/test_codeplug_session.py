"""A technician's session in a real terminal against the emulated radio: read
the radio, save the codeplug, load a file, program it back, all through the
keys; the files and the radio's memory are checked byte for byte."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from base import UtilityTestCase  # noqa: E402
from codeplug_keys import MENU, open_functions, program_radio, read_radio, save_as  # noqa: E402
from radio import srec_bytes, with_checksums  # noqa: E402


class CodeplugSession(UtilityTestCase):
    short_dir = True  # the save dialog's field opens on it

    def test_read_save_load_program(self):
        original = with_checksums(bytes((i * 5 + 1) & 0xFF for i in range(512)))
        self.start_radio(codeplug=original)
        t = self.at_main_menu()

        # Read the radio.
        open_functions(t)
        read_radio(t)
        self.assertEqual(t.text(2, 0, 15), "Radio Pass : 2a")

        # Save it; the field opens on the current directory.
        save_as(t, "FLEET2")
        with open(self.path("FLEET2.CPD"), "rb") as f:
            content = f.read()
        self.assertEqual(len(content), 1438)
        self.assertEqual(srec_bytes(content.decode("ascii")), original)

        # Another codeplug arrives in that file; load it (the dialog opens on
        # the last file used) and program it.
        changed = with_checksums(bytes((i * 11 + 7) & 0xFF for i in range(512)))
        self.write_codeplug("FLEET2", changed)
        t.press("F3")
        t.wait_for("Load File:", row=18)
        self.assertIn("FLEET2", t.line(19))
        t.press("ENTER")
        t.wait_for("File successfully read", row=2)
        t.press("F10")
        t.wait_for(MENU, row=3)
        program_radio(t)
        self.assertEqual(self.radio.codeplug(), changed)

        # Back to the main menu and out.
        t.press("F10")
        self.leave(t)


if __name__ == "__main__":
    unittest.main()
