"""A spoiled answer to a rate command of an unattended program, against the
emulated radio: whatever the first run reports, both ends are back at the
normal rate afterwards and the next program succeeds."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from base import UtilityTestCase  # noqa: E402
from radio import with_checksums  # noqa: E402

# Requests as the radio counts them: begin 1, rate 2. Parity and checksum
# faults spoil an answer the radio has acted on, so it listens at the codeplug
# rate when the utility hears the failure. (The switch back, and every other
# fault kind, are covered against the radio model on the simulated bus.)
CASES = [("switch to the codeplug rate", 2)]
FAULTS = ["parity", "bad-checksum"]


class RateRecovery(UtilityTestCase):
    def test_spoiled_rate_reply_then_a_program_that_succeeds(self):
        codeplug = with_checksums(bytes((i * 7 + 3) & 0xFF for i in range(512)))
        self.write_codeplug("FLEET", codeplug)
        for place, request in CASES:
            for fault in FAULTS:
                with self.subTest(place=place, fault=fault):
                    # A blank codeplug in a radio of its own: only this
                    # case's program can have put the file's there.
                    self.start_radio("--fault", "%s:%d:1" % (fault, request), codeplug=bytes(512))
                    self.run_utility("FLEET")  # what it reports is open
                    status, out, _ = self.run_utility("FLEET")
                    self.assertEqual((status, out), (0, "FLEET.CPD: Radio successfully programmed\n"),
                                     self.radio.log_text()[-3000:])
                    self.assertEqual(self.radio.codeplug(), codeplug)


if __name__ == "__main__":
    unittest.main()
