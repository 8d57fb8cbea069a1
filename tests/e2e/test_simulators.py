"""The keypad and front cover simulators in a real terminal against the
emulated radio: keys typed on the keypad reach the radio (its trace shows
them), keys typed on the front cover change its display and indicators as
the radio answers, and the radio's own display messages (--display-every)
make the battery indicator turn from lit to flashing (underlined, on a
terminal without blink) and back."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from base import UtilityTestCase  # noqa: E402

KEY_MESSAGE = 0x09
KEY_CODES = {"5": 0x37, "8": 0x3A, "-": 0x3F, "F7": 0x4B, "F8": 0x4E}


def heard_by_radio(log):
    """The bytes the radio's receiver took, in order, from its trace."""
    out = []
    for line in log.splitlines():
        parts = line.split()
        if len(parts) >= 4 and parts[1] == "radio" and parts[2] == "hears":
            out.append(int(parts[3], 16))
    return out


def lit(cell):
    """Drawn in inverse: the colours swapped, or reverse video."""
    return cell.reverse or cell.bg not in ("default", "black")


def flashing(cell):
    """This terminal's terminfo has no blink attribute: flashing is underlined."""
    return not lit(cell) and cell.underscore


def count(seq, part):
    return sum(seq[i:i + len(part)] == part for i in range(len(seq) - len(part) + 1))


def contains(seq, part):
    return count(seq, part) > 0


class Simulators(UtilityTestCase):
    def wait_until(self, t, check, what, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if check():
                return
            t.settle(0.1)
        self.fail("%s did not happen:\n%s" % (what, t.dump()))

    def press_until(self, t, key, check, what):
        """Press a key until it has its effect, as a technician does. The bus
        is shared and the machine may be loaded: the key message can collide
        with a display message the radio began of its own accord (the PC
        cannot hear a character still on the wire), or an echo come too late,
        and the utility then gives up on the message (a failure in the error
        area). The radio's trace tells whether it heard the whole key message.
        The key is pressed again when the radio did not hear it, or when a
        failure is shown (with auto key release, the release may be what
        failed); a key the radio heard, with no failure shown and no effect,
        is a fault."""
        message = [KEY_MESSAGE, KEY_CODES[key]]
        for _ in range(4):
            heard = count(heard_by_radio(self.radio.log_text()), message)
            t.press(key)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                if check():
                    return
                t.settle(0.1)
            radio_had_it = count(heard_by_radio(self.radio.log_text()), message) > heard
            if radio_had_it and not t.find("Communications failed", row=2):
                break
        self.fail("%s did not happen:\n%s\nthe radio's trace, its end:\n%s"
                  % (what, t.dump(), self.radio.log_text()[-4000:]))

    def enter_front_cover(self, t):
        """F5 from the main menu. Its start byte is sent once and its failure
        not shown: when it collided with one of the radio's own messages (the
        radio did not hear it, its trace says), the technician, seeing no
        cover, leaves and enters again."""
        for _ in range(3):
            heard = heard_by_radio(self.radio.log_text()).count(0x7F)
            t.press("F5")
            t.wait_for("Front Cover Simulator", row=3)
            t.settle(0.5)
            if heard_by_radio(self.radio.log_text()).count(0x7F) > heard:
                return
            t.press("F10")
            t.wait_for("Main menu", row=3)
        self.fail("the radio never heard the front cover's start byte:\n" + self.radio.log_text()[-4000:])

    def test_keypad_and_front_cover(self):
        # A terminal whose terminfo has colours but no blink attribute.
        self.start_radio("--display-every", "1000")
        t = self.at_main_menu(env={"TERM": "xterm-color"})

        # The keypad: a digit with auto key release, then F2 and a held key.
        t.press("F6")
        t.wait_for("Keypad Simulator", row=3)
        self.assertEqual(t.text(8, 6, 25), "    Orin Keypad Simulator")
        self.assertEqual(t.text(0, 42, 19), "Auto Key Release On")
        self.press_until(t, "5", lambda: contains(heard_by_radio(self.radio.log_text()),
                                                  [0x09, 0x37, 0x09, 0x3F]), "key 5 and its release")
        t.press("F2")
        t.wait_for("Auto Key Release Off", row=0)
        self.press_until(t, "F7", lambda: contains(heard_by_radio(self.radio.log_text()),
                                                   [0x09, 0x4B]), "Scan held")
        self.press_until(t, "-", lambda: contains(heard_by_radio(self.radio.log_text()),
                                                  [0x09, 0x4B, 0x09, 0x3F]), "Scan released")
        t.press("F2", "F10")
        t.wait_for("Main menu", row=3)

        # The front cover: the radio's whole cover on entry, then keys.
        self.enter_front_cover(t)
        self.assertEqual(t.cell(7, 23).data, "\u2554")
        self.assertEqual(t.cell(9, 30).data, "\u2524")
        self.wait_until(t, lambda: t.text(9, 32, 2) == "CH" and t.text(9, 45, 3) == " 15",
                        "the display sent at the start")
        # F7 on the keypad lit Scan; its second press here puts it out.
        self.wait_until(t, lambda: lit(t.cell(8, 25)) and lit(t.cell(9, 59)),
                        "Scan and Backlight lit")
        self.assertEqual(t.text(8, 25, 4), "Scan")
        self.assertFalse(lit(t.cell(10, 25)))

        self.press_until(t, "8", lambda: t.text(9, 45, 3) == "158", "the digit in the display")
        self.press_until(t, "F7", lambda: not lit(t.cell(8, 25)), "Scan put out")
        self.press_until(t, "F8", lambda: lit(t.cell(10, 25)), "Dtmf lit")

        # The radio's own messages: Batt turns from lit to flashing and back.
        self.wait_until(t, lambda: flashing(t.cell(10, 51)), "Batt flashing")
        self.wait_until(t, lambda: lit(t.cell(10, 51)), "Batt lit again")

        t.press("F10")
        self.leave(t)


if __name__ == "__main__":
    unittest.main()
