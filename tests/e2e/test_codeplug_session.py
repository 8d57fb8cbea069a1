"""A technician's session in a real terminal against the emulated radio: read
the radio, save the codeplug, load a file, program it back, all through the
keys; the files and the radio's memory are checked byte for byte."""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from radio import Radio, srec_bytes, srec_file, with_checksums  # noqa: E402
from term import at_main_menu  # noqa: E402

BINARY = os.environ.get("HX715UTIL", "build/hx715util")


class CodeplugSession(unittest.TestCase):
    def setUp(self):
        # A short directory name: the dialogs' field takes only letters, digits
        # and a few marks, and at most 59 characters are typed.
        self.dir = "/tmp/hxs%d" % os.getpid()
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.original = with_checksums(bytes((i * 5 + 1) & 0xFF for i in range(512)))
        self.radio = Radio(self.dir, codeplug=self.original)

    def tearDown(self):
        self.radio.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_read_save_load_program(self):
        t = at_main_menu([BINARY], cwd=self.dir, timeout=60)

        # Read the radio.
        t.press("F3")
        t.wait_for("Utility Codeplug Functions Menu", row=3)
        t.press("F2")
        t.wait_for("Radio successfully read", row=2)
        self.assertEqual(t.text(2, 0, 15), "Radio Pass : 2a")

        # Save it; the field opens on the current directory.
        t.press("F5")
        t.wait_for("Save File:", row=18)
        t.press("\\FLEET2", "ENTER")
        t.wait_for("File successfully saved", row=2)
        saved = os.path.join(self.dir, "FLEET2.CPD")
        with open(saved, "rb") as f:
            content = f.read()
        self.assertEqual(len(content), 1438)
        self.assertEqual(srec_bytes(content.decode("ascii")), self.original)
        t.press("F10")
        t.wait_for("Utility Codeplug Functions Menu", row=3)

        # Another codeplug arrives in that file; load it (the dialog opens on
        # the last file used) and program it.
        changed = with_checksums(bytes((i * 11 + 7) & 0xFF for i in range(512)))
        with open(saved, "w", newline="") as f:
            f.write(srec_file(changed))
        t.press("F3")
        t.wait_for("Load File:", row=18)
        self.assertIn("FLEET2", t.line(19))
        t.press("ENTER")
        t.wait_for("File successfully read", row=2)
        t.press("F10")
        t.wait_for("Utility Codeplug Functions Menu", row=3)
        t.press("F4")
        t.wait_for("Please Confirm (Y/N)", row=1)
        t.press("Y")
        t.wait_for("Radio successfully programmed", row=2)
        self.assertEqual(self.radio.codeplug(), changed)

        # Back to the main menu and out.
        t.press("F10")
        t.wait_for("Main menu", row=3)
        t.press("F10")
        t.wait_for("Exit Programmer", row=0)
        t.press("Y")
        self.assertEqual(t.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
