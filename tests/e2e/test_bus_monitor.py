"""The bus monitor in a real terminal against the emulated radio: the radio's
own display messages scroll past, and a framed read request typed by hand
and sent raw reaches the radio and gets its reply shown under it."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from base import UtilityTestCase  # noqa: E402
from radio import RADIO  # noqa: E402

# Read three bytes at B600, as the characters travel: SOM 04, then opcode
# 0079, length 03, address B600 and checksum CE, each nibble as 30 + value.
READ_REQUEST_RAW = "04 30 30 37 39 30 33 3B 36 30 30 3C 3E"
# The reply's start: SOM 1C and the same opcode, length and address.
REPLY_START = "1C 30 30 37 39 30 33 3B 36 30 30"


def radio_has_option(option):
    out = subprocess.run([RADIO, "--help"], capture_output=True, text=True)
    return option in out.stdout + out.stderr


class BusMonitorInATerminal(UtilityTestCase):
    def start(self, *radio_options):
        self.start_radio(*radio_options)
        t = self.at_main_menu()
        t.press("F7")
        t.wait_for("STX Bus Monitor", row=3)
        t.wait_for("Monitoring receive data", row=2)
        return t

    @staticmethod
    def window(t):
        return [t.line(r).rstrip() for r in range(6, 20)]

    def wait_quiet_bus(self, t, quiet=1.5, limit=20):
        """Until the window has not changed for `quiet` seconds."""
        deadline = time.monotonic() + limit
        last, since = self.window(t), time.monotonic()
        while time.monotonic() < deadline:
            t.settle(0.2)
            now = self.window(t)
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
        self.fail("the bus never went quiet:\n" + t.dump())

    @unittest.skipUnless(radio_has_option("--display-every"),
                         "hx715-radio has no --display-every yet")
    def test_shows_the_radios_own_messages(self):
        t = self.start("--display-every", "300")
        # Past the radio's answer to the start byte, messages keep coming.
        time.sleep(10)
        t.settle(0.2)
        before = self.window(t)
        time.sleep(3)
        t.settle(0.2)
        after = self.window(t)
        self.assertNotEqual(before, after, t.dump())
        self.assertTrue(any(line.startswith("01 ") and line.endswith(" 10") for line in after),
                        t.dump())
        t.press("F10")
        self.leave(t)

    def test_a_request_typed_by_hand_and_sent_raw_gets_its_reply(self):
        t = self.start()
        # The radio answers the start byte with its display; let that pass.
        self.wait_quiet_bus(t)
        self.assertTrue(any(line.startswith("01 ") for line in self.window(t)), t.dump())

        t.press("F2", pause=1.5)  # keys are looked at between two receives
        t.wait_for("Use ENTER to increase message size", row=0)
        self.assertEqual(t.line(19).rstrip(), "00")
        chars = READ_REQUEST_RAW.split()
        for i, byte in enumerate(chars):
            t.press(byte[0], byte[1], pause=0.03)
            if i + 1 < len(chars):
                t.press("ENTER", pause=0.03)
        t.settle(0.3)
        self.assertEqual(t.line(19).rstrip(), READ_REQUEST_RAW)
        t.press("F5")
        t.wait_for("Monitoring receive data", row=2)
        t.wait_for(REPLY_START, row=19)
        self.assertEqual(t.line(18).rstrip(), READ_REQUEST_RAW)
        self.assertEqual(len(t.line(19).split()), 19)
        t.press("F10", pause=1.5)
        self.leave(t)


if __name__ == "__main__":
    unittest.main()
