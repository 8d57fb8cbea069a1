"""The two editors in a real terminal against the emulated radio: bytes
changed in the Codeplug Editor reach the saved file and the radio's memory,
and the bus editor reads 16 bytes of the radio's memory by hand."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from base import UtilityTestCase  # noqa: E402
from codeplug_keys import open_functions, program_radio, read_radio, save_as  # noqa: E402
from radio import srec_bytes, with_checksums  # noqa: E402


def grid_row(offset, data):
    """A grid line as the editor draws it: the label, then the cells."""
    return "%04X    " % offset + "  ".join("%02X" % b for b in data)


class Editors(UtilityTestCase):
    short_dir = True  # the save dialog's field opens on it

    def setUp(self):
        super().setUp()
        self.original = with_checksums(bytes((i * 3 + 2) & 0xFF for i in range(512)))
        self.start_radio(codeplug=self.original)
        self.t = self.at_main_menu()

    def test_edit_save_and_program(self):
        t = self.t
        open_functions(t)
        read_radio(t)
        t.press("F10")
        t.wait_for("Main menu", row=3)

        t.press("F4")
        t.wait_for("Edit Radio Codeplug", row=3)
        self.assertEqual(t.text(8, 2, 70), grid_row(0, self.original[0:16]))
        self.assertEqual(t.text(19, 2, 4), "00B0")
        # Row 0050, cells 00 and 01.
        t.press(*["DOWN"] * 5)
        t.press("A5", "ENTER", "5a", "ENTER")
        self.assertEqual(t.text(13, 10, 6), "A5  5A")
        # Scroll one line down and back up: the rows stay in order.
        t.press(*["DOWN"] * 7)
        t.wait_for("00C0", row=19)
        self.assertEqual(t.text(8, 2, 4), "0010")
        t.press("PGUP")
        t.wait_for("0000", row=8)
        self.assertEqual(t.text(13, 2, 14), "0050    A5  5A")
        t.press("F10")
        t.wait_for("Main menu", row=3)

        changed = bytearray(self.original)
        changed[0x50:0x52] = b"\xA5\x5A"

        open_functions(t)
        save_as(t, "EDITED")
        with open(self.path("EDITED.CPD"), "rb") as f:
            saved = srec_bytes(f.read().decode("ascii"))
        self.assertEqual(saved[0x50:0x52], b"\xA5\x5A")
        self.assertEqual(saved, with_checksums(bytes(changed)))

        program_radio(t)
        self.assertEqual(self.radio.codeplug(), with_checksums(bytes(changed)))
        t.press("F10")
        self.leave(t)

    def test_bus_editor_reads_memory(self):
        t = self.t
        t.press("F8")
        t.wait_for("STX Bus Editor", row=3)
        self.assertEqual(t.text(0, 42, 33), "Enter message for TX omitting SOM")
        for cell in ("00", "79", "11", "B6", "00"):
            t.press(cell, "ENTER")
        t.press("F2")
        t.wait_for("Communications successful", row=2)
        self.assertEqual(t.text(14, 8, 14), "Receive buffer")
        reply = bytes([0x00, 0x79, 0x11, 0xB6, 0x00, 0x00]) + self.original[0:16]
        self.assertEqual(t.text(17, 0, 70), grid_row(0, reply[0:16]))
        self.assertEqual(t.text(18, 0, 30), grid_row(0x10, reply[16:22]))
        t.press("F10")
        self.leave(t)


if __name__ == "__main__":
    unittest.main()
